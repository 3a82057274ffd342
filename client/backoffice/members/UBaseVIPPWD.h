#pragma once
// The masked entry of a member card's password (also the employee and sale windows' password).
// The text is handed back as typed; callers scramble it before they store or compare it.
#include "members/InputBoxDialog.h"

#include <optional>

namespace kv {

class TCanYinPublic;

namespace members {

// The most characters a password may have: its scrambled form must fit VIPPWD.
inline constexpr int PasswordMaxLength = 50;

class TFrmBaseVIPPWD : public InputBoxDialog {
    Q_OBJECT
public:
    explicit TFrmBaseVIPPWD(TCanYinPublic& session, QWidget* parent = nullptr);

    bool bOK = false;
    QString PWD;

    // Enter or OK: a typed text is taken and the dialog closes.
    void confirm();

protected:
    void textEntered(const QString& /*text*/) override { confirm(); }
};

// Shows the password dialog; the typed text, or nullopt when it was closed without one.
std::optional<QString> askPassword(TCanYinPublic& session, QWidget* parent = nullptr);

} // namespace members
} // namespace kv
