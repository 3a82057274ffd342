/*
 * Checks what opens return and which SQL a session refuses. Tables of expected fields compare each
 * B_Goods column, and each column computed by an expression, against its type, width and flags.
 * Other tests check values for null versus empty text, money scale, date-times, booleans and row
 * order. expectRefused sends each case as an open or an execute and expects a server error, after
 * which the tests read the database to show that nothing ran. The ClientSqlGuard tests prepare
 * statements on a database opened directly, with a guard installed on its handle, so the guard
 * alone is seen refusing.
 */
#include "SessionTestSupport.h"

#include "appserver/ClientSqlGuard.h"
#include "schema/CompanySchema.h"
#include "text/JetDate.h"

#include <QDir>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// One expected column. Width is 0 where no text width applies, and flags is the whole bit set of
// AutoIncrement, ReadOnly and Nullable that the field must equal.
struct FieldCase {
    const char* name;
    FieldType type;
    int width;
    int flags;
};

// One column of every kind B_Goods has, with the flags the clients' editors go by.
const FieldCase kGoodsFields[] = {
    {"AG_ID", FieldType::Integer, 0, AutoIncrement | ReadOnly},
    {"G_ID", FieldType::Text, 50, Nullable},
    {"G_Name", FieldType::Text, 100, Nullable},
    {"S_Price", FieldType::Money, 0, Nullable},
    {"XNum", FieldType::Integer, 0, Nullable},
    {"isCH", FieldType::Boolean, 0, 0},
    {"Remark", FieldType::Text, 255, Nullable},
    {"img1", FieldType::Blob, 0, Nullable},
};

// A query, the alias of the computed column to look up in its result, and the type that column
// must have.
struct ExpressionCase {
    const char* sql;
    const char* field;
    FieldType type;
};

// Aggregates, and expressions Jet types as money or date-times, take that type; other expressions
// the type of their values.
const ExpressionCase kExpressionCases[] = {
    {"select sum(Total) as T from D_XFDetail", "T", FieldType::Money},
    {"select sum(Total) as T from D_XFDetail where 1<>1", "T", FieldType::Money},
    {"select d.BNo, Sum(d.Total) as T from D_XFDetail d group by d.BNo", "T", FieldType::Money},
    {"select nz(sum(Amount),0) as T from D_XFDetail", "T", FieldType::Money},
    {"select count(*) as N from D_XFDetail", "N", FieldType::Integer},
    {"select avg(UseTime) as A from D_XFDetail", "A", FieldType::Double},
    {"select max(BeginDate) as D from D_XFDetail", "D", FieldType::DateTime},
    {"select min(BNo) as B from D_XFDetail", "B", FieldType::Text},
    {"select sum(isCal) as C from D_XFDetail", "C", FieldType::Integer},
    {"select *, count(*) as N from D_XFDetail group by Aut_ID", "N", FieldType::Integer},
    {"select sum(Total) as T, * from D_XFDetail group by Aut_ID", "T", FieldType::Money},
    {"select Total*2 as Twice from D_XFDetail", "Twice", FieldType::Money},
    {"select BeginDate+1 as Next from D_XFDetail", "Next", FieldType::DateTime},
    {"select Total/2 as Half from D_XFDetail", "Half", FieldType::Double},
    {"select UseTime+1 as Later from D_XFDetail", "Later", FieldType::Integer},
    {"select 'No' as Label from D_XFDetail", "Label", FieldType::Text},
};

} // namespace

TEST_F(SessionTest, EmptySelectGivesEveryColumnWithItsType)
{
    const auto session = greeted();
    const DataPacket packet = open(*session, QStringLiteral("select * from B_Goods where 1<>1"));
    EXPECT_TRUE(packet.isEmpty());
    QStringList names;
    for (const FieldDef& field : packet.fields) {
        names << field.name;
        // A plain select maps every field back to a B_Goods column of the same name.
        EXPECT_EQ(field.baseTable, QStringLiteral("B_Goods"));
        EXPECT_EQ(field.baseColumn, field.name);
    }
    // The fields come in the schema's own column order, not just as the same set.
    EXPECT_EQ(names, schema::findTable(schema::companyTables(), u"B_Goods")->columnNames());
    for (const FieldCase& expected : kGoodsFields) {
        SCOPED_TRACE(expected.name);
        const int index = packet.fieldIndex(QString::fromLatin1(expected.name));
        ASSERT_GE(index, 0);
        const FieldDef& field = packet.fields[index];
        EXPECT_EQ(int(field.type), int(expected.type));
        EXPECT_EQ(field.width, expected.width);
        // Flags are compared whole, so an extra flag fails the check just as a missing one does.
        EXPECT_EQ(field.flags, expected.flags);
    }
}

