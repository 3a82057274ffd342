/*
 * Tests how a session applies client deltas to the database and reports each row's outcome. Each
 * test gets a session from greeted(), reads a packet with open() (a "where 1<>1" query gives the
 * fields with no rows), builds a Delta on that packet with DeltaBuilder, and checks the
 * ApplyResult's errorCount, its per-row entries and the table counts afterwards. The cases cover
 * inserts that return their stored row, transactions that keep or drop every apply in them,
 * failures that undo the whole apply unless an error limit allows otherwise, and how a changed or
 * deleted row is found again. They also cover rows refused because they were changed or moved
 * meanwhile, fields that are never written, and deltas refused outright. The fixture's B_User
 * starts with one row whose U_ID is '00', and several tests count on it.
 */
#include "SessionTestSupport.h"

#include "appserver/ApplyEngine.h"
#include "text/JetDate.h"

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// The condition is never true, so the packet carries the table's fields and no rows; it serves as
// the template for inserts.
const QString kEmptyUsers = QStringLiteral("select * from B_User where 1<>1");
const QString kEmptyLines = QStringLiteral("select * from D_XFDetail where 1<>1");

// Builds the two values of a B_User insert, the U_ID key and the name, from UTF-8 text.
NamedValues user(const char* code, const char* name)
{
    return {{QStringLiteral("U_ID"), QString::fromUtf8(code)}, {QStringLiteral("U_Name"), QString::fromUtf8(name)}};
}

} // namespace

TEST_F(SessionTest, InsertedRowsComeBackWithTheirKeyAndDefaults)
{
    const auto session = greeted();
    const DataPacket empty = open(*session, QStringLiteral("select * from D_XFMaster where 1<>1"));
    // Aut_ID is sent as a null QVariant, so the database has to generate it.
    const Delta delta = DeltaBuilder(empty)
                            .insert({{QStringLiteral("BNo"), QStringLiteral("B001")},
                                     {QStringLiteral("Total"), money("10.12345")},
                                     {QStringLiteral("Aut_ID"), QVariant()}})
                            .delta();
    const ApplyResult result = apply(*session, delta);
    ASSERT_EQ(result.errorCount, 0);
    // The single insert succeeded, so its one entry is the inserted row with its stored values.
    ASSERT_EQ(result.rows.size(), 1);
    const QVariantList& stored = result.rows[0].stored;
    // The stored row has one value per field of the packet, in packet order, so the packet's
    // fieldIndex addresses it.
    ASSERT_EQ(stored.size(), empty.fields.size());
    const auto field = [&](const char* name) { return stored.at(empty.fieldIndex(QString::fromLatin1(name))); };
    // The key sent back must be the one the table now holds, not the null that was sent.
    EXPECT_EQ(field("Aut_ID").toLongLong(), scalar(QStringLiteral("select Aut_ID from D_XFMaster")).toLongLong());
    EXPECT_GT(field("Aut_ID").toLongLong(), 0);
    // GType and isFinish were never sent; these are the table's defaults filled in on insert.
    EXPECT_EQ(field("GType").toLongLong(), -1);
    EXPECT_EQ(field("isFinish"), QVariant(false));
    EXPECT_EQ(field("Total").value<Money>(), *Money::parse(u"10.1235"));   // stored to four decimals
    // CName was not given and has no default, so it comes back null, an invalid QVariant.
    EXPECT_FALSE(field("CName").isValid());
}

