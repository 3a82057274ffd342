#pragma once
// "创建帐套": a new set from the template with its administrator.
#include "core/AccountSets.h"

#include "ui/Interaction.h"

#include <QDialog>

class QLineEdit;

namespace kv::accounts {

class TFrmAccountCreate : public QDialog {
    Q_OBJECT
public:
    TFrmAccountCreate(const AccountSets& sets, Prompter& prompter, QWidget* parent = nullptr);

    // "确定新增": checks the fields, creates the set and closes; on a failure it stays open.
    void confirm();

private:
    NewAccountSet fields() const;

    const AccountSets& m_sets;
    Prompter& m_prompter;
    QLineEdit* m_fileName = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_administrator = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_repeated = nullptr;
};

} // namespace kv::accounts
