#pragma once
// "修复帐套": carries a set's data into a fresh copy of the template, with the repair's log and
// gauges; closes once the set was replaced (the program must end then).
#include "core/AccountSetRepair.h"

#include "ui/Interaction.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace kv::server {
class RepairProgressView;
}

namespace kv::accounts {

class TFrmAccountUpdate : public QDialog {
    Q_OBJECT
public:
    TFrmAccountUpdate(const AccountSets& sets, AccountSet set, Prompter& prompter, QWidget* parent = nullptr);

    // "修复".
    void repair();
    bool repaired() const { return m_repaired; }

private:
    const AccountSets& m_sets;
    AccountSet m_set;
    Prompter& m_prompter;
    server::RepairProgressView* m_progress = nullptr;
    QCheckBox* m_recount = nullptr;
    QPushButton* m_repairButton = nullptr;
    bool m_repaired = false;
};

} // namespace kv::accounts
