#pragma once
// "编号管理": the bill-number rules (Dit_BillID) of the main set, edited and deleted in a grid and
// saved together.
#include "core/AccountSets.h"
#include "core/BillNumberRules.h"

#include "ui/Interaction.h"

#include <QDialog>

class QTableView;

namespace kv::accounts {

class TFrmBNoManger : public QDialog {
    Q_OBJECT
public:
    TFrmBNoManger(const AccountSets& sets, QString database, Prompter& prompter, QWidget* parent = nullptr);

    // Reads the rules; false (the failure shown) when they cannot be read.
    bool load();
    // "保存".
    void save();
    // The grid's "删除": the current row goes when saved.
    void deleteCurrent();

    QTableView* grid() const { return m_grid; }
    BillNumberRulesModel& rules() { return m_rules; }

private:
    const AccountSets& m_sets;
    QString m_database;
    Prompter& m_prompter;
    BillNumberRulesModel m_rules;
    QTableView* m_grid = nullptr;
};

} // namespace kv::accounts
