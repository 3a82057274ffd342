/*
 * Declares the tables of the transfer between a head office and its branches as data. Small
 * helpers build runs of columns of one width or kind, and one function per table assembles its
 * columns and indexes. Four accessors return the head office's list, the branch's list, the
 * transfer settings tables and the picture index. Several tables are shared between lists or
 * differ only by a flag, so a change in one builder changes every list that uses it. Each list is
 * built once, on first call, and kept for the program's lifetime.
 */
#include "schema/TransferSchema.h"

namespace kv::schema {

namespace {

// Widths used across the tables for codes, names and remarks; changing one resizes every column
// built through it.
constexpr int CodeWidth = 50;
constexpr int NameWidth = 100;
constexpr int RemarkWidth = 255;
// A GUID text in braces: {8-4-4-4-12}.
constexpr int GuidWidth = 38;

// codes, amounts and flags turn a list of names into columns of one kind, in the same order: codes
// as text at CodeWidth, amounts as currency, flags as yes/no.
QList<Column> codes(std::initializer_list<const char*> names)
{
    QList<Column> columns;
    for (const char* name : names)
        columns << text(QString::fromLatin1(name), CodeWidth);
    return columns;
}

QList<Column> amounts(std::initializer_list<const char*> names)
{
    QList<Column> columns;
    for (const char* name : names)
        columns << currency(QString::fromLatin1(name));
    return columns;
}

QList<Column> flags(std::initializer_list<const char*> names)
{
    QList<Column> columns;
    for (const char* name : names)
        columns << yesNo(QString::fromLatin1(name));
    return columns;
}

// prefix1 ... prefix<count>, each made by make.
template <typename Make>
QList<Column> numbered(const char* prefix, int count, Make make, const char* suffix = "")
{
    QList<Column> columns;
    // Each name is prefix, number, then suffix. For example, numbered("cal", 5, currency, "sum")
    // gives cal1sum … cal5sum, and with no suffix sizes("S") gives S1 … S15.
    for (int n = 1; n <= count; ++n)
        columns << make(QStringLiteral("%1%2%3").arg(QLatin1String(prefix)).arg(n).arg(QLatin1String(suffix)));
    return columns;
}

// Fifteen size quantities per set. The prefix keeps sets apart, so a bill line carries both S1…S15
// and OS1…OS15.
QList<Column> sizes(const char* prefix) { return numbered(prefix, 15, currency); }
// text needs a width, so it is wrapped in a lambda to fit the one-argument maker that numbered
// calls.
QList<Column> userMemos() { return numbered("UserMem", 5, [](QString name) { return text(name, CodeWidth); }); }
QList<Column> calculations() { return numbered("cal", 5, currency); }

// The goods as a document line carries them.
QList<Column> goodsSnapshot()
{
    // Used by the bill lines, the sales flow and the branch's own sale lines, so a column added
    // here appears in all three.
    return QList<Column>{text("G_PinYin", CodeWidth), text("G_Name", NameWidth), text("G_FullName", NameWidth)}
           + codes({"G_BarCode", "TypeID", "CClass", "MMark", "Season", "Mertic", "G_Unit", "G_UnitRate"})
           + QList<Column>{text("G_Manufacturer", NameWidth), text("G_PArea", NameWidth)}
           + codes({"CColor", "BG_Unit", "BG_UnitRate"}) + amounts({"BAmount"});
}

// Both lists start from this table; the head office's copy extends it through headOfficeBranches.
Table branches()
{
    // The branch number is the key, whatever its letter case.
    return {QStringLiteral("L_FD"),
            {text("L_ID", CodeWidth).key(), text("L_Name", CodeWidth), text("PWD", CodeWidth), yesNo("isReg"),
             text("GUID", GuidWidth), dateTime("upDataTime"), text("TType", CodeWidth)},
            {caselessUniqueIndex({"L_ID"}), caselessIndex({"L_Name"}), caselessIndex({"GUID"})}};
}

// The head office's L_FD also keeps each registered branch's credential, as a salted hash.
Table headOfficeBranches()
{
    // Starting from branches() keeps the same columns, key and indexes in both copies; the head
    // office's copy then gains one column at the end.
    Table table = branches();
    table.columns << text("CredentialHash", 120);
    return table;
}

Table billHeads()
{
    // The bill number is the key, so there is one row per O_ID. Both lists use this table and
    // billLines unchanged.
    QList<Column> columns{text("O_ID", CodeWidth).key()};
    columns << codes({"L_ID", "IL_ID"}) << dateTime("O_Date") << text("C_ID", CodeWidth) << longInt("BillType")
            << codes({"Invoice", "StoreID", "E_ID"}) << dateTime("updownDates")
            << codes({"E_ID1", "E_ID2", "B_ID", "Ticket", "Operator", "DepID"}) << currency("D_Num")
            << codes({"W_ID", "Way"}) << dateTime("O_FinishDate")
            << amounts({"SaleGath", "Total", "GathTotal", "NoGathTotal"}) << text("Remark", RemarkWidth)
            << flags({"is_Finish", "is_Check", "is_Check1", "is_Check2", "is_Check3", "is_Stop", "is_ShenHe", "is_Cite"})
            << codes({"BillNo", "ShMen"}) << yesNo("isPrint") << dateTime("updateDate")
            << flags({"isDown", "isUP", "isDown1"});
    // Lookups by L_ID and IL_ID use caseless indexes, as codes, while the bill type gets a plain
    // one.
    return {QStringLiteral("L_SaleOut"), columns,
            {caselessIndex({"L_ID"}), caselessIndex({"IL_ID"}), index({"BillType"})}};
}

Table billLines()
{
    // Lines are keyed by their own AutoNumber and find their bill through O_ID. O_ID is indexed
    // below but not unique, so one bill has many lines.
    QList<Column> columns{autoNumber(), longInt("BID"), text("O_ID", CodeWidth), text("G_ID", CodeWidth)};
    columns << goodsSnapshot() << codes({"S_ID", "V_ID", "C_ID"}) << currency("OBAmount") << sizes("S") << sizes("OS")
            << amounts({"Price", "O_Price", "BPrice", "BO_Price", "D_Num", "DNPrice", "BDNPrice", "TaxPrice",
                        "O_Amount", "OO_Amount", "FinishAmount", "O_ReturnNum", "OO_ReturnNum"})
            << text("PriceType", CodeWidth) << amounts({"Total", "FTotal", "RTotal"}) << longInt("D_ID")
            << amounts({"TaxRate", "TaxRateTotal", "GoodsTotal"}) << text("OrderID", CodeWidth) << longInt("OrderBID")
            << userMemos() << text("Remark", RemarkWidth) << calculations() << dateTime("CreateDate")
            << yesNo("isPresent");
    return {QStringLiteral("L_SaleOutDetail"), columns, {caselessIndex({"O_ID"}), index({"BID"})}};
}

// Stock of one store, goods and colour; the head office's copy adds the branch (L_ID).
QList<Column> stockColumns()
{
    // Columns common to both stock tables; each copy puts its own columns before or after these.
    QList<Column> columns = codes({"StoreID", "G_ID", "CColor"});
    columns << amounts({"S_Sum", "Price", "LastSum"}) << numbered("cal", 5, currency, "sum")
            << codes({"DepID", "G_BarCode"}) << text("G_Name", NameWidth)
            << codes({"G_Unit", "G_UnitRate", "TypeID", "CClass", "Mertic", "MMark", "Season", "V_ID", "S_ID", "Tank"})
            << text("G_PArea", NameWidth) << text("G_Manufacturer", NameWidth) << sizes("S");
    return columns;
}

Table headOfficeStock()
{
    // The head office's copy puts the branch code in front, so one table holds the stock of every
    // branch, indexed by branch, store and goods.
    return {QStringLiteral("L_StoreGoodsSum"), QList<Column>{autoNumber(), text("L_ID", CodeWidth)} + stockColumns(),
            {caselessIndex({"L_ID", "StoreID", "G_ID"})}};
}

Table branchStock()
{
    // The branch's copy ends with isUp instead of carrying a branch code, and its index adds the
    // colour.
    return {QStringLiteral("S_StoreGoodsSum"), QList<Column>{autoNumber()} + stockColumns() + flags({"isUp"}),
            {index({"StoreID", "G_ID", "CColor"})}};
}

Table salesFlow()
{
    // Each row repeats the bill's head (number, date, totals, remark) beside one goods line, so
    // the flow is read without a join; it is indexed by branch and bill number.
    QList<Column> columns{autoNumber(), text("L_ID", CodeWidth), longInt("BillTypeID"), longInt("IOType"),
                          text("BillNo", CodeWidth), dateTime("BillDate")};
    columns << codes({"StoreID", "E_ID", "B_ID"}) << currency("DD_Num") << codes({"Operator", "DepID", "W_ID"})
            << amounts({"SaleGath", "BillTotal", "GathTotal", "NoGathTotal"}) << text("BillRemark", RemarkWidth)
            << text("ShMen", CodeWidth) << longInt("D_ID") << longInt("BID") << text("G_ID", CodeWidth)
            << goodsSnapshot() << codes({"S_ID", "V_ID"}) << sizes("S") << amounts({"Price", "OPrice", "OAmount", "TaxRate"})
            << calculations() << currency("D_Num") << codes({"C_ID", "CVID"}) << currency("Total") << userMemos();
    return {QStringLiteral("L_BillFlow"), columns, {caselessIndex({"L_ID", "BillNo"})}};
}

// The retail line columns every copy of a retail line carries.
QList<Column> retailLineCore()
{
    // Feeds three tables: the head office's L_PBillFlow, the branch's L_PBillFlow and the head
    // office's P_BillFlow. Both lists name their table L_PBillFlow, and each has its own columns.
    QList<Column> columns{text("P_ID", CodeWidth), dateTime("P_Date"), text("VIPID", CodeWidth),
                          text("G_ID", CodeWidth), text("C_ID", CodeWidth), text("E_ID", CodeWidth)};
    columns << amounts({"Price", "P_Price", "YPrice", "P_Amount", "disCount", "TaxRate", "Total"}) << yesNo("bTJ");
    return columns;
}

Table headOfficeRetailFlow()
{
    QList<Column> columns{autoNumber(), text("L_ID", CodeWidth), longInt("iAut_ID")};
    columns << codes({"MachineID", "ID", "ClassID"}) << retailLineCore()
            << codes({"DepID", "W_ID", "CNo", "G_BarCode", "G_PinYin"}) << text("G_Name", NameWidth)
            << text("G_FullName", NameWidth) << codes({"TypeID", "CClass", "MMark", "Season", "Mertic", "G_Unit"})
            << text("E_Name", CodeWidth) << text("G_UnitRate", CodeWidth) << text("G_Manufacturer", NameWidth)
            << codes({"CColor", "SSize", "V_ID", "S_ID"}) << text("G_PArea", NameWidth)
            << amounts({"BilldisCount", "BillTotal"}) << text("RMemo", RemarkWidth) << sizes("S");
    return {QStringLiteral("L_PBillFlow"), columns, {caselessIndex({"L_ID", "P_ID"})}};
}

Table branchRetailFlow()
{
    // The branch's copy has only the branch code and the shared core, with a plain index where the
    // head office's copy uses a caseless one.
    return {QStringLiteral("L_PBillFlow"), QList<Column>{autoNumber(), text("L_ID", CodeWidth)} + retailLineCore(),
            {index({"L_ID", "P_ID"})}};
}

Table headOfficeOwnRetail()
{
    // The head office's own retail lines carry F_ID where the flows carry L_ID.
    return {QStringLiteral("P_BillFlow"), QList<Column>{autoNumber(), text("F_ID", CodeWidth)} + retailLineCore(),
            {caselessIndex({"P_ID"})}};
}

Table ownSaleHeads()
{
    // Only the branch list has these own-sale tables; the demo rows write one bill here with two
    // lines.
    QList<Column> columns{text("O_ID", CodeWidth).key(), dateTime("O_Date"), longInt("BillType")};
    columns << flags({"is_ShenHe", "is_Check2"}) << codes({"StoreID", "E_ID", "B_ID"}) << currency("D_Num")
            << codes({"Operator", "DepID", "W_ID"}) << amounts({"SaleGath", "Total", "GathTotal", "NoGathTotal"})
            << text("Remark", RemarkWidth) << codes({"ShMen", "C_ID"});
    return {QStringLiteral("D_SaleOut"), columns, {index({"BillType"})}};
}

Table ownSaleLines()
{
    QList<Column> columns{autoNumber(), text("O_ID", CodeWidth), longInt("BID"), text("G_ID", CodeWidth)};
    columns << goodsSnapshot() << codes({"S_ID", "V_ID"}) << sizes("S") << amounts({"Price", "O_Price", "O_Amount", "TaxRate"})
            << calculations() << currency("D_Num") << text("C_ID", CodeWidth) << currency("Total")
            << text("Remark", RemarkWidth) << userMemos() << yesNo("isUp");
    return {QStringLiteral("D_SaleOutDetail"), columns, {index({"O_ID"})}};
}

Table retailHeads()
{
    // Retail heads are keyed by P_ID and have no other index.
    QList<Column> columns{text("P_ID", CodeWidth).key()};
    columns << codes({"MachineID", "ID", "ClassID", "DepID"}) << dateTime("P_Date")
            << codes({"VIPID", "W_ID", "CNo"}) << amounts({"Discount", "Total"}) << text("RMemo", RemarkWidth);
    return {QStringLiteral("P_PosMaster"), columns, {}};
}

Table retailLines()
{
    // The goods columns are listed here in their own order rather than through goodsSnapshot, and
    // the table ends with isUp.
    QList<Column> columns{autoNumber(), text("P_ID", CodeWidth), text("G_ID", CodeWidth)};
    columns << codes({"G_BarCode", "G_PinYin"}) << text("G_Name", NameWidth) << text("G_FullName", NameWidth)
            << codes({"C_ID", "TypeID", "CClass", "MMark", "Season", "Mertic", "G_Unit", "E_ID", "E_Name", "G_UnitRate"})
            << text("G_Manufacturer", NameWidth) << codes({"CColor", "SSize", "V_ID", "S_ID"})
            << text("G_PArea", NameWidth) << amounts({"Price", "P_Price", "YPrice", "P_Amount", "Total", "discount", "TaxRate"})
            << yesNo("bTJ") << sizes("S") << yesNo("isUp");
    return {QStringLiteral("P_PosDetail"), columns, {index({"P_ID"})}};
}

// The member card in the transfer's layout; a branch marks the members it changed.
Table members(bool branch)
{
    // members(false) builds the head office's table and members(true) the branch's, which only
    // adds is_Check2 at the end. VIP is indexed but not unique.
    QList<Column> columns{autoNumber()};
    columns << codes({"VIP", "VType", "VTID", "E_ID", "V_Name", "V_Sex"}) << flags({"is_VIPPrice", "is_VIPDiscount"})
            << currency("DisCountNum") << codes({"UseState", "OldNo"}) << text("V_Addr", NameWidth)
            << codes({"V_Mobil", "V_tel"}) << dateTime("BirthDay") << text("NLBirthDay", CodeWidth)
            << dateTime("BeginDate") << dateTime("EndDate") << codes({"BillNo", "CardNo"})
            << text("Remark", RemarkWidth) << codes({"CCIP", "COD", "ZCFD", "JSVIP"});
    if (branch)
        columns << yesNo("is_Check2");
    return {QStringLiteral("P_VIP"), columns, {caselessIndex({"VIP"})}};
}

Table giftRedemptions()
{
    // Gift redemptions, points adjustments and stored-value movements appear in both lists. Each
    // is indexed caselessly by one column: F_ID, F_ID and F_Name.
    QList<Column> columns{autoNumber(), text("VIP", CodeWidth), text("F_ID", CodeWidth), dateTime("VDate"),
                          currency("Record"), text("G_ID", CodeWidth), text("G_Name", NameWidth),
                          text("G_Unit", CodeWidth)};
    columns << amounts({"RecordSum", "Amount"}) << dateTime("UDate") << yesNo("isUp");
    return {QStringLiteral("P_VIPGoodsList"), columns, {caselessIndex({"F_ID"})}};
}

Table pointsAdjustments()
{
    QList<Column> columns{autoNumber(), text("P_VIP", CodeWidth), text("F_ID", CodeWidth), dateTime("UDate")};
    columns << amounts({"AddRecord", "RedureRecord"}) << text("Remark", RemarkWidth) << text("Operator", CodeWidth)
            << longInt("FAut_ID") << dateTime("updateDate") << yesNo("isUp");
    return {QStringLiteral("P_VIPAddRecord"), columns, {caselessIndex({"F_ID"})}};
}

// Stored-value movements; a branch keeps the head office's id of a downloaded one.
Table storedValueMovements(bool branch)
{
    QList<Column> columns{autoNumber()};
    columns << codes({"VIP", "CCIP", "F_Name", "F_ID", "M_ID", "CZTT"}) << amounts({"CMoney", "YMoney"})
            << dateTime("MDate") << codes({"XFID", "Operator"}) << text("Remark", RemarkWidth) << dateTime("XFDate");
    // Only the branch copy gains FAut_ID and isUp; the head office copy ends at XFDate.
    if (branch)
        columns << longInt("FAut_ID") << yesNo("isUp");
    return {QStringLiteral("P_VIPMoney"), columns, {caselessIndex({"F_Name"})}};
}

Table storedValueSettings()
{
    // No key, no AutoNumber and no index: only amounts, codes and switches.
    QList<Column> columns = amounts({"RecordMoney", "RecodeSum"});
    columns << codes({"UseState", "CarType", "DServer", "DUser", "DPwd"})
            << flags({"isFDSelf", "isCZCard", "isFindCard", "isUMIMa", "isNotNet", "isPrint"});
    return {QStringLiteral("P_VIPSet"), columns, {}};
}

Table topUpOffers()
{
    return {QStringLiteral("P_VIPMoneyCL"),
            {autoNumber(), text("CLName", CodeWidth), currency("CMoney"), currency("SMoney"), text("Remark", RemarkWidth)},
            {}};
}

QList<Table> pointsRules()
{
    // P_BuyTotalDiscountRule has no key. P_GoodsType and P_Goods are keyed by their code, with a
    // caseless unique index on it, and P_RecordDiscount indexes Record.
    return {{QStringLiteral("P_BuyTotalDiscountRule"), {currency("Total"), text("RecordType", CodeWidth), yesNo("CXNo")}, {}},
            {QStringLiteral("P_GoodsType"),
             {text("TypeID", CodeWidth).key(), text("Name", CodeWidth), currency("Total"), currency("Record")},
             {caselessUniqueIndex({"TypeID"})}},
            {QStringLiteral("P_Goods"),
             {text("G_ID", CodeWidth).key(), currency("Record"), text("G_Unit", CodeWidth), text("G_Name", NameWidth)},
             {caselessUniqueIndex({"G_ID"})}},
            {QStringLiteral("P_RecordDiscount"), {currency("Record"), currency("disCount")}, {index({"Record"})}}};
}

// The goods as the account sets and the transfer know them; updateDate tells a download which
// rows changed.
Table goods()
{
    // G_ID is not the key, since Aut_ID is. Its caseless unique index still admits one row per
    // code, whatever its letter case.
    QList<Column> columns{autoNumber(), text("G_ID", CodeWidth), text("G_BarCode", CodeWidth), text("G_Name", NameWidth)};
    columns << codes({"G_Unit", "G_UnitRate", "TypeID", "CClass", "Mertic", "MMark", "Season", "V_ID", "S_ID"})
            << text("G_PArea", NameWidth) << text("G_Manufacturer", NameWidth) << currency("G_Price")
            << dateTime("updateDate");
    return {QStringLiteral("B_Goods"), columns, {caselessUniqueIndex({"G_ID"})}};
}

QList<Table> goodsExtras()
{
    // Both lists append these three tables after the goods.
    return {{QStringLiteral("B_GoodsCodeBar"), {autoNumber(), text("G_ID", CodeWidth), text("G_BarCode", CodeWidth)},
             {caselessIndex({"G_ID"})}},
            {QStringLiteral("B_GoodsCombine"), {autoNumber(), text("G_ID", CodeWidth), text("C_G_ID", CodeWidth)},
             {caselessIndex({"G_ID", "C_G_ID"})}},
            // Size groups: how many sizes a group has and their names.
            {QStringLiteral("B_GoodsType"),
             QList<Column>{autoNumber(), longInt("SLen")} + numbered("S", 15, [](QString name) { return text(name, 20); }),
             {}}};
}

Table pictures()
{
    // The image bytes are kept in a binary column beside the file name and fTime.
    return {QStringLiteral("imgList"),
            {autoNumber(), text("fileName", RemarkWidth), binary("imgFile"), longInt("fTime")},
            {}};
}

// The uploads the head office has applied, so that an upload sent again after its answer was
// lost is recognised.
Table appliedBatches()
{
    // The unique index over branch, step and batch number admits one row per upload, so a resent
    // batch meets the row already there.
    return {QStringLiteral("L_TransferBatch"),
            {autoNumber(), text("BranchGUID", GuidWidth), text("Step", CodeWidth), longInt("BatchNo"),
             dateTime("AppliedAt")},
            {caselessUniqueIndex({"BranchGUID", "Step", "BatchNo"})}};
}

Table transferSchedule()
{
    // The transfer's schedule and progress, built as one wide table with no index.
    QList<Column> columns{autoNumber(), dateTime("updateDate"), dateTime("FupdateDate")};
    for (const char* name : {"VIP", "MVIP", "FVIP", "FMVIP"})
        columns << longInt(QString::fromLatin1(name));
    columns << yesNo("isBase") << yesNo("BaseisOpen") << longInt("BaseNum")
            << yesNo("isVIP") << yesNo("VIPisOpen") << longInt("VIPNum")
            << yesNo("isStock") << yesNo("StockisOpen") << longInt("StockNum")
            << yesNo("isPS") << longInt("PSNum") << yesNo("isSale") << longInt("SaleNum")
            << yesNo("isStore") << longInt("StroeNum");
    // One DateTime column per name, added in the order given.
    for (const char* name : {"downDataDate", "onedownDataDate", "downFDPSDate", "downFDDHDate", "downFDDH1Date",
                             "downVIPRuleDate", "upFDLStockDate", "upFDStoreDate", "upHistoryDate", "upVIPHistoreyDate",
                             "downVIPHisToryDate", "upStockInDetailDate", "upFDMoveFDDetailDate"})
        columns << dateTime(QString::fromLatin1(name));
    columns << longInt("iProt");
    return {QStringLiteral("sysinf"), columns, {}};
}

Table tableDefinitions()
{
    // serverSQL and ClientSQL are memos, so the queries have no width limit. The demo rows fill
    // this table with the goods and bar-code definitions, which are indexed by iorder.
    return {QStringLiteral("downupTable"),
            {autoNumber(), longInt("iorder"), longInt("updown"), memo("serverSQL"), memo("ClientSQL"),
             text("keyField", CodeWidth), text("showTitle", CodeWidth), longInt("isTime"), text("TimeField", CodeWidth),
             text("IDENTITY_INSERT", CodeWidth), text("TRIGGER_Table", CodeWidth)},
            {index({"iorder"})}};
}

Table fieldDefinitions()
{
    // downupTableAut_ID holds the Aut_ID of the downupTable row a field belongs to; the demo rows
    // set it from the last inserted id.
    return {QStringLiteral("downupTableField"),
            {autoNumber(), longInt("downupTableAut_ID"), text("Field", CodeWidth), longInt("DataType")},
            {index({"downupTableAut_ID"})}};
}

// The uploads sent whose answer did not come: each is sent again, under its number, before
// anything new.
Table pendingBatches()
{
    // RowKeys is a memo, so a batch's list of keys has no width limit; the rows are looked up by
    // Step.
    return {QStringLiteral("TransferBatch"),
            {autoNumber(), text("Step", CodeWidth), longInt("BatchNo"), memo("RowKeys"), dateTime("SentAt")},
            {index({"Step"})}};
}

} // namespace

const QList<Table>& headOfficeTables()
{
    // Built once in a function-local static, which C++ initialises on the first call even with
    // several threads. The reference returned, and pointers that findTable gives into it, stay
    // valid for the program. The list holds twenty-three tables.
    static const QList<Table> tables = QList<Table>{headOfficeBranches(), billHeads(), billLines(), headOfficeStock(), salesFlow(),
                                                    headOfficeRetailFlow(), headOfficeOwnRetail(), members(false),
                                                    giftRedemptions(), pointsAdjustments(), storedValueMovements(false),
                                                    storedValueSettings(), topUpOffers()}
                                       + pointsRules() + QList<Table>{goods()} + goodsExtras()
                                       + QList<Table>{pictures(), appliedBatches()};
    return tables;
}

const QList<Table>& branchTables()
{
    // Twenty-five tables. The branch's dictionaries B_Bank and B_Department are declared inline,
    // since no other list uses them.
    static const QList<Table> tables =
        QList<Table>{branches(), billHeads(), billLines(), branchStock(), ownSaleHeads(), ownSaleLines(), retailHeads(),
                     retailLines(), members(true), giftRedemptions(), pointsAdjustments(), storedValueMovements(true),
                     storedValueSettings(), topUpOffers(), branchRetailFlow()}
        + pointsRules()
        + QList<Table>{{QStringLiteral("B_Bank"), {autoNumber(), text("B_Name", CodeWidth)}, {}},
                       {QStringLiteral("B_Department"), {autoNumber(), text("DepName", CodeWidth)}, {}}, goods()}
        + goodsExtras();
    return tables;
}

const QList<Table>& transferSettingsTables()
{
    // The four tables of the transfer's settings database, the one the demo definitions are
    // written into.
    static const QList<Table> tables = {transferSchedule(), tableDefinitions(), fieldDefinitions(), pendingBatches()};
    return tables;
}

const QList<Table>& pictureIndexTables()
{
    // One table of file names with a time, indexed by file name.
    static const QList<Table> tables = {
        {QStringLiteral("imglist"), {text("fileName", RemarkWidth), longInt("iTime")}, {index({"fileName"})}}};
    return tables;
}

} // namespace kv::schema
