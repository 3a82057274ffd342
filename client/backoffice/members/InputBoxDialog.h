#pragma once
// The member dialogs built around one input box (card swipe, lookup, password): Enter hands over a
// typed text and does nothing on an empty box, Esc first clears a typed text and only Esc on an
// empty box closes the dialog, and the built-in captions go into the caption file where it lacks
// them.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;

namespace kv {

class TCanYinPublic;

namespace members {

class InputBoxDialog : public TFrmBase {
    Q_OBJECT
public:
    QLineEdit* Edit1 = nullptr;

    // KVTech's form: Enter is a shortcut of the whole dialog, taken wherever the focus is, and on
    // an empty box it closes the dialog.
    void setEnterAsShortcut(bool on) { m_enterAsShortcut = on; }

protected:
    InputBoxDialog(TCanYinPublic& session, QWidget* parent);

    // Enter in the box with a text in it.
    virtual void textEntered(const QString& text) = 0;

    void FormShow() override;
    bool enterPressed(QWidget* focus) override;
    void keyPressEvent(QKeyEvent* event) override;

    TCanYinPublic& m_session;

private:
    bool m_enterAsShortcut = false;
};

} // namespace members
} // namespace kv
