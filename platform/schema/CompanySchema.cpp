#include "schema/CompanySchema.h"

#include "schema/SaveLogSchema.h"

// Widths are those the screens and copies were designed with; a column that receives longer
// values from another table or from joined reasons is declared as wide as what it receives
// (docs/database.md lists each one). Widths are never enforced.

namespace kv::schema {

namespace {

// Operator and employee names and codes are copied from 50-wide master columns.
constexpr int NameWidth = 50;
// Scrambled passwords take two characters per byte plus the salt.
constexpr int ScrambledWidth = 255;

Table companyRecord()
{
    return {QStringLiteral("B_AccountInf"),
            {autoNumber(), text("CompanyName", 50), text("CompanyTel", 50), text("CompanyFax", 50),
             text("CompanyAddr", 50), memo("Remark"), text("F_ID", 10), text("L_ID", 50), text("L_Name", 50),
             // Carried so the row keeps its shape; nothing in this system reads them.
             text("A_ID", 50), text("AName", 50), yesNo("isStoreMinus"), text("ClientPriceWay", 50),
             yesNo("isPrice"), yesNo("isClassPrice"), yesNo("isLastPrice"), yesNo("isShowPayGath"),
             longInt("DatePayGath"), yesNo("isShowOrder"), longInt("DateOrder"), yesNo("isUserBackup"),
             yesNo("isSysExitBackUp"), yesNo("isDateBackUp"), longInt("DateBackup"), dateTime("lastBackUpDate"),
             longInt("BeginMonth"), longInt("EndMonth"), text("Course", 50), currency("TaxRate"),
             currency("PTaxRate"), yesNo("isPrivtView"), yesNo("isOpenBillNew"), dateTime("BeginDate"),
             dateTime("EndDate"), text("BillQuery", 50), yesNo("isLog"), text("PrintBillRemark", 50),
             text("V_ID", 50), text("C_ID", 50), text("StoreID", 50), text("K_ID", 50), text("W_ID", 50),
             text("B_ID", 50), yesNo("bDoubleColor"), longInt("DoubleColor"), yesNo("bGridMoney"),
             longInt("iBitNum"), yesNo("bPosMoLing"), text("billway", 50), text("salePriceEdit", 50),
             yesNo("bStoreImg"), text("gNo", 50), text("bNo", 50), yesNo("bSalePrice"), yesNo("bStockPrice"),
             longInt("iSelGoods"), longInt("GridHeight"), text("cal1", 50), text("cal2", 50), text("cal3", 50),
             text("cal4", 50), text("cal5", 50), longInt("GridFixColor"), longInt("GridFixFontColor"),
             text("TotalMolin", 50), text("BarCodeType", 50), text("POSDiscountGoods", 50), longInt("CodeLen"),
             longInt("Clen"), longInt("Slen"), text("SCPrex", 50), longInt("NavColor"), longInt("NavBGColor")},
            {}};
}

Table typeDictionary()
{
    return {QStringLiteral("B_BaseType"),
            {autoNumber(), text("BType", 50), text("TID", 20), text("TName", 50), text("TRemark", 100), yesNo("isFD")},
            {index({"BType", "TName"}), index({"BType", "Aut_ID"})}};
}

Table employees()
{
    return {QStringLiteral("B_Emp"),
            {autoNumber(), text("EID", 50), text("EName", 50), text("EFD", 50), text("EType", 50), text("EDep", 50),
             text("BirthDate", 50), text("Sex", 50), text("Marry", 50), text("Addr", 100), text("Tel", 50),
             text("HomeTel", 50), currency("Wage"), text("Remark", 255), text("EStatus", 10), yesNo("isManger"),
             text("EPW", ScrambledWidth), yesNo("isJS"), text("P_Code", 50)},
            {index({"EID"}), index({"P_Code"}), index({"EFD", "isJS"})}};
}

Table goods()
{
    return {QStringLiteral("B_Goods"),
            {autoNumber("AG_ID"), text("G_ID", 50), text("G_Name", 100), text("GType", 50), text("TypeName", 100),
             text("MarkName", 100), text("G_Unit", 10), text("G_BarCode", 50), text("G_PY", 100),
             currency("I_Price"), currency("S_Price"), currency("P_Price"), currency("B_Price"), longInt("XNum"),
             text("PArea", 100), text("Contraint", 50), longInt("MaxStoreNum"), longInt("MinStoreNum"),
             currency("TCMoney"), currency("TCRate"), currency("FLMoney"), yesNo("isCH"), longInt("UseTime"),
             yesNo("isStore"), text("Remark", 255), binary("img1"), binary("img2"), binary("img3")},
            {index({"G_ID"}), index({"G_BarCode"}), index({"G_PY"})}};
}

// The income and expense journal's columns, shared by the partner and member journals.
QList<Column> journalColumns()
{
    return {autoNumber(),          text("IO_ID", 50),     dateTime("IO_Date"),   text("IOFD", 50),
            text("IOEID", 50),     text("IOEName", 50),   text("IOWay", 50),     text("IOBank", 50),
            text("IOContent", 50), currency("IMoney"),    currency("OMoney"),    currency("SMoney"),
            text("Remark", 50),    text("Operator", 50)};
}

QList<Index> journalIndexes()
{
    return {index({"IO_ID"}), index({"IO_Date"})};
}

Table incomeJournal()
{
    return {QStringLiteral("B_InCome"), journalColumns(), journalIndexes()};
}

Table partnerPayments()
{
    // VCName receives partner names of up to 100 characters.
    return {QStringLiteral("B_VCInCome"), journalColumns() + QList<Column>{text("VCID", 50), text("VCName", 100)},
            journalIndexes() + QList<Index>{index({"VCID"})}};
}

Table memberIncome()
{
    return {QStringLiteral("P_VIPInCome"), journalColumns() + QList<Column>{text("P_VIP", 50), text("CName", 50)},
            journalIndexes() + QList<Index>{index({"P_VIP"})}};
}

Table operators()
{
    // Jet finds the operator at login without regard to case; two operators with one code could
    // never log in again, so the code is unique.
    return {QStringLiteral("B_User"),
            {autoNumber(), text("U_ID", 10), text("U_Name", 50), text("U_PWD", ScrambledWidth), longInt("U_Right"),
             yesNo("isSys")},
            {uniqueIndex({"U_ID"})}};
}

Table commandRights()
{
    return {QStringLiteral("B_UserRight"),
            {autoNumber(), longInt("UserAut_ID"), text("M_ID", 50), text("MType", 50), text("MName", 50),
             text("MTag", 50), yesNo("isUse"), yesNo("isSys")},
            {index({"UserAut_ID", "MTag"}), index({"UserAut_ID", "M_ID"})}};
}

Table reportRights()
{
    return {QStringLiteral("B_UserRPRight"),
            {autoNumber(), longInt("UserAut_ID"), text("iTag", 20), text("RID", 50), text("RName", 50),
             yesNo("isUse"), yesNo("isSys")},
            {index({"UserAut_ID", "iTag"}), index({"UserAut_ID", "RID"})}};
}

Table partners()
{
    return {QStringLiteral("B_VC"),
            {autoNumber(), text("VCID", 50), text("VCName", 100), text("VCType", 50), text("TypeName", 50),
             text("Man", 50), text("Tel", 50), text("Mobile", 50), text("Fax", 50), text("Address", 50),
             text("E_Mail", 50), text("QQ_MSN", 50), text("Account1", 50), text("Account2", 50),
             currency("CreidMoney")},
            {index({"VCID"}), index({"VCType"})}};
}

Table rooms()
{
    return {QStringLiteral("B_XFRoom"),
            {autoNumber(), text("R_ID", 50), text("R_Name", 50), text("RType", 50), text("RFloor", 50),
             longInt("MNum"), text("RMemo", 50), currency("TPrice"), currency("MPrice"), currency("MinTotal"),
             longInt("RStatus").withDefault("0"), text("BNo", 50), text("MR_ID", 50), text("JFType", 50),
             currency("InITotal"), currency("RTime"), text("EFD", 50)},
            {index({"EFD", "R_ID"}), index({"EFD", "RStatus"}), index({"BNo"})}};
}

Table cashierShifts()
{
    return {QStringLiteral("D_PosBC"),
            {autoNumber(), text("POSBC", 50), text("Operator", NameWidth), dateTime("BeginDate"), dateTime("EndDate"),
             text("NetMac", 50), currency("MoneyTotal"), currency("BCMoney"), text("uAut_ID", 50), yesNo("isJB")},
            {index({"NetMac", "isJB"})}};
}

Table billLines()
{
    // G_Name receives 100-wide goods names plus the "[赠]" or "[退]" mark; DMemo joined reasons.
    return {QStringLiteral("D_XFDetail"),
            {autoNumber(), text("BNo", 50), longInt("XFAut_ID"), text("R_ID", 50), longInt("AG_ID"),
             text("GType", 50), text("G_ID", 50), text("G_Name", 110), text("G_Unit", 10), currency("I_Price"),
             currency("S_Price"), currency("TCMoney"), currency("FLMoney"), yesNo("isCH"), currency("YPrice"),
             currency("Amount"), currency("Discount"), currency("Total"), text("EID", NameWidth),
             text("EName", NameWidth), dateTime("BeginDate"), dateTime("EndDate"), longInt("UseTime"),
             text("OpenUser", NameWidth), longInt("TotalTime"), text("DMemo", 255), yesNo("isStore"),
             yesNo("isCal"), text("EFD", 50)},
            // The quantity on hand reads the stock goods' lines in bill order, so each bill is looked
            // up once and from this index alone.
            {index({"BNo", "R_ID"}), index({"XFAut_ID"}), index({"EFD", "UseTime"}), index({"AG_ID"}),
             index({"isStore", "BNo", "AG_ID", "Amount"})}};
}

Table billLog()
{
    // Log lines carry joined reasons of any length.
    return {QStringLiteral("D_XFLog"),
            {autoNumber(), text("R_ID", 50), text("BNo", 50), dateTime("HappenTime"), memo("HLOG"),
             text("Operator", NameWidth)},
            {index({"BNo"})}};
}

// The bill header and the per-person rows share every column in one order, because the business
// bill list unions them with "select *". Only the declared width of RMemo differs.
QList<Column> billColumns(int remarkWidth)
{
    return {autoNumber(), longInt("BCAut_ID"), text("BNo", 50), dateTime("OpenDate"), dateTime("XFBeginDate"),
            text("P_VIP", 50), longInt("VIPAut_ID"), currency("Discount"),
            // The member's name and "mobile;telephone" are copied in at checkout.
            text("CName", 50), text("CTel", 110), text("R_ID", 50), text("RType", 50), text("JFType", 50),
            longInt("XFMnum"), currency("InITotal"), currency("MPrice"), currency("TPrice"), currency("MinTotal"),
            longInt("RTime"), currency("Total"), currency("YJTotal"), currency("GTotal"), text("RMemo", remarkWidth),
            yesNo("isFinish"),
            // A bill is open until checkout gives it a settlement kind.
            longInt("GType").withDefault("-1"), text("OpenUser", NameWidth), text("GathUser", NameWidth),
            dateTime("GathDate"), text("GathRemark", 255), text("EFD", 50), currency("XFTotal"), currency("YHTotal"),
            currency("RTotal"), text("QEID", NameWidth), text("QEName", 50), text("HotelID", 50),
            currency("CashTotal"), currency("TicketTotal"), text("TicketNo", 50), currency("BankCardTotal"),
            text("BankCardNo", 50), currency("CriedCardTotal"), text("CriedCardNo", 50), currency("TimeTotal"),
            yesNo("isCal"), text("VIPType", 50), text("GWay", 10)};
}

QList<Index> billIndexes()
{
    return {index({"BNo", "R_ID"}), index({"EFD", "isFinish"}), index({"R_ID"}),     index({"BCAut_ID"}),
            index({"VIPAut_ID"}),   index({"OpenDate"}),        index({"GathDate"})};
}

Table reservations()
{
    return {QStringLiteral("D_XFOrder"),
            {autoNumber(), text("ONO", 50), dateTime("ODate"), text("OName", 20), text("OTel", 50), longInt("OMNum"),
             text("ORType", 50), dateTime("ODTime"), dateTime("OOTime"),
             // One "code;" per reserved room: longer than any fixed width.
             memo("ORooms"), currency("OPay"), text("ORemark", 255), yesNo("isFinish"), longInt("OType"),
             text("OpenUser", NameWidth), yesNo("isAuto"), text("OStatus", 10), text("EFD", 50)},
            {index({"ONO"}), index({"EFD", "OType", "isAuto"}), index({"ODTime"}), index({"ODate"})}};
}

// The goods columns that sale and stock lines copy from B_Goods, in the lines' order.
QList<Column> goodsSnapshot()
{
    return {text("GType", 50),     text("G_ID", 50),         text("G_Name", 100),     text("G_Unit", 10),
            text("G_BarCode", 50), text("G_PY", 100),        text("TypeName", 100),   text("MarkName", 100),
            currency("I_Price"),   currency("S_Price"),      currency("P_Price"),     currency("B_Price"),
            longInt("XNum"),       text("PArea", 100),       longInt("MaxStoreNum"),  longInt("MinStoreNum"),
            currency("TCMoney"),   text("Contraint", 50),    text("UseTime", 50),     text("Remark", 255),
            currency("FLMoney"),   yesNo("isCH")};
}

Table saleLines()
{
    return {QStringLiteral("D_YW"),
            QList<Column>{autoNumber(), longInt("AG_ID"), longInt("BID"), longInt("KID")} + goodsSnapshot()
                + QList<Column>{longInt("VIPAut_ID"), text("P_VIP", 50), text("P_Code", 50), text("VIPName", 50),
                                text("VIPType", 50), text("VIPClass", 50), text("VIPPWD", ScrambledWidth),
                                currency("VIPRecord"), currency("VIPTotal"), currency("VIPUseRecord"),
                                currency("VIPNoRecord"), currency("VIPMoney"), currency("VIPTimes"),
                                currency("VIPUseTimes"), text("YID", 50), dateTime("YDate"), currency("Amount"),
                                currency("YPrice"), currency("TaxRate"), currency("DisCount"), currency("Total"),
                                currency("SFTotal"), currency("JRecord"), currency("SVIPMoney"), memo("CH"),
                                text("CColor", 50), text("MRemark", 50), yesNo("isPay"), currency("OutNum"),
                                longInt("IOType"), text("BillType", 50), longInt("DitAut_ID"), text("EID", 50),
                                text("EName", 50), text("EFD", 50), text("EDep", 50), text("Operator", NameWidth),
                                yesNo("isCal"), currency("VIPDiscount"), text("VIPImage", 50), dateTime("JoinDate"),
                                dateTime("EndDate"), text("DEFD", 50), dateTime("VIPBirthDate"),
                                dateTime("VIPNBirthDate"), longInt("BCAut_ID")},
            {index({"YID", "BillType"}), index({"BID", "YDate"}), index({"VIPAut_ID"}), index({"KID"})}};
}

Table stockLines()
{
    return {QStringLiteral("D_YWStore"),
            QList<Column>{autoNumber(), longInt("AG_ID")} + goodsSnapshot()
                + QList<Column>{longInt("VCAut_ID"), text("VCID", 50), text("VCType", 50), text("VCName", 100),
                                text("VTypeName", 50), text("Man", 50), text("Tel", 50), text("Mobile", 50),
                                text("Address", 50), text("E_Mail", 50), text("QQ_MSN", 50), text("Fax", 50),
                                text("Account1", 50), text("Account2", 50), currency("CreidMoney"), text("YID", 50),
                                dateTime("YDate"), currency("Amount"), currency("YPrice"), currency("TaxRate"),
                                currency("DisCount"), currency("Total"), currency("SFTotal"), text("CColor", 50),
                                text("MRemark", 50), yesNo("isPay"), currency("OutNum"), longInt("IOType"),
                                text("BillType", 50), text("EName", 50), text("EFD", 50), text("EDep", 50),
                                text("Operator", NameWidth), text("EID", 50), longInt("BID"), memo("CH"),
                                longInt("DitAut_ID"), longInt("KID")},
            // The quantity on hand sums the lines per goods and branch from this index alone.
            {index({"YID", "BillType"}), index({"BID", "YDate"}), index({"AG_ID", "EFD", "IOType", "Amount"})}};
}

Table members()
{
    // Member numbers are copied into 50-wide columns everywhere, so the number itself is as wide.
    return {QStringLiteral("P_VIP"),
            {autoNumber(), text("P_VIP", 50), text("P_Code", 50), text("VIPName", 20), text("VIPType", 50),
             text("VIPClass", 50), text("VIPPWD", ScrambledWidth), text("VIPYH", 50), text("VIPStatus", 50),
             currency("VIPRecord"), currency("VIPTotal"), currency("VIPUseRecord"), currency("VIPNoRecord"),
             currency("VIPMoney"), currency("VIPTimes"), currency("VIPUseTimes"), text("VIPUpgrad", 50),
             text("VIPSex", 50), text("VIPTel", 50), text("VIPMobile", 50), text("VIPAdress", 50),
             text("VIPCardType", 50), text("VIPCardNo", 50), dateTime("VIPBirthDate"), dateTime("VIPNBirthDate"),
             text("VIPWork", 50), text("VIPMajor", 50), text("VIPRemark", 100), currency("Discount"),
             dateTime("JoinDate"), yesNo("isXQ"), dateTime("EndDate"), text("ResumeVIP", 50), text("EFD", 50),
             text("VIPImage", 50)},
            // A member number, and a card's code once a card was issued, belong to one member. The
            // partial index cannot serve a search by a bound card text, the plain one does.
            {uniqueIndex({"P_VIP"}), uniqueIndex({"P_Code"}).where(QStringLiteral("P_Code<>''")), index({"P_Code"}),
             index({"VIPMobile"}), index({"ResumeVIP"})}};
}

// Voucher numbers are built from a prefix, the operator code, the date and a counter: 50 wide
// like every other document number.
Table redemptions()
{
    return {QStringLiteral("P_VIPDHRecord"),
            {autoNumber(), text("PYID", 50), dateTime("P_Date"), longInt("PAut_ID"), text("P_VIP", 50),
             text("PType", 50), currency("VIPRecord"), currency("TotalRecord"), currency("P_Record"),
             currency("VIPMoney"), currency("P_Money"), currency("SJMoney"), text("PRemark", 100),
             text("PMemo", 100), text("EFD", 50), text("Operator", NameWidth), longInt("AG_ID"), text("GType", 50),
             text("G_ID", 50), text("G_Name", 100), text("G_Unit", 10), currency("Amount")},
            {index({"PYID"}), index({"PAut_ID"})}};
}

Table topUps()
{
    return {QStringLiteral("P_VIPMoney"),
            {autoNumber(), text("PYID", 50), dateTime("P_Date"), longInt("PAut_ID"), text("P_VIP", 50),
             currency("VIPMoney"), currency("P_Money"), currency("SJMoney"), currency("TotalMoney"),
             text("PRemark", 100), text("PMemo", 100), text("EFD", 50), text("Operator", NameWidth),
             longInt("BCAut_ID")},
            {index({"BCAut_ID"}), index({"PAut_ID"}), index({"PYID"})}};
}

Table pointsVouchers()
{
    return {QStringLiteral("P_VIPRecord"),
            {autoNumber(), text("PYID", 50), dateTime("P_Date"), longInt("PAut_ID"), text("P_VIP", 50),
             currency("VIPRecord"), currency("P_Record"), currency("TotalRecord"), text("PRemark", 100),
             text("PMemo", 100), text("EFD", 50), text("Operator", NameWidth)},
            {index({"PYID"}), index({"PAut_ID"})}};
}

Table referralLog()
{
    // Points columns hold points like the member's own points columns.
    return {QStringLiteral("P_VIPResumeVIP"),
            {autoNumber(), text("VIP", 50), text("RVIP", 50), text("RType", 50), currency("PerRecord"),
             currency("AddRecord"), dateTime("CalTime"), currency("VIPRecord"), currency("CalRecord")},
            {index({"VIP", "RType"})}};
}

Table pointsRules()
{
    return {QStringLiteral("P_VIPRule"),
            {longInt("Aut_ID").key(), currency("RecordMoney"), longInt("RecordType"), longInt("CHRecordType"),
             longInt("ResumeVIPType"), currency("ResumeVIPRecord"), currency("VIPRecord"), currency("VIPAddRecord")},
            {}};
}

Table upgradeRules()
{
    return {QStringLiteral("P_VIPUpgrade"),
            {autoNumber(), currency("RecordTotal"), text("VIPType", 50), text("VIPClass", 50), currency("Discount"),
             text("Remark", 50)},
            {}};
}

Table fieldDictionary()
{
    return {QStringLiteral("S_Dit"),
            {autoNumber(), text("FrmName", 50), text("GridName", 50), text("TableName", 50), text("FieldName", 50),
             text("FieldTitle", 50), text("FieldUseTitle", 50), longInt("ShowOrder"), longInt("DataType"),
             yesNo("isSum"), yesNo("isCount"), longInt("IOType")},
            {index({"FieldName", "Aut_ID"})}};
}

// The filter fields of list windows and of reports have one layout.
Table filterFields(QString name)
{
    return {std::move(name),
            {text("RID", 50), longInt("iOrder"), text("FieldName", 100), text("FieldTitle", 100), longInt("DataType"),
             longInt("iWidth"), text("FTabName", 50), text("FKeyField", 50), text("FListField", 50), autoNumber(),
             text("FWhere", 50)},
            {index({"RID", "iOrder"})}};
}

Table settlementKinds()
{
    return {QStringLiteral("S_GathType"), {longInt("GType").key(), text("GTName", 50)}, {}};
}

Table commands()
{
    return {QStringLiteral("S_Model"),
            {autoNumber(), text("M_ID", 50), text("MType", 50), text("MName", 50), text("MTag", 50)},
            {index({"M_ID"})}};
}

Table reports()
{
    return {QStringLiteral("S_Rep"),
            {autoNumber(), text("iTag", 20), text("RID", 50), text("RName", 50), text("FrmName", 50),
             yesNo("isProce"), text("SQL1", 255), text("SQL2", 255), text("sWhere", 255), text("sOrder", 255),
             text("sDate", 50), memo("SQL0"), text("iClass", 50), text("FDField", 50)},
            {index({"RID"}), index({"iTag"}), index({"iClass"})}};
}

Table edition()
{
    return {QStringLiteral("S_Sys"), {autoNumber(), longInt("IIT")}, {}};
}

Table repairList()
{
    return {QStringLiteral("S_UpgradeTable"), {text("TableName", 50).key()}, {}};
}

QList<Table> buildCompanyTables()
{
    return {
        companyRecord(),
        typeDictionary(),
        employees(),
        goods(),
        incomeJournal(),
        operators(),
        commandRights(),
        reportRights(),
        partners(),
        partnerPayments(),
        rooms(),
        cashierShifts(),
        billLines(),
        billLog(),
        // Two workstations can draw the same bill number; the second bill must not be stored
        // under it, or both bills' rows and lines would mix.
        {QStringLiteral("D_XFMaster"), billColumns(100), billIndexes() + QList<Index>{uniqueIndex({"BNo"})}},
        {QStringLiteral("D_XFMasterRoom"), billColumns(50), billIndexes()},
        reservations(),
        saleLines(),
        stockLines(),
        members(),
        redemptions(),
        memberIncome(),
        topUps(),
        pointsVouchers(),
        referralLog(),
        pointsRules(),
        upgradeRules(),
        fieldDictionary(),
        filterFields(QStringLiteral("S_FrmFilter")),
        settlementKinds(),
        commands(),
        reports(),
        filterFields(QStringLiteral("S_RepFilter")),
        edition(),
        repairList(),
        gridSettingsTable(),
        saveLogTable(),
    };
}

} // namespace

Table gridSettingsTable()
{
    QList<Column> columns = {autoNumber("D_ID"),      text("TableName", 100), text("TableTitle", 100),
                             text("FileName", 100),   longInt("DataType"),    yesNo("MoneyBit"),
                             text("FileTitle", 100),  text("UserTitle", 100), longInt("ShowOrder")};
    for (int i = 1; i <= 4; ++i)
        columns << longInt(QStringLiteral("GridWidth%1").arg(i));
    for (int i = 1; i <= 4; ++i)
        columns << yesNo(QStringLiteral("isShow%1").arg(i));
    for (int i = 1; i <= 10; ++i)
        columns << yesNo(QStringLiteral("QueryList%1").arg(i)) << longInt(QStringLiteral("ShowOrder%1").arg(i));
    columns << yesNo("isEdit") << longInt("PanelType") << yesNo("ForeignShow") << text("ForeignTableName", 100)
            << text("prefix", 100) << yesNo("isMoney") << yesNo("isGridMoney") << yesNo("isFooter") << yesNo("isSum")
            << yesNo("isCount") << longInt("itType") << text("NaviOrder", 10) << longInt("iMenuTag")
            << longInt("GridOrder") << longInt("defaultGridOrder") << yesNo("isCursor") << yesNo("isSys")
            << yesNo("ReadOnly");
    return {QStringLiteral("dit_Grid"), columns, {index({"TableName", "ShowOrder"})}};
}

const QList<Table>& companyTables()
{
    static const QList<Table> tables = buildCompanyTables();
    return tables;
}

} // namespace kv::schema