TEST_F(SessionTest, TransactionKeepsOrDropsEveryApplyInIt)
{
    // Runs once to commit and once to roll back, on a fresh session each time.
    for (const TransactionOp end : {TransactionOp::Commit, TransactionOp::Rollback}) {
        SCOPED_TRACE(int(end));
        const auto session = greeted();
        expectReply<TransactionReply>(transaction(*session, TransactionOp::Begin));
        EXPECT_TRUE(session->inTransaction());
        const DataPacket users = open(*session, kEmptyUsers);
        EXPECT_EQ(apply(*session, DeltaBuilder(users).insert(user("01", "甲")).delta()).errorCount, 0);
        const DataPacket lines = open(*session, kEmptyLines);
        // The lines go in under the provider name DPSQL2, and the transaction covers this apply as
        // well.
        EXPECT_EQ(apply(*session, DeltaBuilder(lines).insert({{QStringLiteral("BNo"), QStringLiteral("B1")}}).delta(),
                        QStringLiteral("DPSQL2"))
                      .errorCount,
                  0);
        // A plain statement inside the transaction counts too; it touches the one line just
        // inserted.
        EXPECT_EQ(execute(*session, QStringLiteral("update D_XFDetail set EID = 'E1'")), 1);
        expectReply<TransactionReply>(transaction(*session, end));
        EXPECT_FALSE(session->inTransaction());
        // On commit the user '01' and the line with EID 'E1' each remain once; on rollback neither
        // does.
        const qint64 kept = end == TransactionOp::Commit ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("B_User"), QStringLiteral("U_ID = '01'")), kept);
        EXPECT_EQ(count(QStringLiteral("D_XFDetail"), QStringLiteral("EID = 'E1'")), kept);
        // Clears what the commit kept so that the rollback pass can insert '01' again without a
        // unique-key error.
        execute(*session, QStringLiteral("delete from B_User where U_ID = '01'"));
        execute(*session, QStringLiteral("delete from D_XFDetail"));
    }
}

TEST_F(SessionTest, CommitOrRollbackWithoutTransactionIsAnError)
{
    const auto session = greeted();
    for (const TransactionOp op : {TransactionOp::Commit, TransactionOp::Rollback}) {
        // Both ends fail the same way while no transaction is open.
        const ErrorReply error = expectError(transaction(*session, op), ErrorKind::ServerError);
        EXPECT_TRUE(error.message.contains(QStringLiteral("no transaction"))) << error.message.toStdString();
    }
    expectReply<TransactionReply>(transaction(*session, TransactionOp::Begin));
    // A second Begin is refused, but the transaction already open stays open.
    expectError(transaction(*session, TransactionOp::Begin), ErrorKind::ServerError);
    EXPECT_TRUE(session->inTransaction());
}

TEST_F(SessionTest, ClosingInsideTransactionLeavesNothingAndFreesTheLockAtOnce)
{
    auto first = greeted();
    expectReply<TransactionReply>(transaction(*first, TransactionOp::Begin));
    apply(*first, DeltaBuilder(open(*first, kEmptyUsers)).insert(user("01", "甲")).delta());

    // While the transaction is open, another writer waits out its busy time and is told why.
    const auto second = greeted();
    // The second session's Begin fails while the first holds the lock, and the message names the
    // lock.
    const ErrorReply busy = expectError(transaction(*second, TransactionOp::Begin), ErrorKind::ServerError);
    EXPECT_TRUE(busy.message.contains(QStringLiteral("locked"))) << busy.message.toStdString();
    const ApplyReply* none = nullptr;
    const Reply blocked = second->handle(ApplyRequest{QStringLiteral("DPSQL1"),
                                                      DeltaBuilder(open(*second, kEmptyUsers)).insert(user("02", "乙")).delta(), 0});
    none = std::get_if<ApplyReply>(&blocked);
    // get_if gives null when the reply is not an ApplyReply, such as an error reply; either that
    // or a result with errors passes.
    EXPECT_TRUE(none == nullptr || none->result.errorCount > 0) << "a blocked apply reported success";

    // Releasing the first session ends it while its transaction is open; the checks below need its
    // insert undone and the lock free at once.
    first.reset();
    expectReply<TransactionReply>(transaction(*second, TransactionOp::Begin));
    EXPECT_EQ(apply(*second, DeltaBuilder(open(*second, kEmptyUsers)).insert(user("02", "乙")).delta()).errorCount, 0);
    expectReply<TransactionReply>(transaction(*second, TransactionOp::Commit));
    // User '01' was never committed, so it is gone; '02' was committed by the second session.
    EXPECT_EQ(count(QStringLiteral("B_User"), QStringLiteral("U_ID = '01'")), 0);
    EXPECT_EQ(count(QStringLiteral("B_User"), QStringLiteral("U_ID = '02'")), 1);
}

TEST_F(SessionTest, RollbackOpenTransactionUndoesIt)
{
    const auto session = greeted();
    expectReply<TransactionReply>(transaction(*session, TransactionOp::Begin));
    execute(*session, QStringLiteral("delete from B_User"));
    session->rollbackOpenTransaction();
    EXPECT_FALSE(session->inTransaction());
    // The delete is undone, leaving just the seeded user.
    EXPECT_EQ(count(QStringLiteral("B_User")), 1);
}

