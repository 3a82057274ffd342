#pragma once
// The three money journals outside the bills - income and expense (command 2013), payments to
// partners (2011) and money received from members (2014) - are one list and one editor; what
// tells them apart is told here: table, counter, counterpart, amount columns, content kind,
// groupings and the keys each window binds.
#include "framework/grids/DataGrid.h"
#include "schema/TypeKinds.h"

#include <QString>

namespace kv {

enum class JournalCounterpart {
    None,      // income and expense
    Partner,   // VCID and VCName of B_VC
    Member,    // P_VIP and CName (the member's VIPName) of P_VIP
};

enum class JournalAmounts {
    IncomeAndExpense,   // IMoney and OMoney, not both 0
    ExpenseOnly,        // one amount into OMoney, IMoney left empty
    IncomeOnly,         // one amount into IMoney, OMoney left empty
};

struct JournalKind {
    int command = 0;
    QString table;
    QString numberKey;          // the counter of the voucher numbers
    QString listForm;
    QString listTitle;
    QString editForm;
    QString editTitle;
    JournalCounterpart counterpart = JournalCounterpart::None;
    JournalAmounts amounts = JournalAmounts::IncomeAndExpense;
    schema::TypeKind contentKind = schema::TypeKind::IncomeContent;
    QString excelTable;

    // The list: Enter and Ctrl+N open the editor; the grid menu's "新增" adds, its "保存" opens the
    // current voucher.
    bool listEnterOpens = true;
    bool listCtrlNNew = true;
    bool listMenuNew = false;
    bool listMenuSave = false;
    // The editor: Ctrl+Enter, Ctrl+P and Ctrl+N, and the grid menu's "新增" and "删除".
    bool editorShortcuts = true;

    static JournalKind income();
    static JournalKind partnerPayments();
    static JournalKind memberIncome();
};

// The columns of a journal's lines: number, date, counterpart, content, pay way, bank, amounts,
// employee, remark; with the branch and the operator for the list.
QList<DataGridColumn> journalColumns(const JournalKind& kind, bool forList);

} // namespace kv
