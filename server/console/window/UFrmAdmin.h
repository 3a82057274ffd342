#pragma once
// The system administrator check before data is cleared: an operator code and its password,
// confirmed only for a system operator.
#include "ui/Interaction.h"

#include <QDialog>

class QLineEdit;

namespace kv::db {
class Database;
}

namespace kv::server {

class TFrmAdmin : public QDialog {
    Q_OBJECT
public:
    TFrmAdmin(db::Database& database, Prompter& prompter, QWidget* parent = nullptr);

    // "确定": accepts the dialog when the code and password belong to a system operator.
    void confirm();

private:
    db::Database& m_database;
    Prompter& m_prompter;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_password = nullptr;
};

} // namespace kv::server