TEST_F(SessionTest, UniqueIndexViolationFailsTheWholeApplyAndIsLoggedOnce)
{
    const auto session = greeted();
    // The middle row repeats the seeded key '00', so it breaks the unique index.
    const Delta delta = DeltaBuilder(open(*session, kEmptyUsers))
                            .insert(user("01", "甲"))
                            .insert(user("00", "重复"))
                            .insert(user("03", "丙"))
                            .delta();
    const ApplyResult result = apply(*session, delta);
    EXPECT_EQ(result.errorCount, 1);
    // Only the failing row is listed: index 1 is the "00" insert, and it has no stored values.
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(result.rows[0].row, 1);
    EXPECT_TRUE(result.rows[0].error.contains(QStringLiteral("UNIQUE"))) << result.rows[0].error.toStdString();
    EXPECT_TRUE(result.rows[0].stored.isEmpty());
    // The '01' inserted before the failure is undone too, leaving just the seeded user.
    EXPECT_EQ(count(QStringLiteral("B_User")), 1);
    const QList<IniEntry> log = errorLogEntries();
    ASSERT_EQ(log.size(), 1);
    // The failure is written to the error log once, with the same text as the row's error.
    EXPECT_EQ(log[0].value, result.rows[0].error);
}

TEST_F(SessionTest, ErrorLimitAboveZeroKeepsTheRowsThatSucceeded)
{
    struct LimitCase {
        int maxErrors;
        qint64 usersAfter;   // the administrator plus what was kept
    };
    // With a limit of 1 or -1 the two good rows stay (1 seeded + 2 = 3); with 0 the one failure
    // undoes them all, leaving 1.
    const LimitCase cases[] = {{1, 3}, {-1, 3}, {0, 1}};
    for (const LimitCase& test : cases) {
        SCOPED_TRACE(test.maxErrors);
        const auto session = greeted();
        const Delta delta = DeltaBuilder(open(*session, kEmptyUsers))
                                .insert(user("01", "甲"))
                                .insert(user("00", "重复"))
                                .insert(user("03", "丙"))
                                .delta();
        const ApplyResult result = apply(*session, delta, QStringLiteral("DPSQL1"), test.maxErrors);
        EXPECT_EQ(result.errorCount, 1);
        EXPECT_EQ(count(QStringLiteral("B_User")), test.usersAfter);
        // Removes all but the seeded user so that the next case starts from the same table.
        execute(*session, QStringLiteral("delete from B_User where U_ID <> '00'"));
    }
}

// A row of a table with a key is found by its key and the original values of what the change
// writes: another session's change to other columns is kept, one to the same column refuses it.
TEST_F(SessionTest, ARowIsFoundByItsKeyAndTheValuesItsChangeOverwrites)
{
    const auto reader = greeted();
    const auto writer = greeted();
    const DataPacket users = open(*reader, QStringLiteral("select * from B_User"));
    // Another session changes U_Right on every row after the reader took its packet.
    execute(*writer, QStringLiteral("update B_User set U_Right = 5"));

    // The change writes only U_Name, whose original value is still stored, so the row is found
    // despite the other change.
    const ApplyResult otherColumn =
        apply(*reader, DeltaBuilder(users).modify(0, {{QStringLiteral("U_Name"), QStringLiteral("新")}}).delta());
    ASSERT_EQ(otherColumn.errorCount, 0) << otherColumn.rows.value(0).error.toStdString();
    EXPECT_EQ(count(QStringLiteral("B_User"), QStringLiteral("U_Name = '新' and U_Right = 5")), 1);
    // The stored row comes back with the other session's value, so the client holds the row as it is.
    EXPECT_EQ(otherColumn.rows[0].stored.at(users.fieldIndex(u"U_Right")).toLongLong(), 5);

    // The same packet still holds the name as read before: writing the name again finds no row.
    const ApplyResult sameColumn =
        apply(*reader, DeltaBuilder(users).modify(0, {{QStringLiteral("U_Name"), QStringLiteral("旧")}}).delta());
    // The packet still holds the name as first read, but the table now holds '新', so no row
    // matches.
    EXPECT_EQ(sameColumn.errorCount, 1);
    ASSERT_EQ(sameColumn.rows.size(), 1);
    EXPECT_EQ(sameColumn.rows[0].error, server::RecordChangedMessage);
    // Only this refused change is logged; the successful change before it added no entry.
    EXPECT_EQ(errorLogEntries().size(), 1);
    EXPECT_EQ(count(QStringLiteral("B_User"), QStringLiteral("U_Name = '新'")), 1);

    // A delete overwrites no value: the key finds the row, and once it is gone nothing does.
    EXPECT_EQ(apply(*reader, DeltaBuilder(users).remove(0).delta()).errorCount, 0);
    // The seeded user was the packet's row 0 and is now deleted, so the table is empty and the
    // repeated delete finds nothing.
    EXPECT_EQ(count(QStringLiteral("B_User")), 0);
    EXPECT_EQ(apply(*reader, DeltaBuilder(users).remove(0).delta()).errorCount, 1);
}

