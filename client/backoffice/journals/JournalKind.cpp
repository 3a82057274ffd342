/*
 * Builds the three journal descriptions as plain values and derives the grid columns of a
 * journal's lines from a description. Each factory starts from the struct's defaults and overrides
 * only what sets its journal apart. journalColumns lays the columns out in one fixed order and
 * adds the branch and operator columns only for the list. It then marks every field ending in
 * "Money" as a summed money column and gives the first column a count footer.
 */
#include "journals/JournalKind.h"

namespace kv {

JournalKind JournalKind::income()
{
    // Income keeps every default: no counterpart, income and expense amounts, the income content
    // kind and the standard key bindings.
    JournalKind kind;
    kind.command = 2013;
    kind.table = QStringLiteral("B_InCome");
    kind.numberKey = QStringLiteral("InCome");
    kind.listForm = QStringLiteral("FrmBaseInCome");
    kind.listTitle = QStringLiteral("收入支出登记");
    kind.editForm = QStringLiteral("FrmBaseInComeEdit");
    kind.editTitle = QStringLiteral("收支单");
    kind.excelTable = QStringLiteral("B_InCome");
    return kind;
}

JournalKind JournalKind::partnerPayments()
{
    JournalKind kind;
    kind.command = 2011;
    kind.table = QStringLiteral("B_VCInCome");
    kind.numberKey = QStringLiteral("VCInCome");
    kind.listForm = QStringLiteral("FrmBaseVCInCome");
    kind.listTitle = QStringLiteral("供货付款帐");
    kind.editForm = QStringLiteral("FrmBaseVCInComeEdit");
    kind.editTitle = QStringLiteral("供货付款单");
    // Partner payments differ only in data; their key flags stay at the defaults, so Enter and
    // Ctrl+N work as in income.
    kind.counterpart = JournalCounterpart::Partner;
    kind.amounts = JournalAmounts::ExpenseOnly;
    kind.contentKind = schema::TypeKind::PartnerPaymentContent;
    kind.excelTable = QStringLiteral("B_VCInCome");
    return kind;
}

JournalKind JournalKind::memberIncome()
{
    JournalKind kind;
    kind.command = 2014;
    kind.table = QStringLiteral("P_VIPInCome");
    kind.numberKey = QStringLiteral("VIPInCome");
    kind.listForm = QStringLiteral("FrmBaseVIPInCome");
    kind.listTitle = QStringLiteral("会员挂账收款");
    kind.editForm = QStringLiteral("FrmBaseVIPInComeEdit");
    kind.editTitle = QStringLiteral("会员收款单");
    kind.counterpart = JournalCounterpart::Member;
    kind.amounts = JournalAmounts::IncomeOnly;
    kind.excelTable = QStringLiteral("P_VIPInCome");
    // The member journal turns the bindings around. Enter and Ctrl+N do nothing, the grid menu's
    // "新增" adds and its "保存" opens the current voucher, and the editor binds none of its
    // shortcuts.
    kind.listEnterOpens = false;
    kind.listCtrlNNew = false;
    kind.listMenuNew = true;
    kind.listMenuSave = true;
    kind.editorShortcuts = false;
    return kind;
}

QList<DataGridColumn> journalColumns(const JournalKind& kind, bool forList)
{
    // The voucher number is always the first column; the count footer set at the end relies on
    // this.
    QList<DataGridColumn> columns = {{QStringLiteral("IO_ID"), QStringLiteral("单号"), 130},
                                     {QStringLiteral("IO_Date"), QStringLiteral("日期"), 85}};
    if (forList)
        columns << DataGridColumn{QStringLiteral("IOFD"), QStringLiteral("分店"), 70};
    // Partner and member counterparts exclude each other, so at most one of the next two blocks
    // adds columns.
    if (kind.counterpart == JournalCounterpart::Partner)
        columns << DataGridColumn{QStringLiteral("VCName"), QStringLiteral("往来单位"), 140};
    if (kind.counterpart == JournalCounterpart::Member)
        columns << DataGridColumn{QStringLiteral("P_VIP"), QStringLiteral("会员卡号"), 90}
                << DataGridColumn{QStringLiteral("CName"), QStringLiteral("会员姓名"), 80};
    // Only the partner journal captions the content column as a payment; income and member income
    // both keep "收支内容".
    columns << DataGridColumn{QStringLiteral("IOContent"),
                              kind.counterpart == JournalCounterpart::Partner ? QStringLiteral("付款内容")
                                                                               : QStringLiteral("收支内容"),
                              90}
            << DataGridColumn{QStringLiteral("IOWay"), QStringLiteral("付款方式"), 80}
            << DataGridColumn{QStringLiteral("IOBank"), QStringLiteral("银行"), 90};
    // Every JournalAmounts value has a case. Only income and expense gets three amount columns,
    // the third being the running balance SMoney.
    switch (kind.amounts) {
    case JournalAmounts::IncomeAndExpense:
        columns << DataGridColumn{QStringLiteral("IMoney"), QStringLiteral("收入"), 80}
                << DataGridColumn{QStringLiteral("OMoney"), QStringLiteral("支出"), 80}
                << DataGridColumn{QStringLiteral("SMoney"), QStringLiteral("余额"), 80};
        break;
    case JournalAmounts::ExpenseOnly:
        columns << DataGridColumn{QStringLiteral("OMoney"), QStringLiteral("付款金额"), 90};
        break;
    case JournalAmounts::IncomeOnly:
        columns << DataGridColumn{QStringLiteral("IMoney"), QStringLiteral("收款金额"), 90};
        break;
    }
    columns << DataGridColumn{QStringLiteral("IOEName"), QStringLiteral("经手人"), 70}
            << DataGridColumn{QStringLiteral("Remark"), QStringLiteral("备注"), 140};
    if (forList)
        columns << DataGridColumn{QStringLiteral("Operator"), QStringLiteral("操作员"), 70};
    // The suffix test catches IMoney, OMoney and SMoney alike, so in the income journal the
    // balance column is summed like the other two.
    for (DataGridColumn& column : columns) {
        if (column.field.endsWith(QLatin1String("Money"))) {
            column.money = true;
            column.footer = FooterKind::Sum;
        }
    }
    // The list always holds at least the two opening columns, so first() is IO_ID, which the Money
    // loop never touched.
    columns.first().footer = FooterKind::Count;
    return columns;
}

} // namespace kv
