/*
 * Checks how applying deltas reuses prepared statements. In one apply, rows that write the same
 * columns through one statement must each store their own values, and a row that fails must not
 * stop or spoil the rows after it. Across applies, an ApplyStatements cache passed in through
 * ApplyOptions keeps its statements, goes on writing correctly after ALTER TABLE, and ends at
 * exactly its Kept size after more distinct statements than that. The second test calls
 * server::applyDelta directly on a connection of its own and uses the session only to obtain the
 * empty packet's fields.
 */
#include "SessionTestSupport.h"

#include "appserver/ApplyEngine.h"

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// A condition that is never true returns no rows but still the table's full field list, which the
// builders need to make inserts.
const QString kEmptyLines = QStringLiteral("select * from D_XFDetail where 1<>1");

QVariant storedValue(const ApplyResult& result, const DataPacket& packet, int row, const char* field)
{
    // Reads a field of a row the apply stored, by the field's index in packet. QList::value gives
    // a default QVariant for an out-of-range row or for the index -1 of an unknown field.
    return result.rows.value(row).stored.value(packet.fieldIndex(QString::fromLatin1(field)));
}

} // namespace

// The rows of one apply that write the same columns run one prepared statement in turn: each
// must still write and read back its own values, whatever the rows before it wrote or failed.
TEST_F(SessionTest, RowsWritingTheSameColumnsEachKeepTheirOwnValues)
{
    const auto session = greeted();
    const DataPacket empty = open(*session, kEmptyLines);
    // Rows one and three assign the same columns, and row two, assigning only BNo, sits between
    // them; row three must store its own Total and BNo.
    const ApplyResult inserted = apply(*session, DeltaBuilder(empty)
                                                     .insert({{QStringLiteral("BNo"), QStringLiteral("B1")},
                                                              {QStringLiteral("Total"), money("1.5")}})
                                                     .insert({{QStringLiteral("BNo"), QStringLiteral("B2")}})
                                                     .insert({{QStringLiteral("BNo"), QStringLiteral("B3")},
                                                              {QStringLiteral("Total"), money("2.5")}})
                                                     .delta());
    ASSERT_EQ(inserted.errorCount, 0);
    EXPECT_EQ(storedValue(inserted, empty, 0, "Total"), money("1.5"));
    EXPECT_EQ(storedValue(inserted, empty, 2, "Total"), money("2.5"));
    EXPECT_EQ(storedValue(inserted, empty, 2, "BNo"), QVariant(QStringLiteral("B3")));
    // Aut_ID values are consecutive in delta order: if row one got 10, rows two and three got 11
    // and 12.
    const qint64 firstId = storedValue(inserted, empty, 0, "Aut_ID").toLongLong();
    EXPECT_EQ(storedValue(inserted, empty, 1, "Aut_ID").toLongLong(), firstId + 1);
    EXPECT_EQ(storedValue(inserted, empty, 2, "Aut_ID").toLongLong(), firstId + 2);

    // Ordered by BNo, so packet rows 0, 1 and 2 are B1, B2 and B3.
    const DataPacket lines = open(*session, QStringLiteral("select * from D_XFDetail order by BNo"));
    // B1 now differs from the row read into lines, so its modify fails with RecordChangedMessage.
    execute(*session, QStringLiteral("update D_XFDetail set Total = 7 where BNo = 'B1'"));
    // The rows go in the order B1, B3, B2, and maxErrors -1 lets the two after the failed B1 still
    // be applied.
    const ApplyResult modified = apply(*session,
                                       DeltaBuilder(lines)
                                           .modify(0, {{QStringLiteral("Total"), money("9")}})   // changed since read
                                           .modify(2, {{QStringLiteral("Total"), money("4")}})
                                           .modify(1, {{QStringLiteral("Total"), money("3")}})
                                           .delta(),
                                       QStringLiteral("DPSQL1"), -1);
    EXPECT_EQ(modified.errorCount, 1);
    EXPECT_EQ(modified.rows.value(0).error, server::RecordChangedMessage);
    // Result rows follow the delta's order, not the packet's: result row 1 is B3 stored as 4, and
    // result row 2 is B2 stored as 3.
    EXPECT_EQ(storedValue(modified, lines, 1, "Total"), money("4"));
    EXPECT_EQ(storedValue(modified, lines, 2, "Total"), money("3"));
    // Read by another connection: the apply was committed with the rows that succeeded.
    EXPECT_EQ(scalar(QStringLiteral("select Total from D_XFDetail where BNo = 'B1'")).toDouble(), 7.0);
    EXPECT_EQ(scalar(QStringLiteral("select Total from D_XFDetail where BNo = 'B2'")).toDouble(), 3.0);
    EXPECT_EQ(scalar(QStringLiteral("select Total from D_XFDetail where BNo = 'B3'")).toDouble(), 4.0);
}

// A session keeps its apply statements from one apply to the next, a bounded number of them,
// and they still write what each apply asks after the schema changed underneath.
TEST_F(SessionTest, ApplyStatementsAreKeptBetweenAppliesWithinTheirBound)
{
    // A connection of the test's own on the database file, used with applyDelta directly instead
    // of through the session.
    db::Database database = db::Database::open(databasePath());
    server::ApplyStatements statements;
    server::ApplyOptions options;
    // The cache is passed by pointer and lives for the whole test, across every apply and the use
    // calls below.
    options.statements = &statements;
    const auto session = greeted();
    const DataPacket empty = open(*session, kEmptyLines);
    const auto insertLine = [&](const QString& bill) {
        const Delta delta = DeltaBuilder(empty).insert({{QStringLiteral("BNo"), bill}, {QStringLiteral("Total"), money("1")}}).delta();
        return server::applyDelta(database, delta, options);
    };
    ASSERT_EQ(insertLine(QStringLiteral("K1")).errorCount, 0);
    // The size after the first apply. The second apply writes the same columns, so it must reuse
    // these entries and add none.
    const std::size_t kept = statements.size();
    EXPECT_GT(kept, 0u);
    ASSERT_EQ(insertLine(QStringLiteral("K2")).errorCount, 0);
    EXPECT_EQ(statements.size(), kept) << "the second apply prepared its statements again";

    // The schema changes on the same connection. The third insert must still succeed and store K3,
    // whether its statement is reused or prepared again.
    database.exec(u"ALTER TABLE D_XFDetail ADD COLUMN Extra INTEGER");
    const ApplyResult afterChange = insertLine(QStringLiteral("K3"));
    ASSERT_EQ(afterChange.errorCount, 0);
    EXPECT_EQ(storedValue(afterChange, empty, 0, "BNo"), QVariant(QStringLiteral("K3")));

    // Kept plus eight distinct SQL texts through use() overflow the cache, and its size must end
    // at exactly Kept.
    for (int width = 0; width < int(server::ApplyStatements::Kept) + 8; ++width)
        statements.use(database, QStringLiteral("select %1").arg(width));
    EXPECT_EQ(statements.size(), server::ApplyStatements::Kept);
    // The inserts of K1, K2 and K3 are all in the file.
    EXPECT_EQ(count(QStringLiteral("D_XFDetail"), QStringLiteral("BNo like 'K%'")), 3);
}
