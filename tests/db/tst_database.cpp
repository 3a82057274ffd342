#include "db/Database.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace kv::db;

namespace {

// A goods table declared with every kind, joined to a small type table.
const char* const kGoodsSchema = R"(
CREATE TABLE B_Type(Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT, Title VARCHAR(20) NOT NULL);
CREATE TABLE B_Goods(
    Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Code VARCHAR(10) NOT NULL DEFAULT '',
    Shelf BYTE_INT, Pack SHORT_INT, TypeID LONG_INT,
    Weight SINGLE_REAL, Ratio DOUBLE_REAL, Price CURRENCY_REAL,
    Added DATETIME_REAL, Stocked YESNO NOT NULL DEFAULT 0,
    Note MEMO_TEXT, Photo OLE_BLOB);
)";

class DatabaseTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("test.db")) const { return m_dir.filePath(name); }
    Database create(const QString& name = QStringLiteral("test.db"))
    {
        return Database::open(path(name), OpenMode::Create);
    }

    QTemporaryDir m_dir;
};

QVariant scalar(Database& db, QStringView sql)
{
    Statement statement = db.prepare(sql);
    return statement.step() ? statement.value(0) : QVariant();
}

int rowCount(Database& db, const QString& table)
{
    return int(scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong());
}

} // namespace

TEST_F(DatabaseTest, OpeningAMissingFileFailsAndCreatesNothing)
{
    for (const OpenMode mode : {OpenMode::ReadWrite, OpenMode::ReadOnly}) {
        for (const QString& missing : {path(QStringLiteral("missing.db")), path(QStringLiteral("Data/VIZuvo.db"))}) {
            try {
                Database::open(missing, mode);
                ADD_FAILURE() << "a missing database opened: " << missing.toStdString();
            } catch (const DbError& error) {
                EXPECT_TRUE(error.message().contains(missing)) << error.what();
                EXPECT_TRUE(error.message().contains(QStringLiteral("does not exist"))) << error.what();
            }
        }
        EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
    }
    EXPECT_THROW(Database::open(QString(), OpenMode::Create), DbError);

    create(QStringLiteral("made.db"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("made.db"))));
    EXPECT_NO_THROW(Database::open(path(QStringLiteral("made.db"))));
}

