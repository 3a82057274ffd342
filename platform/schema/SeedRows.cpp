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

// A starting set of reports for the report bar; reports are data and sites add their own.
SeedTable reports()
{
    return {QStringLiteral("S_Rep"),
            {"iTag", "RID", "RName", "FrmName", "iClass", "SQL0", "sWhere", "sDate", "sOrder"},
            {{"101", "YY001", QStringLiteral("营业单据明细"), "RepYY001", QStringLiteral("营业报表"),
              "select BNo,R_ID,OpenDate,GathDate,XFTotal,YHTotal,Total,GTotal,GathUser,EFD from D_XFMaster",
              "isFinish=true", "GathDate", "order by GathDate"},
             {"102", "YY002", QStringLiteral("消费项目统计"), "RepYY002", QStringLiteral("营业报表"),
              "select D.G_ID,D.G_Name,sum(D.Amount) as SumAmount,sum(D.Total) as SumTotal "
              "from D_XFDetail D inner join D_XFMaster M on D.XFAut_ID=M.Aut_ID",
              "M.isFinish=true", "M.GathDate", "group by D.G_ID,D.G_Name order by D.G_ID"},
             {"201", "HY001", QStringLiteral("会员充值明细"), "RepHY001", QStringLiteral("会员报表"),
              "select PYID,P_Date,P_VIP,P_Money,SJMoney,TotalMoney,PRemark,Operator,EFD from P_VIPMoney", "",
              "P_Date", "order by P_Date"},
             {"202", "HY002", QStringLiteral("会员余额"), "RepHY002", QStringLiteral("会员报表"),
              "select P_VIP,VIPName,VIPType,VIPClass,VIPMoney,VIPNoRecord,EndDate,EFD from P_VIP", "", "",
              "order by P_VIP"}}};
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
    return {edition(),  settlementKinds(), fieldDictionary(), headOffice(),   commands(),
            reports(),  pointsRules(),     companyRecord(),   repairListRows(companyTables())};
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
