#pragma once
// "清除帐套": empties a set's stock, and with "清除基本资料" its goods too (mp_clearaccount).
#include "core/AccountSets.h"

#include "ui/Interaction.h"

#include <QDialog>

class QCheckBox;

namespace kv::accounts {

class TFrmClearAccount : public QDialog {
    Q_OBJECT
public:
    TFrmClearAccount(const AccountSets& sets, QString database, Prompter& prompter, QWidget* parent = nullptr);

    // "清除数据".
    void clear();

private:
    const AccountSets& m_sets;
    QString m_database;
    Prompter& m_prompter;
    QCheckBox* m_baseData = nullptr;
};

} // namespace kv::accounts