TEST_F(DatabaseTest, ConnectionsUseWriteAheadLogWithoutRecursiveTriggersOrForeignKeys)
{
    Database db = Database::open(path(), OpenMode::Create, 1234);
    EXPECT_EQ(scalar(db, u"PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    EXPECT_EQ(scalar(db, u"PRAGMA busy_timeout").toLongLong(), 1234);
    EXPECT_EQ(scalar(db, u"PRAGMA recursive_triggers").toLongLong(), 0);
    EXPECT_EQ(scalar(db, u"PRAGMA foreign_keys").toLongLong(), 0);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(DatabaseTest, ReadOnlyConnectionsReadButNeverWrite)
{
    create().exec(u"CREATE TABLE T(a LONG_INT); INSERT INTO T VALUES(1);");
    Database reader = Database::open(path(), OpenMode::ReadOnly);
    EXPECT_EQ(rowCount(reader, QStringLiteral("T")), 1);
    EXPECT_THROW(reader.exec(u"INSERT INTO T VALUES(2)"), DbError);
}

TEST_F(DatabaseTest, ZeroRowSelectDescribesEveryColumn)
{
    Database db = create();
    db.exec(QString::fromUtf8(kGoodsSchema));
    Statement select = db.prepare(u"select * from B_Goods where 1<>1");
    EXPECT_FALSE(select.step());

    struct Expected {
        const char* name;
        ColumnType type;
        bool nullable;
    };
    const QList<Expected> expected = {
        {"Aut_ID", {JetKind::AutoNumber, 0}, false}, {"Code", {JetKind::Text, 10}, false},
        {"Shelf", {JetKind::Byte, 0}, true},         {"Pack", {JetKind::Integer, 0}, true},
        {"TypeID", {JetKind::Long, 0}, true},        {"Weight", {JetKind::Single, 0}, true},
        {"Ratio", {JetKind::Double, 0}, true},       {"Price", {JetKind::Currency, 0}, true},
        {"Added", {JetKind::DateTime, 0}, true},     {"Stocked", {JetKind::YesNo, 0}, false},
        {"Note", {JetKind::Memo, 0}, true},          {"Photo", {JetKind::Binary, 0}, true},
    };
    const QList<ResultColumn> columns = select.columns();
    ASSERT_EQ(columns.size(), expected.size());
    for (int i = 0; i < columns.size(); ++i) {
        const ResultColumn& column = columns.at(i);
        SCOPED_TRACE(expected.at(i).name);
        EXPECT_EQ(column.name, QLatin1String(expected.at(i).name));
        EXPECT_EQ(column.type, expected.at(i).type);
        EXPECT_EQ(column.nullable, expected.at(i).nullable);
        EXPECT_EQ(column.primaryKey, i == 0);
        EXPECT_EQ(column.autoIncrement, i == 0);
        EXPECT_EQ(column.baseTable, QStringLiteral("B_Goods"));
        EXPECT_EQ(column.baseColumn, QLatin1String(expected.at(i).name));
    }
}

TEST_F(DatabaseTest, ColumnsNameTheirBaseColumnThroughAliasesAndExpressionsHaveNone)
{
    Database db = create();
    db.exec(QString::fromUtf8(kGoodsSchema));
    Statement select = db.prepare(
        u"select g.Code as GoodsCode, t.Title, g.Price * 2 as Twice, count(*) as N, 'x' as Mark, "
        u"(select max(Price) from B_Goods) as Top "
        u"from B_Goods g inner join B_Type t on t.Aut_ID = g.TypeID group by g.Code, t.Title, g.Price");
    ASSERT_EQ(select.columnCount(), 6);

    const ResultColumn code = select.column(0);
    EXPECT_EQ(code.name, QStringLiteral("GoodsCode"));
    EXPECT_EQ(code.baseTable, QStringLiteral("B_Goods"));
    EXPECT_EQ(code.baseColumn, QStringLiteral("Code"));
    EXPECT_EQ(code.type, (ColumnType{JetKind::Text, 10}));

    const ResultColumn title = select.column(1);
    EXPECT_EQ(title.baseTable, QStringLiteral("B_Type"));
    EXPECT_EQ(title.baseColumn, QStringLiteral("Title"));
    EXPECT_FALSE(title.nullable);

    for (int i = 2; i < 6; ++i) {
        const ResultColumn expression = select.column(i);
        EXPECT_EQ(expression.type.kind, JetKind::Unknown) << qPrintable(expression.name);
        EXPECT_TRUE(expression.baseTable.isEmpty()) << qPrintable(expression.name);
        EXPECT_TRUE(expression.nullable);
        EXPECT_FALSE(expression.primaryKey);
    }
    EXPECT_THROW(select.column(6), DbError);
}

TEST_F(DatabaseTest, BindsEachValueKindAsStored)
{
    Database db = create();
    struct Row {
        const char* intent;
        QVariant value;
        const char* storedAs;
        QVariant stored;
    };
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
    const QList<Row> rows = {
        {"invalid is NULL", QVariant(), "null", QVariant()},
        {"empty text is not NULL", QVariant(QStringLiteral("")), "text", QStringLiteral("")},
        {"null QString is empty text", QVariant(QString()), "text", QStringLiteral("")},
        {"text keeps Chinese", QVariant(QStringLiteral("会员")), "text", QStringLiteral("会员")},
        {"true is Jet's -1", QVariant(true), "integer", qint64(-1)},
        {"false is 0", QVariant(false), "integer", qint64(0)},
        {"int", QVariant(-7), "integer", qint64(-7)},
        {"64-bit integer", QVariant(qint64(1) << 40), "integer", qint64(1) << 40},
        {"double", QVariant(2.5), "real", 2.5},
        {"money is its decimal value", QVariant::fromValue(Money::fromUnits(1000)), "real", 0.1},
        {"date-time is its day number", QVariant(noon), "real", 45413.5},
        {"date is its whole day", QVariant(QDate(2024, 5, 1)), "real", 45413.0},
        {"time is a fraction of day 0", QVariant(QTime(6, 0)), "real", 0.25},
        {"invalid date-time is NULL", QVariant(QDateTime()), "null", QVariant()},
        {"bytes are a blob", QVariant(QByteArray("\0\1", 2)), "blob", QByteArray("\0\1", 2)},
        {"empty bytes are an empty blob", QVariant(QByteArray()), "blob", QByteArray()},
    };
    Statement select = db.prepare(u"SELECT typeof(?1), ?1");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        select.reset();
        select.bind(1, row.value);
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.value(0).toString(), QLatin1String(row.storedAs));
        EXPECT_EQ(select.value(1), row.stored);
        EXPECT_EQ(select.isNull(1), !row.stored.isValid());
    }
    EXPECT_THROW(select.bind(1, QVariant(QPoint(1, 2))), DbError);
}

TEST_F(DatabaseTest, MoneyAndDatesReadBackExactly)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(Price CURRENCY_REAL, Added DATETIME_REAL)");
    const QDateTime added(QDate(2023, 12, 31), QTime(23, 59, 59));
    db.prepare(u"INSERT INTO T VALUES(?, ?)").bind(1, Money::fromUnits(1000)).bind(2, added).execute();
    Statement select = db.prepare(u"SELECT Price, Added FROM T");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.value(0).toDouble(), 0.1);
    EXPECT_EQ(Money::fromDouble(select.value(0).toDouble()), Money::fromUnits(1000));
    EXPECT_EQ(fromJetDays(select.value(1).toDouble()), added);
}

