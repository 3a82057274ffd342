/*
 * Gives single-box dialogs their shared behaviour. It creates the box, focuses it on show and
 * routes Enter and Esc, so that subclasses receive only non-empty text through textEntered.
 */
#include "members/InputBoxDialog.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/grids/PatternParts.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kv::members {

InputBoxDialog::InputBoxDialog(TCanYinPublic& session, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
{
    Edit1 = named(new QLineEdit(this), "Edit1");
}

void InputBoxDialog::FormShow()
{
    // Missing captions are filled in before the base FormShow runs, with the box focused last.
    ensureDefaultCaptions(m_session, *this, findChildren<QObject*>());
    TFrmBase::FormShow();
    Edit1->setFocus();
}

bool InputBoxDialog::enterPressed(QWidget* focus)
{
    // In shortcut mode the focus does not matter. An empty box rejects the dialog, and otherwise
    // the text is handed over.
    if (m_enterAsShortcut) {
        if (Edit1->text().isEmpty())
            reject();
        else
            textEntered(Edit1->text());
        return true;
    }
    // In normal mode, Enter on any widget other than the box keeps the base behaviour.
    if (focus != Edit1)
        return TFrmBase::enterPressed(focus);
    // An empty box just keeps the focus, so the dialog stays open.
    if (Edit1->text().isEmpty())
        Edit1->setFocus();
    else
        textEntered(Edit1->text());
    return true;
}

void InputBoxDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc with text is consumed to clear the box; Esc on an empty box reaches the base handler.
    if (event->key() == Qt::Key_Escape && !Edit1->text().isEmpty()) {
        Edit1->clear();
        event->accept();
        return;
    }
    TFrmBase::keyPressEvent(event);
}

} // namespace kv::members
