#pragma once
// A session connected to a real server over a fresh company database, logged in as operator
// "01" of branch 总店 at a fixed time, with helpers to lay out and read rows by our own SQL.
#include "client/ServerSession.h"

namespace kv::test {

inline const QDateTime FixedNow(QDate(2024, 3, 5), QTime(14, 7, 9));

class BusinessTest : public ServerSessionTest {
protected:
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