TEST_F(DatabaseTest, ValuesComeBackAsSQLiteHoldsThem)
{
    Database db = create();
    Statement select = db.prepare(u"SELECT NULL, 3, 1.5, 'x', x'00ff', ''");
    ASSERT_TRUE(select.step());
    EXPECT_FALSE(select.value(0).isValid());
    EXPECT_EQ(select.value(1).metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(select.value(2).metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(select.value(3), QVariant(QStringLiteral("x")));
    EXPECT_EQ(select.value(4), QVariant(QByteArray("\x00\xff", 2)));
    EXPECT_EQ(select.value(5).metaType(), QMetaType::fromType<QString>());
    EXPECT_FALSE(select.isNull(5));
    EXPECT_TRUE(select.returnsRows());
    EXPECT_FALSE(select.step());
}

TEST_F(DatabaseTest, PrepareTakesExactlyOneStatement)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(a LONG_INT)");
    const QList<const char16_t*> refused = {
        u"select 1; select 2",
        u"select 1; drop table T",
        u"select 1 -- note\n; delete from T",
        u"select 1 /* ; */ ; insert into T values(1)",
    };
    for (const char16_t* sql : refused) {
        EXPECT_THROW(db.prepare(sql), DbError) << QString::fromUtf16(sql).toStdString();
    }
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 0);
    EXPECT_EQ(scalar(db, u"select count(*) from T").toLongLong(), 0);

    const QList<const char16_t*> accepted = {
        u"select ';select 2'",
        u"select 1;",
        u"select 1 ;  ;\n -- trailing note\n /* and a block */ ",
        u"select 1 /* unclosed",
        u"select 1 -- note without line end",
    };
    for (const char16_t* sql : accepted) {
        EXPECT_NO_THROW(db.prepare(sql)) << QString::fromUtf16(sql).toStdString();
    }
    EXPECT_THROW(db.prepare(u"  -- nothing to run\n"), DbError);
    EXPECT_THROW(db.prepare(u""), DbError);
}

TEST_F(DatabaseTest, ExecRunsScriptsAndExecuteCountsChangedRows)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(a LONG_INT); INSERT INTO T VALUES(1); INSERT INTO T VALUES(2); -- done");
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 2);

    EXPECT_EQ(db.prepare(u"UPDATE T SET a = a + 10").execute(), 2);
    EXPECT_EQ(db.changes(), 2);
    EXPECT_EQ(db.prepare(u"CREATE TABLE U(b LONG_INT)").execute(), 0);
    EXPECT_EQ(db.prepare(u"SELECT * FROM T").execute(), 0);
    EXPECT_EQ(db.prepare(u"DELETE FROM T WHERE a = 99").execute(), 0);

    Statement insert = db.prepare(u"INSERT INTO U VALUES(?)");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(insert.bind(1, i).execute(), 1);
    EXPECT_EQ(db.lastInsertRowId(), 3);
    EXPECT_EQ(scalar(db, u"SELECT sum(b) FROM U").toLongLong(), 3);

    // A failing statement stops the script; what ran before it stays.
    EXPECT_THROW(db.exec(u"INSERT INTO U VALUES(7); INSERT INTO Missing VALUES(1); INSERT INTO U VALUES(8);"),
                 DbError);
    EXPECT_EQ(rowCount(db, QStringLiteral("U")), 4);
}

