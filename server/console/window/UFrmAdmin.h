#pragma once
// The system administrator check before data is cleared: an operator code and its password,
// confirmed by the check it is given; by default only for a system operator of the company
// database.
#include "core/ClearData.h"

#include "ui/Interaction.h"

#include <QDialog>

#include <functional>

class QLineEdit;

namespace kv::db {
class Database;
}

namespace kv::server {

class TFrmAdmin : public QDialog {
    Q_OBJECT
public:
    // Whether the code and password belong to an administrator; may throw when it cannot tell.
    using Check = std::function<AdministratorCheck(const QString& code, const QString& password)>;

    TFrmAdmin(Check check, Prompter& prompter, QWidget* parent = nullptr);
    // A system operator of the company database.
    TFrmAdmin(db::Database& database, Prompter& prompter, QWidget* parent = nullptr);

    // "确定": accepts the dialog when the code and password belong to a system operator.
    void confirm();

private:
    Check m_check;
    Prompter& m_prompter;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_password = nullptr;
};

} // namespace kv::server