// A row is written only where it still belongs: a line a split or move gave to another bill or
// room since it was read refuses a change or delete of what it holds, and so does a card movement
// given to another card; a change elsewhere that leaves its owner keeps the save going.
TEST_F(SessionTest, ARowMovedToAnotherOwnerMeanwhileIsRefused)
{
    // Each case names the table, the insert that sets it up, another session's change made after
    // the read, whether the reader deletes rather than changes row 0, and whether that must be
    // refused.
    const struct {
        const char* what;
        const char* table;
        const char* insert;
        const char* meanwhile;
        bool remove;
        bool refused;
    } cases[] = {
        {"a line split to another bill", "D_XFDetail", "insert into D_XFDetail(BNo,R_ID,Discount) values('B1','A01',1)",
         "update D_XFDetail set BNo='B2'", false, true},
        {"a line moved to another room", "D_XFDetail", "insert into D_XFDetail(BNo,R_ID,Discount) values('B1','A01',1)",
         "update D_XFDetail set R_ID='A02'", false, true},
        {"a line split away, deleted", "D_XFDetail", "insert into D_XFDetail(BNo,R_ID,Discount) values('B1','A01',1)",
         "update D_XFDetail set BNo='B2'", true, true},
        {"a line whose minutes the board wrote", "D_XFDetail",
         "insert into D_XFDetail(BNo,R_ID,Discount) values('B1','A01',1)", "update D_XFDetail set TotalTime=30", false,
         false},
        {"a bill's room row split to another bill, deleted", "D_XFMasterRoom",
         "insert into D_XFMasterRoom(BNo,R_ID,Discount) values('B1','A01',1)", "update D_XFMasterRoom set BNo='B2'", true,
         true},
        {"a bill moved to another room", "D_XFMaster", "insert into D_XFMaster(BNo,R_ID,Discount) values('B1','A01',1)",
         "update D_XFMaster set R_ID='A02'", false, true},
        {"a top-up given to another card", "P_VIPMoney",
         "insert into P_VIPMoney(PYID,PAut_ID,P_VIP,PMemo) values('C1',1,'V1','')", "update P_VIPMoney set PAut_ID=2,P_VIP='V2'",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reader = greeted();
        const auto other = greeted();
        const QString table = QString::fromLatin1(c.table);
        // The table is emptied first, so the inserted row is row 0 of the read and the only row
        // counted at the end.
        execute(*other, QStringLiteral("delete from %1").arg(table));
        execute(*other, QString::fromLatin1(c.insert));
        const DataPacket read = open(*reader, QStringLiteral("select * from %1").arg(table));
        execute(*other, QString::fromLatin1(c.meanwhile));

        // P_VIPMoney rows are changed in PMemo; the other tables are changed in Discount, from 1
        // to 0.5.
        const bool memo = table == QStringLiteral("P_VIPMoney");
        const ApplyResult result = apply(
            *reader, c.remove ? DeltaBuilder(read).remove(0).delta()
                              : DeltaBuilder(read)
                                    .modify(0, {memo ? NamedValues::value_type{QStringLiteral("PMemo"), QStringLiteral("改")}
                                                     : NamedValues::value_type{QStringLiteral("Discount"), money("0.5")}})
                                    .delta());
        EXPECT_EQ(result.errorCount, c.refused ? 1 : 0);
        // value(0) gives a default entry with an empty error if nothing is listed, so an accepted
        // row passes whether or not it has an entry.
        EXPECT_EQ(result.rows.value(0).error, c.refused ? server::RecordChangedMessage : QString());
        // A refused delete leaves the row, and an accepted change keeps it, so one row remains
        // either way.
        EXPECT_EQ(count(table), 1);
    }
}

// Read without its key, a row is found by all its values.
TEST_F(SessionTest, RowReadWithoutItsKeyIsFoundByAllItsValues)
{
    const auto session = greeted();
    execute(*session, QStringLiteral("insert into B_BaseType (BType, TName, TID) values ('G', '饮料', '01')"));
    // The selected columns do not include the key, so the row can only be found by its values.
    const DataPacket types = open(*session, QStringLiteral("select BType, TName, TID from B_BaseType where BType = 'G'"));
    // TID is no longer the '01' the packet holds, so a match on all values finds nothing.
    execute(*session, QStringLiteral("update B_BaseType set TID = '02'"));
    const ApplyResult modified =
        apply(*session, DeltaBuilder(types).modify(0, {{QStringLiteral("TName"), QStringLiteral("茶")}}).delta());
    EXPECT_EQ(modified.errorCount, 1);
    EXPECT_EQ(modified.rows.value(0).error, server::RecordChangedMessage);
}

// Rows read without their key can be told apart only by their values; two equal rows are never
// changed together.
TEST_F(SessionTest, RowMatchingSeveralStoredRowsFails)
{
    const auto session = greeted();
    // Two identical rows, so a match on their values finds both.
    execute(*session, QStringLiteral("insert into B_BaseType (BType, TName) values ('G', '饮料')"));
    execute(*session, QStringLiteral("insert into B_BaseType (BType, TName) values ('G', '饮料')"));
    const DataPacket types = open(*session, QStringLiteral("select BType, TName from B_BaseType"));
    const ApplyResult modified =
        apply(*session, DeltaBuilder(types).modify(0, {{QStringLiteral("TName"), QStringLiteral("茶")}}).delta());
    EXPECT_EQ(modified.errorCount, 1);
    EXPECT_EQ(modified.rows.value(0).error, server::RecordChangedMessage);
    // The delete is refused for the same reason, and both rows remain.
    EXPECT_EQ(apply(*session, DeltaBuilder(types).remove(0).delta()).errorCount, 1);
    EXPECT_EQ(count(QStringLiteral("B_BaseType"), QStringLiteral("TName = '饮料'")), 2);
}

// Values computed by SQL, a date-time computed from another, and NULL originals still find their row.
TEST_F(SessionTest, WhereAllLocatesComputedMoneyDatesAndNulls)
{
    const auto session = greeted();
    const DataPacket empty = open(*session, kEmptyLines);
    const QDateTime begin(QDate(2024, 5, 1), QTime(10, 20, 30));
    apply(*session, DeltaBuilder(empty)
                        .insert({{QStringLiteral("BNo"), QStringLiteral("B1")},
                                 {QStringLiteral("YPrice"), money("12.34")},
                                 {QStringLiteral("Amount"), money("3")},
                                 {QStringLiteral("BeginDate"), begin}})
                        .delta());
    // Total becomes 12.34 × 3 × 0.9 = 33.318, and EndDate becomes BeginDate plus 8/1440 of a day,
    // 8 minutes.
    EXPECT_EQ(execute(*session, QStringLiteral("update D_XFDetail set Total = YPrice*Amount*0.9, "
                                               "EndDate = BeginDate + 8/1440, TotalTime = 8")),
              1);

    const DataPacket lines = open(*session, QStringLiteral("select * from D_XFDetail"));
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(valueOf(lines, 0, u"Total").value<Money>(), *Money::parse(u"33.318"));
    // 10:20:30 plus 8 minutes is 10:28:30.
    EXPECT_EQ(valueOf(lines, 0, u"EndDate").toDateTime(), begin.addSecs(8 * 60));
    // EID was never set, so its original value is NULL.
    EXPECT_FALSE(valueOf(lines, 0, u"EID").isValid());

    // Finding the row needs the computed money, the computed date-time and the NULL to match what
    // is stored.
    const ApplyResult modified =
        apply(*session, DeltaBuilder(lines).modify(0, {{QStringLiteral("DMemo"), QStringLiteral("改")}}).delta());
    ASSERT_EQ(modified.errorCount, 0) << modified.rows.value(0).error.toStdString();
    EXPECT_EQ(modified.rows[0].stored.at(lines.fieldIndex(u"DMemo")).toString(), QStringLiteral("改"));
    EXPECT_EQ(count(QStringLiteral("D_XFDetail"), QStringLiteral("DMemo = '改'")), 1);

    // The delete works from a fresh read, which holds DMemo as it is now stored.
    const DataPacket reread = open(*session, QStringLiteral("select * from D_XFDetail"));
    EXPECT_EQ(apply(*session, DeltaBuilder(reread).remove(0).delta()).errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("D_XFDetail")), 0);
}

