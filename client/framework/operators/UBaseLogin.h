#pragma once
// The operator login: at start, for a change of operator, and - in re-verify mode - to confirm
// that the operator at the workstation is the one logged in (the lock screen).
#include "framework/widgets/UFrmBase.h"

class QLineEdit;

namespace kv {

class TCanYinPublic;
class TDM;

class TFrmBaseLogin : public TFrmBase {
    Q_OBJECT
public:
    // mainCaption follows the dialog's own caption in its title.
    TFrmBaseLogin(TCanYinPublic& session, TDM& dm, const QString& mainCaption, QWidget* parent = nullptr);

    // Set before the dialog is shown: accept only the operator who is logged in, and leave the
    // session as it is.
    void setReverify(bool reverify) { m_reverify = reverify; }
    // True once an operator was accepted.
    bool Result() const { return m_result; }

    // OK: checks the code and password; on success fills the session (not in re-verify mode)
    // and closes.
    void confirm();

    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;

private:
    TCanYinPublic& m_session;
    TDM& m_dm;
    QString m_mainCaption;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_password = nullptr;
    bool m_reverify = false;
    bool m_result = false;
};

} // namespace kv
