#include "headoffice/HeadOfficeDatabase.h"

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

DemoBranch insertHeadOfficeDemoRows(pg::Connection& connection, const QString& password)
{
    const DemoBranch branch{QStringLiteral("FD01"), QStringLiteral("一分店"), password};
    const QDateTime now = QDateTime::currentDateTime();
    insertRow(connection, QStringLiteral("L_FD"), {"L_ID", "L_Name", "PWD", "isReg", "TType"},
              {branch.number, branch.name, branch.password, false, QStringLiteral("直营店")});
    for (const DemoGoods& goods : kDemoGoods) {
        insertRow(connection, QStringLiteral("B_Goods"), {"G_ID", "G_Name", "G_Unit", "G_Price", "updateDate"},
                  {QString::fromLatin1(goods.code), QString::fromUtf16(goods.name), QString::fromUtf16(goods.unit),
                   QVariant::fromValue(*Money::parse(QString::fromLatin1(goods.price))), now});
    }
    // An approved delivery of every demo goods item for the branch, not yet taken.
    const QString number = QStringLiteral("PS%1001").arg(now.toString(QStringLiteral("yyyyMMdd")));
    Money billTotal;
    int line = 0;
    for (const DemoGoods& goods : kDemoGoods) {
        const Money price = *Money::parse(QString::fromLatin1(goods.price));
        const Money amount = Money::fromWhole(12 * ++line);
        const Money total = price * amount;
        billTotal += total;
        insertRow(connection, QStringLiteral("L_SaleOutDetail"),
                  {"O_ID", "G_ID", "G_Name", "G_Unit", "Price", "O_Price", "O_Amount", "S1", "Total", "D_Num", "CreateDate"},
                  {number, QString::fromLatin1(goods.code), QString::fromUtf16(goods.name), QString::fromUtf16(goods.unit),
                   QVariant::fromValue(price), QVariant::fromValue(price), QVariant::fromValue(amount),
                   QVariant::fromValue(amount), QVariant::fromValue(total), QVariant::fromValue(Money::fromWhole(1)), now});
    }
    insertRow(connection, QStringLiteral("L_SaleOut"),
              {"O_ID", "L_ID", "O_Date", "BillType", "Way", "Invoice", "Operator", "D_Num", "Total", "Remark", "is_ShenHe",
               "is_Check2", "isDown", "isUP", "isDown1"},
              {number, branch.name, now, 1, QStringLiteral("付讫"), QStringLiteral("收据"), QStringLiteral("总部"),
               QVariant::fromValue(Money::fromWhole(1)), QVariant::fromValue(billTotal), QStringLiteral("演示配送单"), true,
               false, false, false, false});
    return branch;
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
