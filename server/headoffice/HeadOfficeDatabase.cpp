#include "headoffice/HeadOfficeDatabase.h"

#include "headoffice/HeadOfficeRoles.h"

#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "schema/PgDdl.h"
#include "schema/TransferSchema.h"
#include "text/Money.h"

#include <QDateTime>

namespace kv::headoffice {

namespace {

struct DemoGoods {
    const char* code;
    const char16_t* name;
    const char16_t* unit;
    const char* price;
};

constexpr DemoGoods kDemoGoods[] = {
    {"HO001", u"矿泉水", u"瓶", "3"},
    {"HO002", u"可乐", u"罐", "5"},
    {"HO003", u"绿茶", u"瓶", "6"},
    {"HO004", u"毛巾", u"条", "12"},
};

void insertRow(pg::Connection& connection, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList placeholders;
    for (int i = 1; i <= columns.size(); ++i)
        placeholders << QStringLiteral("$%1").arg(i);
    connection.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
                       values);
}

void dropQuietly(const pg::ConnectionValues& server, const QString& name)
{
    try {
        pg::Connection maintenance = pg::Connection::open(server.withDatabase(QStringLiteral("postgres")));
        maintenance.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(pg::quoteIdentifier(name)));
    } catch (const pg::PgError&) {
        // The error that made the creation fail is the one reported.
    }
}

} // namespace

bool headOfficeDatabaseReady(const pg::ConnectionValues& values, QString* why)
{
    try {
        pg::Connection database = pg::Connection::open(values);
        database.query(QStringLiteral("SELECT 1 FROM l_fd LIMIT 1"));
        if (const QString problem = leastPrivilegeProblem(database); !problem.isEmpty()) {
            if (why)
                *why = problem;
            return false;
        }
        return true;
    } catch (const pg::PgError& error) {
        if (why)
            *why = QStringLiteral("the head office's database (%1) is not ready: %2").arg(pg::describe(values), error.message());
        return false;
    }
}

QStringList headOfficeSchemaStatements()
{
    return schema::pgSchemaStatements(schema::headOfficeTables());
}

namespace {

const QString OtherBranch = QStringLiteral("二分店");

QVariant money(const char* amount)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(amount)));
}

// An approved bill of every demo goods item: a delivery (1) to the branch, or a transfer (3)
// between two branches.
void insertDemoBill(pg::Connection& connection, const QString& number, int billType, const QString& from,
                    const QString& to, const QString& remark, const QDateTime& now)
{
    Money billTotal;
    int line = 0;
    for (const DemoGoods& goods : kDemoGoods) {
        const Money price = *Money::parse(QString::fromLatin1(goods.price));
        const Money amount = Money::fromWhole(billType == 1 ? 12 * ++line : ++line);
        const Money total = price * amount;
        billTotal += total;
        insertRow(connection, QStringLiteral("L_SaleOutDetail"),
                  {"O_ID", "G_ID", "G_Name", "G_Unit", "Price", "O_Price", "O_Amount", "S1", "Total", "D_Num", "CreateDate"},
                  {number, QString::fromLatin1(goods.code), QString::fromUtf16(goods.name), QString::fromUtf16(goods.unit),
                   QVariant::fromValue(price), QVariant::fromValue(price), QVariant::fromValue(amount),
                   QVariant::fromValue(amount), QVariant::fromValue(total), QVariant::fromValue(Money::fromWhole(1)), now});
    }
    insertRow(connection, QStringLiteral("L_SaleOut"),
              {"O_ID", "L_ID", "IL_ID", "O_Date", "BillType", "Way", "Invoice", "Operator", "D_Num", "Total", "Remark",
               "is_ShenHe", "is_Check2", "isDown", "isUP", "isDown1"},
              {number, from, to, now, billType, QStringLiteral("付讫"), QStringLiteral("收据"), QStringLiteral("总部"),
               QVariant::fromValue(Money::fromWhole(1)), QVariant::fromValue(billTotal), remark, true, false, false, false,
               false});
}