TEST_F(DatabaseTest, ErrorsCarrySQLitesMessageTheSqlAndTheirKind)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(a LONG_INT NOT NULL UNIQUE)");
    try {
        db.prepare(u"select * from Missing");
        ADD_FAILURE() << "prepared a query of a missing table";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("no such table"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("select * from Missing"))) << error.what();
        EXPECT_FALSE(error.isConstraint());
        EXPECT_FALSE(error.isBusy());
    }
    db.exec(u"INSERT INTO T VALUES(1)");
    Statement insert = db.prepare(u"INSERT INTO T VALUES(?)");
    for (const QVariant& value : {QVariant(1), QVariant()}) {
        try {
            insert.bind(1, value).execute();
            ADD_FAILURE() << "a constraint was not enforced";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.isConstraint()) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("INSERT INTO T"))) << error.what();
        }
    }
    // The statement stays usable after a failure.
    EXPECT_EQ(insert.bind(1, 2).execute(), 1);

    EXPECT_THROW(insert.bindAll({}), DbError);
    EXPECT_THROW(insert.bindAll({1, 2}), DbError);
    EXPECT_EQ(insert.bindAll({3}).execute(), 1);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(a LONG_INT)");
    {
        Transaction transaction(db);
        EXPECT_TRUE(db.inTransaction());
        db.exec(u"INSERT INTO T VALUES(1)");
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 0);

    try {
        Transaction transaction(db);
        db.exec(u"INSERT INTO T VALUES(1)");
        db.exec(u"INSERT INTO Missing VALUES(1)");
        transaction.commit();
    } catch (const DbError&) {
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 0);

    {
        Transaction transaction(db);
        db.exec(u"INSERT INTO T VALUES(2)");
        transaction.commit();
        EXPECT_FALSE(db.inTransaction());
        EXPECT_THROW(transaction.commit(), DbError);
    }
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 1);

    // A transaction ended by SQL of its own leaves nothing for the guard to roll back.
    {
        Transaction transaction(db);
        db.exec(u"INSERT INTO T VALUES(3); COMMIT;");
    }
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 2);

    Transaction outer(db);
    EXPECT_THROW(Transaction inner(db), DbError);
}

TEST_F(DatabaseTest, SavepointRollbackKeepsTheOuterWork)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(a LONG_INT)");
    {
        Transaction transaction(db);
        db.exec(u"INSERT INTO T VALUES(1)");
        {
            Savepoint apply(db, QStringLiteral("apply_1"));
            db.exec(u"INSERT INTO T VALUES(2)");
        }
        EXPECT_TRUE(db.inTransaction());
        {
            Savepoint apply(db, QStringLiteral("apply_2"));
            db.exec(u"INSERT INTO T VALUES(3)");
            apply.release();
            EXPECT_THROW(apply.release(), DbError);
        }
        transaction.commit();
    }
    EXPECT_EQ(scalar(db, u"SELECT group_concat(a) FROM (SELECT a FROM T ORDER BY a)").toString(),
              QStringLiteral("1,3"));

    for (const char* name : {"", "a b", "x\"; DROP TABLE T; --", "名"}) {
        EXPECT_THROW(Savepoint(db, QString::fromUtf8(name)), DbError) << name;
    }
    EXPECT_EQ(rowCount(db, QStringLiteral("T")), 2);
}

TEST_F(DatabaseTest, WriterBlockedPastTheBusyTimeoutGetsABusyError)
{
    Database first = create();
    first.exec(u"CREATE TABLE T(a LONG_INT)");
    Database second = Database::open(path(), OpenMode::ReadWrite, 50);

    Transaction holding(first);
    first.exec(u"INSERT INTO T VALUES(1)");
    for (const auto& attempt : {std::function<void()>([&] { second.exec(u"INSERT INTO T VALUES(2)"); }),
                                std::function<void()>([&] { Transaction other(second); })}) {
        try {
            attempt();
            ADD_FAILURE() << "a write went through a held lock";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.isBusy()) << error.what();
        }
    }
    EXPECT_FALSE(second.inTransaction());
    // Readers still see the last committed state meanwhile.
    EXPECT_EQ(rowCount(second, QStringLiteral("T")), 0);

    holding.commit();
    EXPECT_NO_THROW(second.exec(u"INSERT INTO T VALUES(2)"));
    EXPECT_EQ(rowCount(first, QStringLiteral("T")), 2);
}

TEST_F(DatabaseTest, MovedConnectionsAndStatementsKeepWorking)
{
    Database db = create();
    db.exec(u"CREATE TABLE T(a LONG_INT); INSERT INTO T VALUES(5);");
    Database moved = std::move(db);
    Statement statement = moved.prepare(u"SELECT a FROM T");
    Statement other = std::move(statement);
    ASSERT_TRUE(other.step());
    EXPECT_EQ(other.value(0).toLongLong(), 5);
    EXPECT_EQ(moved.path(), path());
}
