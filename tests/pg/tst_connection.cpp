#include "common/postgres/PostgresSupport.h"

#include "pg/Connection.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"

#include <QThread>
#include <gtest/gtest.h>

#include <chrono>

using namespace kv;
using namespace kv::pg;
using namespace kv::test;

namespace {

class ConnectionTest : public ScratchDatabaseTest {
protected:
    void SetUp() override
    {
        ScratchDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        connection->executeScript(QStringLiteral(
            "create table v (k integer primary key, amount numeric(19,4), stamp timestamp, day date, name varchar(50),"
            " flag smallint not null default 0, bytes bytea, ratio double precision)"));
    }

    qint64 count(const QString& table) { return connection->query(QStringLiteral("select count(*) from ") + table).integer(0, u"count"); }
};

struct RoundTrip {
    const char* why;
    const char* column;
    QVariant bound;
    QVariant expected;   // what value() gives back
};

TEST_F(ConnectionTest, ValuesComeBackAsTheyWereBound)
{
    const QDateTime moment(QDate(2024, 5, 1), QTime(10, 30, 5));
    const RoundTrip cases[] = {
        {"money keeps four decimals", "amount", QVariant::fromValue(Money::fromUnits(123456)), QVariant::fromValue(Money::fromUnits(123456))},
        {"a negative amount", "amount", QVariant::fromValue(Money::fromUnits(-5)), QVariant::fromValue(Money::fromUnits(-5))},
        {"a date-time to the second", "stamp", moment, moment},
        {"a date", "day", QDate(1999, 12, 31), QDate(1999, 12, 31)},
        {"NULL text is NULL", "name", QVariant(), QVariant()},
        {"empty text is no NULL", "name", QStringLiteral(""), QStringLiteral("")},
        {"Chinese text", "name", QStringLiteral("演示帐套"), QStringLiteral("演示帐套")},
        {"quotes and a backslash", "name", QStringLiteral("O'Brien \"x\" \\n"), QStringLiteral("O'Brien \"x\" \\n")},
        {"true is 1 in a yes/no column", "flag", true, QVariant::fromValue(qint64(1))},
        {"bytes with a zero", "bytes", QByteArray("a\0b\xff", 4), QByteArray("a\0b\xff", 4)},
        {"a double", "ratio", 0.1, 0.1},
    };
    int key = 0;
    for (const RoundTrip& test : cases) {
        SCOPED_TRACE(test.why);
        ++key;
        connection->execute(QStringLiteral("insert into v (k, %1) values ($1, $2)").arg(QLatin1String(test.column)),
                            {key, test.bound});
        const Result row = connection->query(QStringLiteral("select * from v where k = $1"), {key});
        ASSERT_EQ(row.rowCount(), 1);
        const QVariant read = row.value(0, QString::fromLatin1(test.column));
        EXPECT_EQ(read.isValid(), test.expected.isValid());
        EXPECT_EQ(read, test.expected) << read.toString().toStdString();
    }
}

TEST_F(ConnectionTest, GettersReadOurTypesAndNullAsTheEmptyValue)
{
    connection->execute(QStringLiteral("insert into v (k, amount, stamp, name, flag) values (1, 0.5, '2024-02-29 23:59:59', 'x', 1)"));
    connection->execute(QStringLiteral("insert into v (k) values (2)"));
    const Result rows = connection->query(QStringLiteral("select * from v order by k"));
    EXPECT_EQ(rows.money(0, u"amount"), Money::fromUnits(5000));
    EXPECT_EQ(rows.dateTime(0, u"stamp"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    EXPECT_TRUE(rows.boolean(0, u"flag"));
    EXPECT_EQ(rows.integer(0, u"k"), 1);
    EXPECT_TRUE(rows.isNull(1, u"amount"));
    EXPECT_EQ(rows.money(1, u"amount"), Money());
    EXPECT_FALSE(rows.dateTime(1, u"stamp").isValid());
    EXPECT_FALSE(rows.boolean(1, u"flag"));
    EXPECT_EQ(rows.text(1, u"name"), QString());
    EXPECT_THROW(rows.money(0, u"name"), PgError) << "text is no amount";
}

TEST_F(ConnectionTest, FieldsAreFoundInAnyLetterCase)
{
    const Result row = connection->query(QStringLiteral("select 7 as \"Aut_ID\", 'a' as g_id"));
    for (const char* name : {"Aut_ID", "aut_id", "AUT_ID"})
        EXPECT_EQ(row.integer(0, QString::fromLatin1(name)), 7) << name;
    EXPECT_EQ(row.text(0, u"G_ID"), QStringLiteral("a"));
    EXPECT_EQ(row.columnIndex(u"missing"), -1);
    EXPECT_THROW(row.value(0, u"missing"), PgError);
}

TEST_F(ConnectionTest, AFailedStatementRollsTheTransactionBackWithItsSqlState)
{
    {
        Transaction transaction(*connection);
        connection->execute(QStringLiteral("insert into v (k) values (1)"));
        try {
            connection->execute(QStringLiteral("insert into v (k) values (1)"));
            FAIL() << "a duplicate key was stored";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), QStringLiteral("23505"));
        }
        EXPECT_THROW(transaction.commit(), PgError) << "a commit after the failure is no success";
    }
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_EQ(count(QStringLiteral("v")), 0);
    {
        Transaction transaction(*connection);
        connection->execute(QStringLiteral("insert into v (k) values (2)"));
    }
    EXPECT_EQ(count(QStringLiteral("v")), 0) << "a transaction that was not committed is rolled back";
}

TEST_F(ConnectionTest, CopyCarriesRowsBetweenTwoConnectionsAndAnUnfinishedCopyStoresNothing)
{
    CopyIn first = connection->copyIn(QStringLiteral("copy v (k, name, amount) from stdin"));
    first.put("1\t\xe6\xbc\x94\xe7\xa4\xba\t1.5\n2\t\\\\ tab\\t\t\\N\n");
    first.put("3\t\t0\n");
    EXPECT_EQ(first.finish(), 3);

    ScratchDatabase other;
    Connection target = other.connect();
    target.executeScript(QStringLiteral("create table v (k integer, name text, amount numeric(19,4))"));
    CopyIn into = target.copyIn(QStringLiteral("copy v (k, name, amount) from stdin"));
    const qint64 copied = connection->copyOut(QStringLiteral("copy v (k, name, amount) to stdout"),
                                              [&](QByteArrayView row) { into.put(row); });
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(into.finish(), 3);
    const Result rows = target.query(QStringLiteral("select * from v order by k"));
    EXPECT_EQ(rows.text(0, u"name"), QStringLiteral("演示"));
    EXPECT_EQ(rows.text(1, u"name"), QStringLiteral("\\ tab\t"));
    EXPECT_TRUE(rows.isNull(1, u"amount"));
    EXPECT_FALSE(rows.isNull(2, u"name")) << "empty text stays empty text";

    {
        CopyIn dropped = target.copyIn(QStringLiteral("copy v (k) from stdin"));
        dropped.put("4\n");
    }
    EXPECT_EQ(target.query(QStringLiteral("select count(*) from v")).integer(0, u"count"), 3);
    EXPECT_EQ(target.query(QStringLiteral("select 1 as one")).integer(0, u"one"), 1) << "the connection goes on";
}

TEST_F(ConnectionTest, ARunningStatementCanBeCancelledFromAnotherThread)
{
    const CancelHandle handle = connection->cancelHandle();
    std::unique_ptr<QThread> canceller(QThread::create([&handle] {
        QThread::msleep(300);
        handle.cancel();
    }));
    canceller->start();
    // A statement that was not cancelled returns after its 30 s, without the error.
    try {
        connection->query(QStringLiteral("select pg_sleep(30)"));
        ADD_FAILURE() << "the statement was not cancelled";
    } catch (const PgError& error) {
        EXPECT_EQ(error.sqlState(), QString::fromLatin1(sqlstate::QueryCanceled));
    }
    canceller->wait();
}

// A wrong password is refused without the password in the reason; a database name that looks
// like settings is a name, never settings.
TEST_F(ConnectionTest, AFailedConnectionSaysWhyWithoutThePassword)
{
    const struct {
        const char* why;
        QString password;
        QString database;
        QString named;   // what the reason names
    } cases[] = {
        {"wrong password", QStringLiteral("wrong-secret-4711"), scratch->name(), QStringLiteral("password")},
        {"settings as a name", scratch->values().password, QStringLiteral("dbname=postgres"), QStringLiteral("dbname=postgres")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        ConnectionValues values = scratch->values();
        values.password = test.password;
        values.database = test.database;
        try {
            Connection::open(values);
            ADD_FAILURE() << "it connected";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), QString::fromLatin1(sqlstate::ConnectionFailure));
            EXPECT_TRUE(error.message().contains(test.named)) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(values.password));
        }
    }
}

TEST(IdentifierTest, NamesAreQuotedExactly)
{
    const struct {
        const char16_t* name;
        const char16_t* quoted;
    } cases[] = {
        {u"tovcrm_main", u"\"tovcrm_main\""},
        {u"DARUzurovo", u"\"DARUzurovo\""},
        {u"tovcrm_演示", u"\"tovcrm_演示\""},
        {u"a\"; drop database x; --", u"\"a\"\"; drop database x; --\""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(quoteIdentifier(QString::fromUtf16(test.name)), QString::fromUtf16(test.quoted));
    EXPECT_THROW(quoteIdentifier(u""), std::invalid_argument);
    EXPECT_THROW(quoteIdentifier(QString(QChar(0))), std::invalid_argument);
}

} // namespace
