/*
 * Seeds the transfer demonstration into two databases. The settings database gets table-driven
 * download definitions with their field lists. The branch database gets dictionaries, branches,
 * size groups, approved bills, a member's retail sale with its gift, points and stored-value
 * movement, and stock. Each statement goes through one helper that prepares, binds and executes
 * it. Values that must agree across tables, such as bill ids, totals, the member V0001 and the
 * branch name, are repeated so that the rows fit together.
 */
#include "schema/TransferDemoRows.h"

#include "db/Database.h"

#include <QDateTime>

namespace kv::schema {

namespace {

void insert(db::Database& database, const QString& sql, const QVariantList& values = {})
{
    // Values bind in order to the ? marks. A statement written without placeholders is executed
    // with nothing bound.
    db::Statement statement = database.prepare(sql);
    if (!values.isEmpty())
        statement.bindAll(values);
    statement.execute();
}

void insertDefinitions(db::Database& settings)
{
    // The goods definition names updateDate as its time field, the column that B_Goods keeps for
    // telling which rows changed.
    insert(settings, QStringLiteral("INSERT INTO downupTable (iorder, updown, serverSQL, ClientSQL, keyField, showTitle, "
                                    "isTime, TimeField) VALUES (1, 0, 'select * from B_Goods', 'select * from B_Goods', "
                                    "'G_ID', '货品', 1, 'updateDate')"));
    // The row id must be read right after the downupTable insert and before any other insert,
    // because each downupTableField row points back to its definition through downupTableAut_ID.
    const qint64 goods = settings.lastInsertRowId();
    for (const auto& [field, type] : {std::pair{"G_ID", 1}, {"G_Name", 1}, {"G_Unit", 1}, {"G_Price", 3}})
        insert(settings, QStringLiteral("INSERT INTO downupTableField (downupTableAut_ID, Field, DataType) VALUES (?, ?, ?)"),
               {goods, QString::fromLatin1(field), type});
    insert(settings, QStringLiteral("INSERT INTO downupTable (iorder, updown, serverSQL, ClientSQL, keyField, showTitle, "
                                    "isTime, IDENTITY_INSERT) VALUES (2, 1, 'select * from B_GoodsCodeBar', "
                                    "'select * from B_GoodsCodeBar', 'G_BarCode', '条码', 0, 'B_GoodsCodeBar')"));
    // Same pattern for the bar-code definition: its two fields are linked to this new row through
    // its id.
    const qint64 codes = settings.lastInsertRowId();
    for (const char* field : {"G_ID", "G_BarCode"})
        insert(settings, QStringLiteral("INSERT INTO downupTableField (downupTableAut_ID, Field, DataType) VALUES (?, ?, 1)"),
               {codes, QString::fromLatin1(field)});
}

} // namespace

void insertBranchDemoRows(db::Database& branch, db::Database& settings, const QString& branchName)
{
    // Definitions go to the settings database first; none of the branch rows below read them.
    insertDefinitions(settings);
    // One timestamp, taken once, stamps every dated row, so the bills, points and money movements
    // all share the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = now.toString(QStringLiteral("yyyyMMdd"));
    insert(branch, QStringLiteral("INSERT INTO B_Bank (B_Name) VALUES ('现金')"));
    insert(branch, QStringLiteral("INSERT INTO B_Department (DepName) VALUES ('门店')"));
    insert(branch, QStringLiteral("INSERT INTO L_FD (L_ID, L_Name, TType) VALUES ('FD01', ?, '直营店'), ('FD02', '二分店', '加盟店')"),
           {branchName});
    // Size groups: the first has three named sizes (SLen 3), and the second has two, with its
    // third name left NULL.
    insert(branch, QStringLiteral("INSERT INTO B_GoodsType (SLen, S1, S2, S3) VALUES (3, '小', '中', '大'), (2, '单', '双', NULL)"));
    // A requisition of the branch, approved.
    insert(branch, QStringLiteral("INSERT INTO L_SaleOut (O_ID, L_ID, O_Date, BillType, Operator, Remark, is_ShenHe, is_Check2, "
                                  "isUP) VALUES (?, ?, ?, 0, '店长', '演示请货单', -1, 0, 0)"),
           {QStringLiteral("QH%1001").arg(day), branchName, now});
    // Each line total is amount times price: 48 × 3 = 144 and 24 × 5 = 120. The same bill id is
    // bound once per row, so both lines belong to the requisition above.
    insert(branch, QStringLiteral("INSERT INTO L_SaleOutDetail (O_ID, G_ID, G_Name, G_Unit, O_Amount, Price, Total) VALUES "
                                  "(?, 'HO001', '矿泉水', '瓶', 48, 3, 144), (?, 'HO002', '可乐', '罐', 24, 5, 120)"),
           {QStringLiteral("QH%1001").arg(day), QStringLiteral("QH%1001").arg(day)});
    // A sales bill of the day, approved.
    const QString sale = QStringLiteral("XS%1001").arg(day);
    // The header's Total of 23 is the sum of the two lines below, 18 + 5 (6 × 3 and 1 × 5).
    insert(branch, QStringLiteral("INSERT INTO D_SaleOut (O_ID, O_Date, BillType, is_ShenHe, is_Check2, StoreID, Operator, D_Num, "
                                  "Total, Remark) VALUES (?, ?, 1, -1, 0, '主仓', '店长', 1, 23, '演示销售单')"),
           {sale, now});
    insert(branch, QStringLiteral("INSERT INTO D_SaleOutDetail (O_ID, G_ID, G_Name, G_Unit, Price, O_Price, O_Amount, D_Num, Total, "
                                  "isUp) VALUES (?, 'HO001', '矿泉水', '瓶', 3, 3, 6, 1, 18, 0), (?, 'HO002', '可乐', '罐', 5, 5, 1, "
                                  "1, 5, 0)"),
           {sale, sale});
    // A retail sale to a member, a gift and points.
    const QString retail = QStringLiteral("LS%1101").arg(day);
    // Total 17 matches the lines below, 2 × 6 = 12 plus 1 × 5 = 5. The same 17 is credited as
    // points and taken from the stored value further down.
    insert(branch, QStringLiteral("INSERT INTO P_PosMaster (P_ID, MachineID, P_Date, VIPID, Discount, Total) VALUES "
                                  "(?, 'POS1', ?, 'V0001', 1, 17)"),
           {retail, now});
    insert(branch, QStringLiteral("INSERT INTO P_PosDetail (P_ID, G_ID, G_Name, G_Unit, E_ID, E_Name, Price, P_Price, P_Amount, "
                                  "Total, discount, isUp) VALUES (?, 'HO003', '绿茶', '瓶', 'E01', '小王', 6, 6, 2, 12, 1, 0), "
                                  "(?, 'HO002', '可乐', '罐', 'E01', '小王', 5, 5, 1, 5, 1, 0)"),
           {retail, retail});
    // The gift costs 100 points (Record). F_ID carries the branch name, as it does in the points
    // row below.
    insert(branch, QStringLiteral("INSERT INTO P_VIPGoodsList (VIP, F_ID, VDate, Record, G_ID, G_Name, G_Unit, Amount, isUp) "
                                  "VALUES ('V0001', ?, ?, 100, 'HO004', '毛巾', '条', 1, 0)"),
           {branchName, now});
    // The points granted, 17, equal the retail sale's total.
    insert(branch, QStringLiteral("INSERT INTO P_VIPAddRecord (P_VIP, F_ID, UDate, AddRecord, Operator, Remark, isUp) VALUES "
                                  "('V0001', ?, ?, 17, '店长', '消费积分', 0)"),
           {branchName, now});
    // Stock of the branch, a changed member and a stored-value movement not sent yet.
    insert(branch, QStringLiteral("INSERT INTO S_StoreGoodsSum (StoreID, G_ID, G_Name, G_Unit, S1, S2, S3, S_Sum, isUp) VALUES "
                                  "('主仓', 'HO001', '矿泉水', '瓶', 10, 20, 12, 42, 0), ('主仓', 'HO002', '可乐', '罐', 4, 8, 11, "
                                  "23, 0)"));
    // is_Check2 is set on this member, which is the flag that the branch's member table adds to
    // mark members the branch changed.
    insert(branch, QStringLiteral("INSERT INTO P_VIP (VIP, V_Name, V_Mobil, VType, UseState, is_Check2) VALUES "
                                  "('V0001', '张三', '13800000001', '储值卡', '正常使用', -1)"));
    // The negative amount is the card paying the 17 of the retail sale. XFID binds that sale's id
    // so the movement points to it, and isUp 0 leaves the row for the next upload.
    insert(branch, QStringLiteral("INSERT INTO P_VIPMoney (VIP, F_Name, CZTT, CMoney, MDate, XFID, Operator, isUp) VALUES "
                                  "('V0001', ?, '消费', -17, ?, ?, '店长', 0)"),
           {branchName, now, retail});
}

} // namespace kv::schema