TEST_F(SessionTest, ExpressionAndJoinedFieldsAreNeverWritten)
{
    const auto session = greeted();
    execute(*session, QStringLiteral("insert into B_BaseType (BType, TName) values ('G', '饮料')"));
    execute(*session, QStringLiteral("insert into B_Goods (G_ID, G_Name, GType) values ('001', '茶', '饮料')"));
    // TName comes from the joined table and Twice from an expression; only the B_Goods columns
    // belong to the table that is written.
    const DataPacket goods = open(*session, QStringLiteral(
        "select g.*, t.TName, g.S_Price*2 as Twice from B_Goods g left join B_BaseType t on g.GType = t.TName"));
    const ApplyResult result = apply(*session, DeltaBuilder(goods)
                                                   .modify(0, {{QStringLiteral("G_Name"), QStringLiteral("红茶")},
                                                               {QStringLiteral("TName"), QStringLiteral("改名")},
                                                               {QStringLiteral("Twice"), money("9")}})
                                                   .delta());
    ASSERT_EQ(result.errorCount, 0) << result.rows.value(0).error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select G_Name from B_Goods")).toString(), QStringLiteral("红茶"));
    // The joined table keeps its name even though the delta sent a new one.
    EXPECT_EQ(scalar(QStringLiteral("select TName from B_BaseType")).toString(), QStringLiteral("饮料"));
    // Twice comes back as the 9 that was sent, not recomputed from S_Price.
    EXPECT_EQ(result.rows[0].stored.at(goods.fieldIndex(u"Twice")).value<Money>(), *Money::parse(u"9"));

    Delta noTable;
    // Fields from count(*) belong to no table, so the apply has nothing to write to and answers
    // with an error.
    noTable.fields = open(*session, QStringLiteral("select count(*) as N from B_Goods")).fields;
    noTable.rows.append(RowChange{});
    expectError(session->handle(ApplyRequest{QStringLiteral("DPSQL1"), noTable, 0}), ErrorKind::ServerError);
}