// What the other steps find: points rules, the retail lines of another branch and of the head
// office with gifts and points adjustments, stored-value rules, offers and movements, members,
// every branch's stock and the goods' pictures.
void insertDemoMemberRows(pg::Connection& connection, const QDateTime& now)
{
    insertRow(connection, QStringLiteral("P_BuyTotalDiscountRule"), {"Total", "RecordType", "CXNo"},
              {money("100"), QStringLiteral("满额积分"), false});
    insertRow(connection, QStringLiteral("P_GoodsType"), {"TypeID", "Name", "Total", "Record"},
              {QStringLiteral("饮料"), QStringLiteral("饮料"), money("10"), money("1")});
    insertRow(connection, QStringLiteral("P_RecordDiscount"), {"Record", "disCount"}, {money("1000"), money("0.9")});
    for (const DemoGoods& goods : kDemoGoods) {
        insertRow(connection, QStringLiteral("P_Goods"), {"G_ID", "Record", "G_Unit", "G_Name"},
                  {QString::fromLatin1(goods.code), money("1"), QString::fromUtf16(goods.unit), QString::fromUtf16(goods.name)});
    }
    const QList<std::pair<const char*, const char16_t*>> members = {{"V0001", u"张三"}, {"V0002", u"李四"}};
    for (const auto& [number, name] : members) {
        insertRow(connection, QStringLiteral("P_VIP"), {"VIP", "V_Name", "VType", "UseState", "BeginDate"},
                  {QString::fromLatin1(number), QString::fromUtf16(name), QStringLiteral("储值卡"), QStringLiteral("正常使用"), now});
    }
    const QString sale = QStringLiteral("LS%1").arg(now.toString(QStringLiteral("yyyyMMdd")));
    for (const DemoGoods& goods : kDemoGoods) {
        insertRow(connection, QStringLiteral("L_PBillFlow"), {"L_ID", "P_ID", "P_Date", "VIPID", "G_ID", "G_Name", "Price", "P_Amount", "Total"},
                  {OtherBranch, sale + QStringLiteral("01"), now, QStringLiteral("V0002"), QString::fromLatin1(goods.code),
                   QString::fromUtf16(goods.name), money(goods.price), money("1"), money(goods.price)});
    }
    insertRow(connection, QStringLiteral("P_BillFlow"), {"F_ID", "P_ID", "P_Date", "VIPID", "G_ID", "Price", "P_Amount", "Total"},
              {QStringLiteral("总部"), sale + QStringLiteral("02"), now, QStringLiteral("V0001"), QString::fromLatin1(kDemoGoods[0].code),
               money(kDemoGoods[0].price), money("2"), money("6")});
    const QDateTime earlier = now.addSecs(-3600);
    insertRow(connection, QStringLiteral("P_VIPGoodsList"), {"VIP", "F_ID", "VDate", "Record", "G_ID", "G_Name", "Amount"},
              {QStringLiteral("V0002"), OtherBranch, earlier, money("100"), QString::fromLatin1(kDemoGoods[3].code),
               QString::fromUtf16(kDemoGoods[3].name), money("1")});
    insertRow(connection, QStringLiteral("P_VIPAddRecord"), {"P_VIP", "F_ID", "UDate", "AddRecord", "Operator", "updateDate"},
              {QStringLiteral("V0002"), OtherBranch, earlier, money("50"), QStringLiteral("王经理"), earlier});
    insertRow(connection, QStringLiteral("P_VIPSet"), {"RecordMoney", "RecodeSum", "UseState", "CarType", "isFDSelf", "isPrint"},
              {money("100"), money("1"), QStringLiteral("各店通用"), QStringLiteral("储值卡"), false, true});
    insertRow(connection, QStringLiteral("P_VIPMoneyCL"), {"CLName", "CMoney", "SMoney", "Remark"},
              {QStringLiteral("充100送10"), money("100"), money("10"), QStringLiteral("演示优惠")});
    insertRow(connection, QStringLiteral("P_VIPMoneyCL"), {"CLName", "CMoney", "SMoney", "Remark"},
              {QStringLiteral("充500送80"), money("500"), money("80"), QStringLiteral("演示优惠")});
    insertRow(connection, QStringLiteral("P_VIPMoney"), {"VIP", "F_Name", "F_ID", "CZTT", "CMoney", "MDate", "XFID", "Operator"},
              {QStringLiteral("V0002"), OtherBranch, OtherBranch, QStringLiteral("充值"), money("200"), earlier,
               QStringLiteral("CZ0001"), QStringLiteral("王经理")});
}

