#include "schema/SeedRows.h"

#include "db/Database.h"
#include "schema/CompanySchema.h"
#include "schema/Ddl.h"
#include "schema/TypeKinds.h"

namespace kv::schema {

namespace {

SeedTable edition()
{
    return {QStringLiteral("S_Sys"), {"Aut_ID", "IIT"}, {{1, DatabaseEdition}}};
}

// The names the business bill list joins on. -1 names an open bill; room rows settled with their
// whole bill also carry -1 but the list leaves them out by itself ("GType>=0").
SeedTable settlementKinds()
{
    return {QStringLiteral("S_GathType"),
            {"GType", "GTName"},
            {{-1, QStringLiteral("未结账")},
             {0, QStringLiteral("现金收款")},
             {1, QStringLiteral("经理签单")},
             {2, QStringLiteral("免单")},
             {3, QStringLiteral("会员挂账")},
             {4, QStringLiteral("联合结款")}}};
}

struct DictionaryList {
    const char* fieldName;
    QStringList titles;
    QList<int> stockDirections;   // IOType per title, for the stock kinds only
};

// In Aut_ID order. Lists follow Aut_ID, and rows 6 and 7 are addressed by number: 7 is the
// customer kind (left out of the supplier lists), 6 the other partner kind.
QList<DictionaryList> dictionaryLists()
{
    return {
        {"Fall", {QStringLiteral("全部")}, {}},
        {"Sex", {QStringLiteral("男"), QStringLiteral("女")}, {}},
        {"Marry", {QStringLiteral("未婚"), QStringLiteral("已婚")}, {}},
        {"VCType", {QStringLiteral("供应商"), QStringLiteral("客户")}, {}},
        {"VIPtype",
         {QStringLiteral("储值卡"), QStringLiteral("计次卡"), QStringLiteral("包年卡"), QStringLiteral("积分卡"),
          QStringLiteral("折扣卡")},
         {}},
        {"VIPStatus", {QStringLiteral("正常使用"), QStringLiteral("停止使用")}, {}},
        {"VIPUpgrade", {QStringLiteral("不升级"), QStringLiteral("自动升级")}, {}},
        {"VIPCardType", {QStringLiteral("身份证"), QStringLiteral("驾驶证"), QStringLiteral("护照")}, {}},
        {"Gtype", {QStringLiteral("商品"), QStringLiteral("酒水饮料"), QStringLiteral("服务项目")}, {}},
        // The first entry is the per-visit kind: it carries no time charge.
        {"JFType", {QStringLiteral("按次消费"), QStringLiteral("按时消费")}, {}},
        {"POSBC", {QStringLiteral("早班"), QStringLiteral("中班"), QStringLiteral("晚班")}, {}},
        // The third entry is the kind a new document line starts with.
        {"Stock", {QStringLiteral("期初入库"), QStringLiteral("采购退货"), QStringLiteral("采购进货")}, {1, -1, 1}},
        {"Store", {QStringLiteral("报损出库"), QStringLiteral("领用出库"), QStringLiteral("销售出库")}, {-1, -1, -1}},
        {"VIPMoney", {QStringLiteral("现金充值"), QStringLiteral("刷卡充值"), QStringLiteral("赠送充值")}, {}},
        {"VIPRecord", {QStringLiteral("积分调整"), QStringLiteral("活动奖励"), QStringLiteral("积分扣减")}, {}},
        // The first entry is the gift, the second the stored-value credit.
        {"VIPDHRecord", {QStringLiteral("积分换赠品"), QStringLiteral("积分换储值")}, {}},
    };
}

SeedTable fieldDictionary()
{
    SeedTable seed{QStringLiteral("S_Dit"), {"Aut_ID", "FieldName", "FieldTitle", "ShowOrder", "IOType"}, {}};
    int id = 0;
    for (const DictionaryList& list : dictionaryLists()) {
        for (qsizetype i = 0; i < list.titles.size(); ++i) {
            const QVariant direction = i < list.stockDirections.size() ? QVariant(list.stockDirections[i]) : QVariant();
            seed.rows << QVariantList{++id, QString::fromLatin1(list.fieldName), list.titles[i], int(i), direction};
        }
    }
    return seed;
}

SeedTable headOffice()
{
    return {QStringLiteral("B_BaseType"),
            {"BType", "TID", "TName"},
            {{typeKindCaption(TypeKind::Branch), QString::fromUtf16(HeadOfficeCode), QString::fromUtf16(HeadOfficeName)}}};
}

struct Command {
    int tag;
    const char16_t* group;
    const char16_t* name;
};

// The commands of the main window that carry a right, by menu; member sale has no menu entry.
constexpr Command kCommands[] = {
    {1001, u"系统管理", u"更换操作员"}, {1002, u"系统管理", u"修改密码"},   {1003, u"系统管理", u"系统参数"},
    {1004, u"系统管理", u"操作员管理"}, {2006, u"系统管理", u"升级设置"},   {2001, u"营业基础", u"资料分类"},
    {2008, u"营业基础", u"手牌(房号)"}, {2002, u"营业基础", u"消费项目"},   {2004, u"营业基础", u"员工资料"},
    {3009, u"营业消费", u"消费安排"},   {3010, u"营业消费", u"消费预订"},   {3008, u"营业消费", u"当班交班"},
    {1005, u"营业消费", u"营业开始"},   {3011, u"营业消费", u"营业单据"},   {3012, u"营业消费", u"技师管理"},
    {2005, u"会员管理", u"会员登记"},   {3002, u"会员管理", u"会员消费"},   {3003, u"会员管理", u"积分兑换"},
    {3004, u"会员管理", u"加减积分"},   {3005, u"会员管理", u"会员充值"},   {3007, u"会员管理", u"批量充值"},
    {3006, u"会员管理", u"提醒备注"},   {2007, u"会员管理", u"会员结算"},   {2003, u"商品管理", u"供货商"},
    {2009, u"商品管理", u"进货管理"},   {2010, u"商品管理", u"库存管理"},   {2012, u"商品管理", u"商品库存量"},
    {2011, u"财务管理", u"供货付款帐"}, {2013, u"财务管理", u"收入支出登记"}, {2014, u"财务管理", u"会员挂账收款"},
    {9001, u"附加功能", u"空中充值登记"},
    // Not a menu command: the right to design reports, run the SQL console and import report files.
    {1006, u"系统管理", u"报表设计"},
};

SeedTable commands()
{
    SeedTable seed{QStringLiteral("S_Model"), {"M_ID", "MType", "MName", "MTag"}, {}};
    for (const Command& command : kCommands) {
        const QString tag = QString::number(command.tag);
        seed.rows << QVariantList{tag, QString::fromUtf16(command.group), QString::fromUtf16(command.name), tag};
    }
    return seed;
}

// A starting set of reports for the report bar; reports are data and sites add their own. Each
// names its branch column, so an operator of a branch sees that branch's rows only.
SeedTable reports()
{
    return {QStringLiteral("S_Rep"),
            {"iTag", "RID", "RName", "FrmName", "iClass", "SQL0", "sWhere", "sDate", "sOrder", "FDField"},
            {{"101", "YY001", QStringLiteral("营业单据明细"), "RepYY001", QStringLiteral("营业报表"),
              "select BNo,R_ID,XFBeginDate,GathDate,XFTotal,YHTotal,Total,GTotal,GathUser,EFD from D_XFMaster",
              "isFinish=true", "GathDate", "order by GathDate", "EFD"},
             {"102", "YY002", QStringLiteral("消费项目统计"), "RepYY002", QStringLiteral("营业报表"),
              "select D.G_ID,D.G_Name,sum(D.Amount) as SumAmount,sum(D.Total) as SumTotal "
              "from D_XFDetail D inner join D_XFMaster M on D.XFAut_ID=M.Aut_ID",
              "M.isFinish=true", "M.GathDate", "group by D.G_ID,D.G_Name order by D.G_ID", "M.EFD"},
             {"103", "YY003", QStringLiteral("每日营业额"), "RepYY003", QStringLiteral("营业报表"),
              "select Format(GathDate,'yyyy-mm-dd') as GathDay,count(*) as BillCount,sum(XFTotal) as XFSum,"
              "sum(YHTotal) as YHSum,sum(GTotal) as GSum from D_XFMaster",
              "isFinish=true", "GathDate",
              "group by Format(GathDate,'yyyy-mm-dd') order by Format(GathDate,'yyyy-mm-dd')", "EFD"},
             {"104", "YY004", QStringLiteral("结账方式汇总"), "RepYY004", QStringLiteral("营业报表"),
              "select G.GTName,count(*) as BillCount,sum(M.GTotal) as GSum "
              "from D_XFMaster M inner join S_GathType G on M.GType=G.GType",
              "M.isFinish=true", "M.GathDate", "group by G.GType,G.GTName order by G.GType", "M.EFD"},
             {"105", "YY005", QStringLiteral("房台营业统计"), "RepYY005", QStringLiteral("营业报表"),
              "select M.R_ID,M.RType,count(*) as BillCount,sum(M.XFTotal) as XFSum,sum(M.GTotal) as GSum "
              "from D_XFMaster M",
              "M.isFinish=true", "M.GathDate", "group by M.R_ID,M.RType order by M.R_ID", "M.EFD"},
             {"106", "YY006", QStringLiteral("技师业绩统计"), "RepYY006", QStringLiteral("营业报表"),
              "select D.EID,D.EName,count(*) as ServiceCount,sum(D.TotalTime) as SumMinutes,sum(D.Total) as SumTotal "
              "from D_XFDetail D inner join D_XFMaster M on D.XFAut_ID=M.Aut_ID",
              "M.isFinish=true and D.EID<>''", "M.GathDate", "group by D.EID,D.EName order by D.EID", "M.EFD"},
             // A crosstab: a column per branch, as many as the takings name.
             {"107", "YY007", QStringLiteral("分店营业额"), "RepYY007", QStringLiteral("营业报表"),
              "transform sum(GTotal) select Format(GathDate,'yyyy-mm-dd') as 营业日期,sum(GTotal) as 合计 from D_XFMaster",
              "isFinish=true", "GathDate",
              "group by Format(GathDate,'yyyy-mm-dd') order by Format(GathDate,'yyyy-mm-dd') pivot EFD", "EFD"},
             {"201", "HY001", QStringLiteral("会员充值明细"), "RepHY001", QStringLiteral("会员报表"),
              "select PYID,P_Date,P_VIP,P_Money,SJMoney,TotalMoney,PRemark,Operator,EFD from P_VIPMoney", "",
              "P_Date", "order by P_Date", "EFD"},
             {"202", "HY002", QStringLiteral("会员余额"), "RepHY002", QStringLiteral("会员报表"),
              "select P_VIP,VIPName,VIPType,VIPClass,VIPMoney,VIPNoRecord,EndDate,EFD from P_VIP", "", "",
              "order by P_VIP", "EFD"},
             {"203", "HY003", QStringLiteral("会员消费统计"), "RepHY003", QStringLiteral("会员报表"),
              "select M.P_VIP,M.CName,count(*) as BillCount,sum(M.GTotal) as GSum from D_XFMaster M",
              "M.isFinish=true and M.P_VIP<>''", "M.GathDate", "group by M.P_VIP,M.CName order by M.P_VIP",
              "M.EFD"}}};
}

// The filter panels of the reports above.
SeedTable reportFilters()
{
    SeedTable seed{QStringLiteral("S_RepFilter"),
                   {"RID", "iOrder", "FieldName", "FieldTitle", "DataType", "iWidth", "FTabName", "FKeyField",
                    "FListField", "FWhere"},
                   {}};
    const auto add = [&](const char* rid, int order, const char* field, const QString& title, int kind,
                         const char* table = "", const char* key = "", const char* list = "", const char* where = "") {
        seed.rows << QVariantList{rid, order, field, title, kind, 120, table, key, list, where};
    };
    add("YY001", 1, "BNo", QStringLiteral("单号"), 1);
    add("YY001", 2, "R_ID", QStringLiteral("房台"), 5, "B_XFRoom", "R_ID", "R_ID");
    add("YY001", 3, "GType", QStringLiteral("结账方式"), 4, "S_GathType", "GType", "GTName", "GType>=0");
    add("YY001", 4, "GathUser", QStringLiteral("收银员"), 1);
    add("YY002", 1, "D.G_Name", QStringLiteral("项目名称"), 1);
    add("YY002", 2, "D.GType", QStringLiteral("项目类别"), 5, "B_Goods", "GType", "GType");
    add("YY003", 1, "GathUser", QStringLiteral("收银员"), 1);
    add("YY007", 1, "GathUser", QStringLiteral("收银员"), 1);
    add("YY005", 1, "M.RType", QStringLiteral("房台类型"), 5, "B_XFRoom", "RType", "RType");
    add("YY006", 1, "D.EName", QStringLiteral("技师"), 5, "B_Emp", "EName", "EName", "isJS=true");
    add("HY001", 1, "P_VIP", QStringLiteral("会员卡号"), 1);
    add("HY002", 1, "VIPName", QStringLiteral("姓名"), 1);
    add("HY002", 2, "VIPType", QStringLiteral("卡类型"), 5, "P_VIP", "VIPType", "VIPType");
    add("HY003", 1, "M.CName", QStringLiteral("姓名"), 1);
    return seed;
}

struct ReportColumn {
    const char* field;
    const char16_t* title;
    int width;
    bool numeric;
    bool sum;
    bool count;
};

struct ReportColumns {
    const char* frmName;
    QList<ReportColumn> columns;
};

// The server's master column settings of the reports above, copied to a workstation the first
// time it opens one: Chinese titles, widths, sums of the amounts and a count under the first column.
QList<ReportColumns> reportColumnSets()
{
    return {
        {"RepYY001",
         {{"BNo", u"单号", 120, false, false, true},     {"R_ID", u"房台", 60, false, false, false},
          {"XFBeginDate", u"开单时间", 140, false, false, false}, {"GathDate", u"结账时间", 140, false, false, false},
          {"XFTotal", u"消费金额", 90, true, true, false}, {"YHTotal", u"优惠金额", 80, true, true, false},
          {"Total", u"应收金额", 90, true, true, false},   {"GTotal", u"实收金额", 90, true, true, false},
          {"GathUser", u"收银员", 80, false, false, false}, {"EFD", u"分店", 80, false, false, false}}},
        {"RepYY002",
         {{"G_ID", u"项目编号", 80, false, false, true},      {"G_Name", u"项目名称", 150, false, false, false},
          {"SumAmount", u"数量", 70, true, true, false},       {"SumTotal", u"金额", 100, true, true, false}}},
        {"RepYY003",
         {{"GathDay", u"营业日期", 110, false, false, true},   {"BillCount", u"单数", 60, true, true, false},
          {"XFSum", u"消费金额", 100, true, true, false},      {"YHSum", u"优惠金额", 90, true, true, false},
          {"GSum", u"实收金额", 100, true, true, false}}},
        // The branches' columns of the crosstab come from the data (see the report viewer).
        {"RepYY007",
         {{"营业日期", u"营业日期", 110, false, false, true}, {"合计", u"合计", 100, true, true, false}}},
        {"RepYY004",
         {{"GTName", u"结账方式", 110, false, false, true},    {"BillCount", u"单数", 60, true, true, false},
          {"GSum", u"实收金额", 100, true, true, false}}},
        {"RepYY005",
         {{"R_ID", u"房台", 70, false, false, true},          {"RType", u"房台类型", 80, false, false, false},
          {"BillCount", u"单数", 60, true, true, false},       {"XFSum", u"消费金额", 100, true, true, false},
          {"GSum", u"实收金额", 100, true, true, false}}},
        {"RepYY006",
         {{"EID", u"技师编号", 80, false, false, true},       {"EName", u"技师", 90, false, false, false},
          {"ServiceCount", u"服务次数", 70, true, true, false}, {"SumMinutes", u"服务分钟", 80, true, true, false},
          {"SumTotal", u"服务金额", 100, true, true, false}}},
        {"RepHY001",
         {{"PYID", u"单号", 110, false, false, true},         {"P_Date", u"充值时间", 140, false, false, false},
          {"P_VIP", u"会员卡号", 90, false, false, false},     {"P_Money", u"充值金额", 90, true, true, false},
          {"SJMoney", u"实收金额", 90, true, true, false},     {"TotalMoney", u"充后余额", 90, true, false, false},
          {"PRemark", u"备注", 140, false, false, false},      {"Operator", u"操作员", 80, false, false, false},
          {"EFD", u"分店", 80, false, false, false}}},
        {"RepHY002",
         {{"P_VIP", u"会员卡号", 90, false, false, true},     {"VIPName", u"姓名", 80, false, false, false},
          {"VIPType", u"卡类型", 80, false, false, false},     {"VIPClass", u"会员等级", 80, false, false, false},
          {"VIPMoney", u"余额", 90, true, true, false},        {"VIPNoRecord", u"可用积分", 80, true, true, false},
          {"EndDate", u"有效期", 100, false, false, false},     {"EFD", u"分店", 80, false, false, false}}},
        {"RepHY003",
         {{"P_VIP", u"会员卡号", 90, false, false, true},     {"CName", u"姓名", 80, false, false, false},
          {"BillCount", u"单数", 60, true, true, false},       {"GSum", u"消费金额", 100, true, true, false}}},
    };
}

SeedTable reportColumns()
{
    SeedTable seed{QStringLiteral("dit_Grid"),
                   {"TableName", "FileName", "FileTitle", "ShowOrder", "GridWidth1", "DataType", "isShow1", "isEdit",
                    "isCursor", "isFooter", "isSum", "isCount"},
                   {}};
    for (const ReportColumns& set : reportColumnSets()) {
        for (int i = 0; i < set.columns.size(); ++i) {
            const ReportColumn& column = set.columns[i];
            seed.rows << QVariantList{set.frmName, column.field, QString::fromUtf16(column.title), i, column.width,
                                      column.numeric ? 2 : 1, true, true, true, column.sum || column.count,
                                      column.sum, column.count};
        }
    }
    return seed;
}

// The single row the points rules window edits: one point per unit of money, by amount.
SeedTable pointsRules()
{
    return {QStringLiteral("P_VIPRule"),
            {"Aut_ID", "RecordMoney", "RecordType", "CHRecordType", "ResumeVIPType", "ResumeVIPRecord", "VIPRecord",
             "VIPAddRecord"},
            {{1, 1, 0, 0, 0, 0, 0, 0}}};
}

// The single company row that the options window and the branch registration fill in.
SeedTable companyRecord()
{
    return {QStringLiteral("B_AccountInf"), {"Aut_ID"}, {{1}}};
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(u',');
}

} // namespace

void insertSeedRows(db::Database& database, const SeedTable& seed)
{
    QStringList columns;
    for (const QString& column : seed.columns)
        columns << quotedName(column);
    db::Statement insert = database.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(quotedName(seed.table), columns.join(u','),
                                                     placeholders(seed.columns.size())));
    for (const QVariantList& row : seed.rows) {
        insert.bindAll(row);
        insert.execute();
        insert.reset();
    }
}

QList<SeedTable> companySeedRows()
{
    return {edition(),     settlementKinds(), fieldDictionary(), headOffice(),
            commands(),    reports(),         reportFilters(),   reportColumns(),
            pointsRules(), companyRecord(),   repairListRows(companyTables())};
}

SeedTable repairListRows(const QList<Table>& tables)
{
    SeedTable seed{QStringLiteral("S_UpgradeTable"), {"TableName"}, {}};
    for (const Table& table : tables)
        if (table.name.compare(seed.table, Qt::CaseInsensitive) != 0)
            seed.rows << QVariantList{table.name};
    return seed;
}

} // namespace kv::schema
