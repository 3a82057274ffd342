#include "schema/LocalDatabases.h"

#include "db/Database.h"
#include "schema/CompanySchema.h"
#include "schema/DatabaseFile.h"
#include "schema/Ddl.h"
#include "schema/SeedRows.h"
#include "schema/TransferSchema.h"
#include "settings/Home.h"

#include <QDateTime>
#include <QFileInfo>

namespace kv::schema {

namespace {

Table billNumberRules()
{
    // One row per document kind, found by its key.
    return {QStringLiteral("Dit_BillID"),
            {text("TableName", 50).key(), text("TableTitle", 50), text("Prex", 50), longInt("LastID"),
             longInt("iLen"), yesNo("is_Year"), yesNo("is_Date"), yesNo("is_Client"), yesNo("is_Prex"),
             yesNo("is_Month")},
            {}};
}

Table localCompanyRecord()
{
    // F_ID holds this branch's code, a branch name of the type dictionary.
    return {QStringLiteral("B_AccountInf"),
            {autoNumber(), text("CompanyName", 50), text("CompanyTel", 50), text("CompanyFax", 50),
             text("CompanyAddr", 50), text("F_ID", 50)},
            {}};
}

Table surnames()
{
    return {QStringLiteral("B_XSName"), {text("X", 10), text("PY", 10), dateTime("uTime")}, {index({"PY"})}};
}

Table branding()
{
    return {QStringLiteral("DBOEM"),
            {text("Title", 50), text("Version", 50), text("Http", 255), memo("About"), binary("AboutImg")},
            {}};
}

Table accountSetRepairList()
{
    return {QStringLiteral("UpGradeTable"), {text("Name", 50), longInt("ordernum")}, {}};
}

// The columns a contact has on the send list and on the do-not-send list; numbers are looked up
// by CTel (letter case ignored, as text columns are).
QList<Column> contactColumns()
{
    return {autoNumber(),        text("CID", 50),  text("CName", 50), text("CSex", 10),
            text("CType", 50),   text("CTel", 30), text("Remark", 255)};
}

Table sendList()
{
    QList<Column> columns = contactColumns();
    columns << yesNo("isSel");
    return {QStringLiteral("MClient"), columns, {index({"CTel"})}};
}

Table doNotSendList()
{
    return {QStringLiteral("MNClient"), contactColumns(), {index({"CTel"})}};
}

Table sendLog()
{
    return {QStringLiteral("MSendLog"),
            {autoNumber(), text("STel", 30), memo("SContent"), dateTime("STime"), text("SStatus", 80)},
            {index({"STime"})}};
}

struct NumberRule {
    const char* key;
    const char16_t* title;
    const char* prefix;
};

// Distinct prefixes keep the numbers of one kind from ever equalling those of another (a bill
// opened on a reserved room takes the reservation's number).
constexpr NumberRule kNumberRules[] = {
    {"XFMaster", u"消费单", "XF"},     {"XFOrder", u"预订单", "YD"},     {"Stock", u"进货单/充值单", "JH"},
    {"Store", u"出库单", "CK"},        {"Sale", u"会员消费单", "XS"},    {"Record", u"积分加减单", "JF"},
    {"VIPDH", u"积分兑换单", "DH"},    {"VCInCome", u"供货付款单", "FK"}, {"InCome", u"收入支出单", "SZ"},
    {"VIPInCome", u"会员挂账收款单", "GZ"},
};

SeedTable numberRuleRows()
{
    SeedTable seed{QStringLiteral("Dit_BillID"),
                   {"TableName", "TableTitle", "Prex", "LastID", "iLen", "is_Year", "is_Date", "is_Prex"},
                   {}};
    for (const DocumentKind& kind : documentKinds())
        seed.rows << QVariantList{kind.key, kind.title, kind.prefix, 0, 4, 1, 1, 1};
    return seed;
}

// The surname picker shows 54 names (9 by 6), the most recently used first; the seed puts the
// commonest first.
SeedTable surnameRows()
{
    static const char16_t* const names[][2] = {
        {u"王", u"w"}, {u"李", u"l"}, {u"张", u"z"},   {u"刘", u"l"}, {u"陈", u"c"}, {u"杨", u"y"},
        {u"黄", u"h"}, {u"赵", u"z"}, {u"吴", u"w"},   {u"周", u"z"}, {u"徐", u"x"}, {u"孙", u"s"},
        {u"马", u"m"}, {u"朱", u"z"}, {u"胡", u"h"},   {u"郭", u"g"}, {u"何", u"h"}, {u"高", u"g"},
        {u"林", u"l"}, {u"罗", u"l"}, {u"郑", u"z"},   {u"梁", u"l"}, {u"谢", u"x"}, {u"宋", u"s"},
        {u"唐", u"t"}, {u"许", u"x"}, {u"韩", u"h"},   {u"冯", u"f"}, {u"邓", u"d"}, {u"曹", u"c"},
        {u"彭", u"p"}, {u"曾", u"z"}, {u"肖", u"x"},   {u"田", u"t"}, {u"董", u"d"}, {u"袁", u"y"},
        {u"潘", u"p"}, {u"于", u"y"}, {u"蒋", u"j"},   {u"蔡", u"c"}, {u"余", u"y"}, {u"杜", u"d"},
        {u"叶", u"y"}, {u"程", u"c"}, {u"苏", u"s"},   {u"魏", u"w"}, {u"吕", u"l"}, {u"丁", u"d"},
        {u"任", u"r"}, {u"沈", u"s"}, {u"姚", u"y"},   {u"卢", u"l"}, {u"欧阳", u"oy"}, {u"司马", u"sm"},
    };
    const QDateTime start(QDate(2000, 1, 1), QTime(0, 0));
    SeedTable seed{QStringLiteral("B_XSName"), {"X", "PY", "uTime"}, {}};
    const int count = int(std::size(names));
    for (int i = 0; i < count; ++i)
        seed.rows << QVariantList{QString::fromUtf16(names[i][0]), QString::fromUtf16(names[i][1]),
                                  start.addSecs(count - i)};
    return seed;
}

SeedTable brandingRows()
{
    return {QStringLiteral("DBOEM"),
            {"Title", "Version", "Http", "About"},
            {{QStringLiteral("KV 服务场所管理系统"), QStringLiteral("1.0"), QString(),
              QStringLiteral("KV 服务场所管理系统：房间、消费、结账、会员、库存与报表。")}}};
}

// One row, edited in the options window; an empty F_ID means the first branch.
SeedTable localCompanyRows()
{
    return {QStringLiteral("B_AccountInf"), {"Aut_ID", "F_ID"}, {{1, QString()}}};
}

bool ensureDatabase(const QString& path, const QList<Table>& tables, const QList<SeedTable>& seeds,
                    bool rollbackJournal = false)
{
    if (QFileInfo::exists(path))
        return false;
    try {
        createDatabaseFile(path, [&](db::Database& database) {
            createSchema(database, tables);
            for (const SeedTable& seed : seeds)
                insertSeedRows(database, seed);
        }, rollbackJournal);
    } catch (const CreateError&) {
        // Another program created it meanwhile: that one is used.
        if (QFileInfo::exists(path))
            return false;
        throw;
    }
    return true;
}

} // namespace

const QList<DocumentKind>& documentKinds()
{
    static const QList<DocumentKind> kinds = [] {
        QList<DocumentKind> list;
        for (const NumberRule& rule : kNumberRules)
            list.append({QString::fromLatin1(rule.key), QString::fromUtf16(rule.title), QString::fromLatin1(rule.prefix)});
        return list;
    }();
    return kinds;
}

const QList<Table>& gridSettingsDatabaseTables()
{
    static const QList<Table> tables = {gridSettingsTable(), billNumberRules(), localCompanyRecord(), surnames()};
    return tables;
}

const QList<Table>& brandingDatabaseTables()
{
    static const QList<Table> tables = {branding(), accountSetRepairList()};
    return tables;
}

const QList<Table>& mobileDatabaseTables()
{
    static const QList<Table> tables = {sendList(), doNotSendList(), sendLog()};
    return tables;
}

bool ensureGridSettingsDatabase(const QString& path)
{
    return ensureDatabase(path, gridSettingsDatabaseTables(), {numberRuleRows(), localCompanyRows(), surnameRows()});
}

bool ensureBrandingDatabase(const QString& path)
{
    return ensureDatabase(path, brandingDatabaseTables(), {brandingRows()});
}

bool ensureMobileDatabase(const QString& path)
{
    return ensureDatabase(path, mobileDatabaseTables(), {});
}

QStringList ensureLocalDatabases()
{
    QStringList created;
    const QString gridSettings = QString::fromUtf16(GridSettingsDatabaseName);
    if (ensureGridSettingsDatabase(Home::pathForWriting(gridSettings)))
        created << gridSettings;
    const QString branding = QString::fromUtf16(BrandingDatabaseName);
    if (ensureBrandingDatabase(Home::pathForWriting(branding)))
        created << branding;
    return created;
}

// ---- the branch transfer's files ----

namespace {

SeedTable transferScheduleRows()
{
    return {QStringLiteral("sysinf"),
            {"Aut_ID", "VIP", "MVIP", "BaseNum", "VIPNum", "StockNum", "PSNum", "SaleNum", "StroeNum"},
            {{1, 0, 0, 3, 3, 3, 3, 3, 3}}};
}

} // namespace

bool ensureBranchDatabase(const QString& path)
{
    return ensureDatabase(path, branchTables(), {}, true);
}

bool ensureTransferSettingsDatabase(const QString& path)
{
    if (ensureDatabase(path, transferSettingsTables(), {transferScheduleRows()}, true))
        return true;
    // A file made before a table was added gets it.
    db::Database database = openTransferDatabase(path);
    for (const Table& table : transferSettingsTables()) {
        if (!database.catalog().table(table.name))
            createSchema(database, {table});
    }
    return false;
}

bool ensurePictureIndex(const QString& path)
{
    return ensureDatabase(path, pictureIndexTables(), {});
}

db::Database openTransferDatabase(const QString& path)
{
    return db::Database::open(path, db::OpenMode::ReadWrite, 10000, db::Journal::Rollback);
}

QStringList ensureTransferDatabases()
{
    QStringList created;
    const std::pair<const char16_t*, bool (*)(const QString&)> files[] = {
        {BranchDatabaseName, ensureBranchDatabase},
        {TransferSettingsDatabaseName, ensureTransferSettingsDatabase},
        {PictureIndexName, ensurePictureIndex},
    };
    for (const auto& [name, ensure] : files) {
        const QString text = QString::fromUtf16(name);
        if (ensure(Home::pathForWriting(text)))
            created << text;
    }
    return created;
}

} // namespace kv::schema
