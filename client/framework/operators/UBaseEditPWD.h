#pragma once
// The operator's own password: the old one, the new one twice; the new one counts from the next
// login.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;
class QPushButton;

namespace kv {

class TCanYinPublic;
class TDM;

class TFrmBaseEditPWD : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseEditPWD(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // OK: checks, stores and closes on success; every outcome is shown.
    void confirm();

private:
    TCanYinPublic& m_session;
    TDM& m_dm;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_repeated = nullptr;
};

} // namespace kv
