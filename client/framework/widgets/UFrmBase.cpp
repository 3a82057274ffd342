#include "framework/widgets/UFrmBase.h"

#include "framework/widgets/Captions.h"
#include "framework/session/DesktopCommands.h"
#include "framework/widgets/ULanguageEdit.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "ui/ChineseDesktop.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace kv {

namespace {

const QString HelpFileName = QStringLiteral("hlp.chm");
const QKeySequence CaptionEditorKey(Qt::CTRL | Qt::Key_F1);

bool isPlainEnter(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// Widgets that give Enter a meaning of their own: grids (and their cell editors and drop-down
// lists), multi-line editors and push buttons.
bool keepsEnter(QWidget* widget)
{
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget))
        return true;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            return true;
        if (qobject_cast<TFrmBase*>(w))
            break;
    }
    return false;
}

TFrmBase* owningForm(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* form = qobject_cast<TFrmBase*>(w))
            return form;
    }
    return nullptr;
}

// Sees every key before the focused field does, as the windows' key preview did, and turns a
// plain Enter into a move to the next field.
class EnterKeyNavigator : public QObject {
public:
    static void ensureInstalled()
    {
        static EnterKeyNavigator* navigator = nullptr;
        if (!navigator && qApp) {
            navigator = new EnterKeyNavigator(qApp);
            qApp->installEventFilter(navigator);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !isPlainEnter(*static_cast<QKeyEvent*>(event)))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the focused field's own delivery: a key passed on to the parents is not a new press.
        if (!widget || widget != widget->window()->focusWidget() || keepsEnter(widget))
            return false;
        TFrmBase* form = owningForm(widget);
        return form && form->enterPressed(widget);
    }

private:
    using QObject::QObject;
};

} // namespace

TFrmBase::TFrmBase(QWidget* parent)
    : QDialog(parent)
{
    EnterKeyNavigator::ensureInstalled();
    useDialogFrame(*this);
    m_help = addShortcutAction(QStringLiteral("Help"), {QKeySequence(Qt::Key_F1)});
    m_ctrlF1 = addShortcutAction(QStringLiteral("ctrlF1"), {CaptionEditorKey});
    m_ctrlEnter = addShortcutAction(QStringLiteral("ctrlEnter"),
                                    {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    m_ctrlP = addShortcutAction(QStringLiteral("ctrlP"), {QKeySequence(Qt::CTRL | Qt::Key_P)});
    m_ctrlN = addShortcutAction(QStringLiteral("CtrlN"), {QKeySequence(Qt::CTRL | Qt::Key_N)});
    connect(m_help, &QAction::triggered, this, &TFrmBase::HelpExecute);
    connect(m_ctrlF1, &QAction::triggered, this, &TFrmBase::ctrlF1Execute);
}

TFrmBase::~TFrmBase() = default;

QAction* TFrmBase::addShortcutAction(const QString& name, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    return action;
}

void TFrmBase::ApplyCaptions()
{
    CaptionBinder(golPub(), TDM::hasCurrent() ? &TDM::current() : nullptr).apply(*this);
}

void TFrmBase::FillBaseTypeCombo(QComboBox& combo)
{
    fillBaseTypeCombo(combo, TDM::current());
}

void TFrmBase::ApplyTabCaptions(QTabBar& tabs, const QString& section)
{
    CaptionBinder(golPub(), nullptr).applyTabCaptions(tabs, section);
}

void TFrmBase::HelpExecute()
{
    openHelpFile(golPub(), HelpFileName);
}

void TFrmBase::ctrlF1Execute()
{
    TFrmLanguageEdit editor(this);
    editor.setSection(objectName());
    golPub().runModal(editor);
    ApplyCaptions();
}

QMdiSubWindow* TFrmBase::showInMdiArea(QMdiArea& area)
{
    QMdiSubWindow* sub = area.addSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    show();
    return sub;
}

QMdiSubWindow* TFrmBase::mdiSubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

bool TFrmBase::enterPressed(QWidget* /*focus*/)
{
    focusNextChild();
    return true;
}

void TFrmBase::FormShow()
{
    ApplyCaptions();
}

void TFrmBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    try {
        FormShow();
    } catch (...) {
        // Half set up, an MDI child would stay an empty frame that the next open merely brings
        // forward: it goes, and the next open builds it afresh. The error goes on to be reported.
        m_openingFailed = true;
        if (QMdiSubWindow* sub = mdiSubWindow()) {
            QMetaObject::invokeMethod(sub, &QWidget::hide, Qt::QueuedConnection);
            sub->deleteLater();
        }
        throw;
    }
    if (isWindow())
        fitTitle(*this);
}

bool TFrmBase::event(QEvent* event)
{
    // Inside an MDI area the frame's Ctrl+F1 serves the child with the focus; two actions on one
    // key would cancel each other out.
    if (event->type() == QEvent::ParentChange && m_ctrlF1)
        m_ctrlF1->setShortcuts(mdiSubWindow() ? QList<QKeySequence>() : QList<QKeySequence>{CaptionEditorKey});
    return QDialog::event(event);
}

void TFrmBase::keyPressEvent(QKeyEvent* event)
{
    // Enter never presses a default button, and Escape does not hide an MDI child inside its frame.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter || (event->key() == Qt::Key_Escape && mdiSubWindow())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmBase::closeEvent(QCloseEvent* event)
{
    // An MDI child closes with its sub-window, also when it closes itself (its own 关闭): a frame
    // left behind stays in the area empty, and the next open would show only the frame. Closing
    // the frame while it closes this window, or again, does nothing. A dialog's close means Cancel.
    if (QMdiSubWindow* sub = mdiSubWindow()) {
        QWidget::closeEvent(event);
        if (event->isAccepted())
            sub->close();
    } else {
        QDialog::closeEvent(event);
    }
}

void TFrmBase::done(int result)
{
    if (QMdiSubWindow* sub = mdiSubWindow()) {
        setResult(result);
        sub->close();
        return;
    }
    QDialog::done(result);
}

} // namespace kv