TEST_F(SessionTest, ExpressionColumnsAreTyped)
{
    const auto session = greeted();
    // With two rows, the sum checked at the end is 10.5 + 0.25 = 10.75.
    execute(*session, QStringLiteral("insert into D_XFDetail (BNo, Total, Amount, UseTime, BeginDate) "
                                     "values ('B1', 10.5, 2, 30, #2024-05-01 10:00:00#)"));
    execute(*session, QStringLiteral("insert into D_XFDetail (BNo, Total, Amount, UseTime, BeginDate) "
                                     "values ('B2', 0.25, 1, 45, #2024-05-02 11:30:00#)"));
    for (const ExpressionCase& test : kExpressionCases) {
        SCOPED_TRACE(test.sql);
        const DataPacket packet = open(*session, QString::fromUtf8(test.sql));
        const int index = packet.fieldIndex(QString::fromLatin1(test.field));
        ASSERT_GE(index, 0);
        EXPECT_EQ(int(packet.fields[index].type), int(test.type));
        // Every expression column is read-only and has no base table, since it has no column to
        // write back to.
        EXPECT_TRUE(packet.fields[index].has(ReadOnly));
        EXPECT_TRUE(packet.fields[index].baseTable.isEmpty());
    }
    const DataPacket total = open(*session, QStringLiteral("select sum(Total) as T from D_XFDetail"));
    EXPECT_EQ(total.value(0, 0).value<Money>(), *Money::parse(u"10.75"));
}

