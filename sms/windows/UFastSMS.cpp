/*
 * Edits the greeting phrases that PhraseFile stores and lets the user pick one as message text.
 * The constructor fills the tree from PhraseFile::load. addPhrase and deleteSelected change only
 * the tree. done() writes the tree back through phrases() however the dialog ends. choose keeps
 * the first selected row's text in m_chosen before accepting, and chosenText reports it
 * afterwards.
 */
#include "sms/windows/UFastSMS.h"

#include "framework/widgets/DialogButtons.h"
#include "sms/SmsTexts.h"
#include "ui/ChineseDesktop.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::sms {

TFrmFastSMS::TFrmFastSMS(Interaction interaction, QWidget* parent) : QDialog(parent), m_interaction(std::move(interaction))
{
    setObjectName(QStringLiteral("FrmFastSMS"));
    setWindowTitle(QStringLiteral("常用短语"));
    useDialogFrame(*this);

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cbType"));
    m_kind->setEditable(true);
    m_kind->addItems({QStringLiteral("生日祝福"), QStringLiteral("节日祝福")});
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("MemoContent"));
    m_text->setMaximumHeight(90);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListPhrase"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("祝福语类型"), QStringLiteral("祝福语内容")});
    m_list->header()->resizeSection(0, 100);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TFrmFastSMS::choose);
    // A fresh menu is built on the stack for each request; its one action deletes every selected
    // row, like the delete button.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("删除祝福语")), &QAction::triggered, this, &TFrmFastSMS::deleteSelected);
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });

    // Makes a named button wired to a member slot; it is used for the add and delete commands.
    const auto command = [this](const QString& text, const QString& name, void (TFrmFastSMS::*slot)()) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    auto* entry = new QGridLayout;
    entry->addWidget(new QLabel(QStringLiteral("祝福语类型"), this), 0, 0);
    entry->addWidget(m_kind, 0, 1);
    entry->addWidget(new QLabel(QStringLiteral("最多支持50个汉字！"), this), 0, 2);
    entry->addWidget(m_text, 1, 0, 1, 3);
    entry->addWidget(command(QStringLiteral("增加祝福"), QStringLiteral("btnAdd"), &TFrmFastSMS::addPhrase), 1, 3,
                     Qt::AlignTop);
    entry->setColumnStretch(2, 1);

    DialogButtons buttons(*this, [this] { choose(); }, {"btnChoose", QStringLiteral("选择确定")});
    buttons.addLeft(command(QStringLiteral("删除祝福"), QStringLiteral("btnDelete"), &TFrmFastSMS::deleteSelected));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.row());
    resize(560, 420);

    // Loaded phrases go through addRow like new ones, so every row carries its full text the same
    // way.
    for (const Phrase& phrase : PhraseFile::load())
        addRow(phrase);
}

void TFrmFastSMS::addRow(const Phrase& phrase)
{
    auto* item = new QTreeWidgetItem(m_list, {phrase.kind, phrase.text});
    // The full text is kept in UserRole of column 1, and phrases() and choose() read it from
    // there. The tooltip shows it whole when the column is too narrow.
    item->setData(1, Qt::UserRole, phrase.text);
    item->setToolTip(1, phrase.text);
}

QList<Phrase> TFrmFastSMS::phrases() const
{
    QList<Phrase> list;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        list << Phrase{item->text(0), item->data(1, Qt::UserRole).toString()};
    }
    return list;
}

void TFrmFastSMS::addPhrase()
{
    const QString text = m_text->toPlainText();
    // An empty text adds nothing. The kind is taken as typed, since the combo box is editable, so
    // it may be empty or a new kind.
    if (text.isEmpty())
        return;
    addRow({m_kind->currentText(), text});
    m_text->clear();
}

void TFrmFastSMS::deleteSelected()
{
    // Deleting a QTreeWidgetItem removes it from its tree; with nothing selected, nothing changes.
    qDeleteAll(m_list->selectedItems());
}

void TFrmFastSMS::choose()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // With no selection the dialog stays open and m_chosen keeps its value. With several rows
    // selected, only the first in selectedItems order is used.
    if (selected.isEmpty())
        return;
    m_chosen = selected.first()->data(1, Qt::UserRole).toString();
    accept();
}

// However the dialog closes, the list as it stands is what the file keeps.
void TFrmFastSMS::done(int result)
{
    // A failed save is reported together with the file's path, but the dialog still closes with
    // its result and keeps the chosen text.
    if (!PhraseFile::save(phrases()))
        m_interaction.prompter->error(windowTitle(), QString::fromUtf16(texts::PhrasesNotSaved) + PhraseFile::path());
    QDialog::done(result);
}

} // namespace kv::sms