// New rows in column form are an upload's, taken only by the head office inside a batch: here the
// apply fails whole rather than answer as written.
TEST_F(SessionTest, RowsInColumnFormAreRefusedNotDropped)
{
    const auto session = greeted();
    const DataPacket users = open(*session, kEmptyUsers);
    Delta inColumns;
    inColumns.fields = users.fields;
    // The column-form part has the users' fields and one row that is null except for U_ID.
    DataPacket part(users.fields, {});
    QVariantList row(users.fields.size());
    row[users.fieldIndex(u"U_ID")] = QStringLiteral("U1");
    part.appendRow(row);
    inColumns.insertedParts.push_back(part);
    Delta nested = DeltaBuilder(users).insert(user("U2", "乙")).delta();
    // The same column-form delta also travels as the detail of an ordinary insert of 'U2'.
    nested.rows[0].details.push_back(inColumns);

    const qint64 before = scalar(QStringLiteral("select count(*) from B_User")).toLongLong();
    for (const Delta& delta : {inColumns, nested}) {
        expectError(session->handle(ApplyRequest{QStringLiteral("DPSQL1"), delta, 0}), ErrorKind::ServerError);
        // Neither delta changes B_User: even the ordinary 'U2' insert of the nested one is not
        // kept.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from B_User")).toLongLong(), before);
    }
}