TEST_F(SessionTest, ValuesKeepTheirTypesNullAndEmptyTextAndTheServersOrder)
{
    const auto session = greeted();
    // The first row mixes empty text in EID, a null EName, a four-decimal Total, a date-time and
    // true. The next two set only BNo, inserted as c, a, b, so the order read back is the server's
    // and not sorted.
    execute(*session, QStringLiteral("insert into D_XFDetail (BNo, EID, EName, Total, BeginDate, isCal) "
                                     "values ('c', '', null, 12.3456, #2024-05-01 10:20:30#, true)"));
    execute(*session, QStringLiteral("insert into D_XFDetail (BNo) values ('a')"));
    execute(*session, QStringLiteral("insert into D_XFDetail (BNo) values ('b')"));
    const DataPacket packet = open(*session, QStringLiteral("select * from D_XFDetail"));
    ASSERT_EQ(packet.rowCount(), 3);
    EXPECT_EQ(valueOf(packet, 0, u"BNo").toString(), QStringLiteral("c"));
    EXPECT_EQ(valueOf(packet, 1, u"BNo").toString(), QStringLiteral("a"));
    EXPECT_EQ(valueOf(packet, 2, u"BNo").toString(), QStringLiteral("b"));

    const QVariant empty = valueOf(packet, 0, u"EID");
    // Empty text stays a valid QVariant that holds an empty string, while a null reads as an
    // invalid QVariant.
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.toString(), QString());
    EXPECT_FALSE(valueOf(packet, 0, u"EName").isValid());
    EXPECT_EQ(valueOf(packet, 0, u"Total").value<Money>(), *Money::parse(u"12.3456"));
    EXPECT_EQ(valueOf(packet, 0, u"BeginDate").toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    // Booleans arrive as bool, and isCal left unset in the second row reads as false.
    EXPECT_EQ(valueOf(packet, 0, u"isCal").metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(valueOf(packet, 0, u"isCal").toBool());
    EXPECT_FALSE(valueOf(packet, 1, u"isCal").toBool());
    // Keys come as qint64.
    EXPECT_EQ(valueOf(packet, 0, u"Aut_ID").metaType(), QMetaType::fromType<qint64>());
}

TEST_F(SessionTest, OpenBindsParameters)
{
    const auto session = greeted();
    const Reply reply = session->handle(
        OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select U_Name from B_User where U_ID = ?"), {QStringLiteral("00")}});
    const DataPacket packet = expectReply<OpenReply>(reply).packet;
    ASSERT_EQ(packet.rowCount(), 1);
    EXPECT_EQ(packet.value(0, 0).toString(), QString::fromUtf16(schema::AdministratorName));
}

// A value that could never travel in a frame is refused while it is built, not after the server
// has filled its memory with it.
TEST_F(SessionTest, ValuesLongerThanAFrameAreRefused)
{
    const auto session = greeted();
    const auto open = [&](const char* sql) {
        return session->handle(OpenRequest{QStringLiteral("DPSQL"), QString::fromUtf8(sql), {}});
    };
    // A value of 900000000 characters is refused with a server error, while one of a million
    // characters is measured without trouble.
    expectError(open("select Space(900000000) as S"), ErrorKind::ServerError);
    const DataPacket packet = expectReply<OpenReply>(open("select Len(Space(1000000)) as N")).packet;
    ASSERT_EQ(packet.rowCount(), 1);
    EXPECT_EQ(packet.value(0, 0).toLongLong(), 1000000);
}

namespace {

struct Refused {
    // True sends the case as an OpenRequest and false as an ExecuteRequest, both to DPSQL.
    bool open;   // sent as an open, else as an execute
    const char* sql;
};

// The array's size is a template parameter, so each case list passes without giving its length.
template <size_t N>
void expectRefused(server::Session& session, const Refused (&cases)[N])
{
    for (const Refused& test : cases) {
        SCOPED_TRACE(test.sql);
        const QString sql = QString::fromUtf8(test.sql);
        const Reply reply = test.open ? session.handle(OpenRequest{QStringLiteral("DPSQL"), sql, {}})
                                      : session.handle(ExecuteRequest{QStringLiteral("DPSQL"), sql, {}});
        expectError(reply, ErrorKind::ServerError);
    }
}

} // namespace

TEST_F(SessionTest, StatementsBeyondOneReadOrOneWriteAreRefusedUnrun)
{
    const Refused cases[] = {
        {true, "select 1; delete from B_User"},
        {true, "update B_User set U_Name = 'x'"},
        {true, "delete from B_User"},
        {true, "attach database 'stolen.db' as stolen"},
        {true, "pragma user_version = 7"},
        {false, "select * from B_User"},
        {false, "delete from B_User; delete from B_Emp"},
        {false, "attach database 'stolen.db' as stolen"},
        {false, "pragma journal_mode = delete"},
        {false, "create table Extra (x integer)"},
        {false, "drop table B_User"},
    };
    const auto session = greeted();
    expectRefused(*session, cases);
    // After the cases, no user was renamed, user_version is still 0, no Extra table exists, and no
    // attached file appears in the home root or in its Data directory.
    EXPECT_EQ(count(QStringLiteral("B_User"), QStringLiteral("U_Name <> 'x'")), 1);
    EXPECT_EQ(scalar(QStringLiteral("pragma user_version")).toLongLong(), 0);
    EXPECT_EQ(count(QStringLiteral("sqlite_schema"), QStringLiteral("name = 'Extra'")), 0);
    EXPECT_FALSE(QDir(m_home.root()).exists(QStringLiteral("stolen.db")));
    EXPECT_FALSE(QDir(m_home.path(QStringLiteral("Data"))).exists(QStringLiteral("stolen.db")));
}

// The translator refuses most of these itself; the guard holds even for text that reaches SQLite.
TEST_F(SessionTest, GuardDeniesFileAccessSettingsExtensionsAndTransactions)
{
    // Opened directly and not through a session, so any refusal here comes from the guard and not
    // from the translator.
    db::Database database = db::Database::open(databasePath());
    const char* denied[] = {
        "ATTACH DATABASE 'stolen.db' AS stolen", "DETACH DATABASE main", "PRAGMA user_version = 3",
        "PRAGMA table_info(B_User)", "SELECT load_extension('libevil')", "SELECT LOAD_EXTENSION('libevil', 'x')",
        "BEGIN", "COMMIT", "SAVEPOINT client", "RELEASE client",
    };
    {
        server::ClientSqlGuard guard(database.handle());
        for (const char* sql : denied) {
            SCOPED_TRACE(sql);
            EXPECT_THROW(database.prepare(QString::fromUtf8(sql)), db::DbError);
            // refusal() holds the guard's reason after each failed prepare.
            EXPECT_FALSE(guard.refusal().isEmpty());
        }
        // Jet functions and an ordinary update stay allowed under the guard.
        EXPECT_NO_THROW(database.prepare(u"SELECT count(*) FROM B_User WHERE U_ID = jet_ucase('00')"));
        EXPECT_NO_THROW(database.prepare(u"UPDATE B_User SET U_Name = U_Name"));
    }
    EXPECT_NO_THROW(database.prepare(u"PRAGMA user_version"));
}

// No table is created, dropped, altered or indexed by client SQL, except a make-table query's own
// table and its triggers under a guard for that definition, never under a system name.
TEST_F(SessionTest, GuardLetsOnlyAMakeTableQueryCreateItsTable)
{
    db::Database database = db::Database::open(databasePath());
    const char* const ddl[] = {
        "DROP TABLE B_User", "ALTER TABLE B_User ADD COLUMN Extra", "CREATE INDEX IX_Extra ON B_User (U_Name)",
        "CREATE VIEW Users AS SELECT * FROM B_User", "CREATE TABLE MSysExtra (a)",
        "CREATE TRIGGER Extra AFTER INSERT ON B_User BEGIN DELETE FROM B_User; END",
    };
    {
        server::ClientSqlGuard guard(database.handle());
        // With the default purpose, even a plain create table is refused.
        EXPECT_THROW(database.prepare(u"CREATE TABLE Made (a LONG_INT)"), db::DbError);
        for (const char* sql : ddl) {
            SCOPED_TRACE(sql);
            EXPECT_THROW(database.prepare(QString::fromUtf8(sql)), db::DbError);
            EXPECT_FALSE(guard.refusal().isEmpty());
        }
    }
    // The TableDefinition purpose admits creating the made table and a rounding trigger on it.
    // Every statement in the DDL list still fails: the drop, the alter, the index, the view, an
    // MSys-named table and a trigger on B_User.
    server::ClientSqlGuard guard(database.handle(), server::ClientSqlGuard::Purpose::TableDefinition);
    // The table is actually created here, so the trigger prepared next has a table to attach to.
    database.prepare(u"CREATE TABLE Made (a CURRENCY_REAL, d DATETIME_REAL CHECK(typeof(d) IN ('real','integer','null')))")
        .execute();
    EXPECT_NO_THROW(database.prepare(u"CREATE TRIGGER Made_round_insert AFTER INSERT ON Made WHEN "
                                     u"NEW.a<>round(NEW.a,4) BEGIN UPDATE Made SET a=round(a,4) WHERE rowid=NEW.rowid; END"));
    for (const char* sql : ddl) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(database.prepare(QString::fromUtf8(sql)), db::DbError);
    }
}

// Functions beyond Jet's and tables that show the connection itself (the database's path, its
// pages, the statements being run) stay out of reach, whether the translator or the guard stops them.
TEST_F(SessionTest, ClientSqlReachesOnlyJetFunctionsAndTheCompanyTables)
{
    const Refused cases[] = {
        {true, "select fts3_tokenizer('simple')"},
        {true, "select sqlite_version()"},
        {true, "select printf('%s', 'x')"},
        {true, "select * from pragma_database_list"},
        {true, "select name from pragma_table_info('B_User')"},
        {true, "select count(*) from dbstat"},
        {true, "select sql from sqlite_stmt"},
        {false, "insert into sqlite_sequence (name, seq) values ('B_BaseType', 99)"},
        {false, "update sqlite_sequence set seq = 0"},
        {false, "delete from sqlite_sequence"},
    };
    const auto session = greeted();
    expectRefused(*session, cases);
    // What the clients do still works, AUTOINCREMENT's own bookkeeping included.
    const Reply inserted = session->handle(ExecuteRequest{
        QStringLiteral("DPSQL"), QStringLiteral("insert into B_BaseType (BType, TName) values ('kind', 'x')"), {}});
    // This insert into an AUTOINCREMENT table updates sqlite_sequence internally, yet it is
    // allowed.
    ASSERT_TRUE(std::holds_alternative<ExecuteReply>(inserted));
    const Reply read = session->handle(OpenRequest{
        QStringLiteral("DPSQL"), QStringLiteral("select count(*), max(UCase(TName)), sum(Len(TName)) from B_BaseType"), {}});
    EXPECT_TRUE(std::holds_alternative<OpenReply>(read));
    // The system catalogue is translated into a read of SQLite's own with a LIKE of its own.
    const Reply tables = session->handle(
        OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("Select Name from MSysObjects where Type=1 and flags=0"), {}});
    EXPECT_TRUE(std::holds_alternative<OpenReply>(tables));

    // The same checks run directly under a guard. SELECT upper('x') is refused, while the client's
    // UCase above works, as jet_ucase does under the guard.
    db::Database database = db::Database::open(databasePath());
    server::ClientSqlGuard guard(database.handle());
    for (const char* sql : {"SELECT fts3_tokenizer('simple')", "SELECT upper('x')", "SELECT * FROM pragma_database_list",
                            "SELECT * FROM dbstat", "SELECT * FROM sqlite_stmt", "DELETE FROM sqlite_sequence"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(database.prepare(QString::fromUtf8(sql)), db::DbError);
    }
}