void insertDemoStockAndPictures(pg::Connection& connection, const QString& branch)
{
    int row = 0;
    for (const QString& holder : {branch, OtherBranch}) {
        for (const DemoGoods& goods : kDemoGoods) {
            const int sizes[] = {3 + row % 4, 5 + row % 3, 2 + row % 5};
            insertRow(connection, QStringLiteral("L_StoreGoodsSum"),
                      {"L_ID", "StoreID", "G_ID", "G_UnitRate", "G_Name", "G_Unit", "CColor", "S1", "S2", "S3", "S_Sum",
                       "TypeID", "G_BarCode", "Price"},
                      {holder, QStringLiteral("主仓"), QString::fromLatin1(goods.code), QStringLiteral("HH-%1").arg(++row),
                       QString::fromUtf16(goods.name), QString::fromUtf16(goods.unit), row % 2 ? QStringLiteral("白") : QString(),
                       sizes[0], sizes[1], sizes[2], sizes[0] + sizes[1] + sizes[2], QStringLiteral("饮料"),
                       QStringLiteral("69%1").arg(1000000 + row), money(goods.price)});
        }
    }
    const char* const pictures[][2] = {
        {"HO001.png", "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGPQqDiBFTEMLQkAAtVaAcSRe60AAAAASUVORK5CYII="},
        {"HO002.png", "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4YaOBFTEMLQkAdntLARs7+acAAAAASUVORK5CYII="},
    };
    for (const auto& [name, png] : pictures) {
        insertRow(connection, QStringLiteral("imgList"), {"fileName", "imgFile", "fTime"},
                  {QString::fromLatin1(name), QByteArray::fromBase64(png), 1});
    }
    for (const DemoGoods& goods : kDemoGoods) {
        insertRow(connection, QStringLiteral("B_GoodsCodeBar"), {"G_ID", "G_BarCode"},
                  {QString::fromLatin1(goods.code), QStringLiteral("690%1").arg(QString::fromLatin1(goods.code).mid(2))});
    }
}

} // namespace

DemoBranch insertHeadOfficeDemoRows(pg::Connection& connection, const QString& password)
{
    const DemoBranch branch{QStringLiteral("FD01"), QStringLiteral("一分店"), password};
    const QDateTime now = QDateTime::currentDateTime();
    insertRow(connection, QStringLiteral("L_FD"), {"L_ID", "L_Name", "PWD", "isReg", "TType"},
              {branch.number, branch.name, branch.password, false, QStringLiteral("直营店")});
    insertRow(connection, QStringLiteral("L_FD"), {"L_ID", "L_Name", "PWD", "isReg", "TType"},
              {QStringLiteral("FD02"), OtherBranch, QString(), false, QStringLiteral("加盟店")});
    for (const DemoGoods& goods : kDemoGoods) {
        insertRow(connection, QStringLiteral("B_Goods"), {"G_ID", "G_Name", "G_Unit", "G_Price", "updateDate"},
                  {QString::fromLatin1(goods.code), QString::fromUtf16(goods.name), QString::fromUtf16(goods.unit),
                   money(goods.price), now});
    }
    const QString day = now.toString(QStringLiteral("yyyyMMdd"));
    insertDemoBill(connection, QStringLiteral("PS%1001").arg(day), 1, branch.name, QString(), QStringLiteral("演示配送单"), now);
    insertDemoBill(connection, QStringLiteral("DH%1001").arg(day), 3, OtherBranch, branch.name, QStringLiteral("演示调入单"), now);
    insertDemoBill(connection, QStringLiteral("DH%1002").arg(day), 3, branch.name, OtherBranch, QStringLiteral("演示调出单"), now);
    insertDemoMemberRows(connection, now);
    insertDemoStockAndPictures(connection, branch.name);
    return branch;
}

pg::ConnectionValues secureHeadOfficeDatabase(const pg::ConnectionValues& superuser)
{
    pg::Connection database = pg::Connection::open(superuser);
    database.execute(QStringLiteral("ALTER TABLE l_fd ADD COLUMN IF NOT EXISTS credentialhash varchar(120)"));
    pg::ConnectionValues owner = superuser;
    owner.password = establishLeastPrivilege(database);
    owner.user = rolesOf(superuser.database).owner;
    return owner;
}

std::optional<DemoBranch> createHeadOfficeDatabase(const pg::ConnectionValues& values,
                                                   const std::optional<QString>& demoPassword)
{
    {
        pg::Connection maintenance = pg::Connection::open(values.withDatabase(QStringLiteral("postgres")));
        try {
            maintenance.execute(QStringLiteral("CREATE DATABASE %1").arg(pg::quoteIdentifier(values.database)));
        } catch (const pg::PgError& error) {
            if (error.sqlState() == QLatin1String(pg::sqlstate::DuplicateDatabase))
                throw pg::PgError(error.sqlState(), QStringLiteral("the database %1 exists already; it is left as it is")
                                                        .arg(values.database));
            throw;
        }
    }
    try {
        pg::Connection database = pg::Connection::open(values);
        pg::Transaction transaction(database);
        for (const QString& statement : headOfficeSchemaStatements())
            database.execute(statement);
        std::optional<DemoBranch> branch;
        if (demoPassword)
            branch = insertHeadOfficeDemoRows(database, *demoPassword);
        transaction.commit();
        return branch;
    } catch (...) {
        dropQuietly(values, values.database);
        throw;
    }
}

} // namespace kv::headoffice
