#pragma once
// A session connected to a real server over a fresh company database, logged in as operator
// "01" of branch 总店 at a fixed time, with helpers to lay out and read rows by our own SQL.
#include "client/ServerSession.h"

namespace kv::test {

inline const QDateTime FixedNow(QDate(2024, 3, 5), QTime(14, 7, 9));

class BusinessTest : public ServerSessionTest {
protected:
    using ServerSessionTest::ServerSessionTest;

    void SetUp() override
    {
        ServerSessionTest::SetUp();
        session().UserID = QStringLiteral("01");
        session().UserName = QStringLiteral("前台收银");
        session().BranchID = QStringLiteral("总店");
        session().setClock([] { return FixedNow; });
    }

    TCanYinPublic& session() { return client.session; }

    QVariant serverValue(const QString& sql, const QVariantList& params = {})
    {
        db::Database database = server.openDatabase();
        db::Statement statement = database.prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        return statement.step() ? statement.value(0) : QVariant();
    }

    Money serverMoney(const QString& sql, const QVariantList& params = {})
    {
        const QVariant value = serverValue(sql, params);
        return value.isValid() ? Money::fromDouble(value.toDouble()) : Money();
    }

    // A row of defaults with some values replaced.
    void insertRow(const QString& table, QVariantMap values, const QVariantMap& replaced)
    {
        for (auto it = replaced.cbegin(); it != replaced.cend(); ++it)
            values.insert(it.key(), it.value());
        const QStringList marks(values.size(), QStringLiteral("?"));
        serverSql(QStringLiteral("insert into %1(%2) values(%3)").arg(table, values.keys().join(u','), marks.join(u',')),
                  values.values());
    }

    // An open bill of room A01 with the header values of the worked example (95 minutes, 60 an
    // hour, two persons at 10, discount 0.9) and its two per-person rows; columns can be
    // overridden by name.
    void openWorkedExampleBill(const QString& billNo, const QVariantMap& header = {})
    {
        insertRow(QStringLiteral("D_XFMaster"),
                  {{QStringLiteral("BNo"), billNo},
                   {QStringLiteral("R_ID"), QStringLiteral("A01")},
                   {QStringLiteral("Discount"), 0.9},
                   {QStringLiteral("XFBeginDate"), FixedNow.addSecs(-95 * 60)},
                   {QStringLiteral("TPrice"), 60},
                   {QStringLiteral("JFType"), QStringLiteral("按时消费")},
                   {QStringLiteral("XFMnum"), 2},
                   {QStringLiteral("MPrice"), 10},
                   {QStringLiteral("InITotal"), 0},
                   {QStringLiteral("MinTotal"), 0},
                   {QStringLiteral("isFinish"), 0},
                   {QStringLiteral("EFD"), QStringLiteral("总店")}},
                  header);
        for (int person = 0; person < 2; ++person)
            serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,Discount,XFMnum) values(?,'A01',1,1)"), {billNo});
    }

    QVariant localValue(const QString& sql, const QVariantList& params = {})
    {
        db::Statement statement = client.dm.DBDitCon().prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        return statement.step() ? statement.value(0) : QVariant();
    }
};

inline Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace kv::test
