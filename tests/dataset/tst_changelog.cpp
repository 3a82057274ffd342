/*
 * Exercises ClientDataset's change log over a FakeConnection, whose module answers Open from
 * laid-out packets and records each Apply. Each test starts from the goods packet opened under
 * provider DPSQL1, with defaults set so stored inserts come back as the server would return them.
 * The tests cover which delta each sequence of edits sends and how apply results merge or leave
 * the log. They also check cancel, refresh, navigation, field lookup, the signals, and
 * DatasetTransaction, which holds merges until commit.
 */
#include "dataset/ClientDataset.h"
#include "dataset/DatasetErrors.h"
#include "dataset/DatasetTransaction.h"

#include "DatasetFixtures.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// These texts are the keys of the fake module's packets. An Open with any other text gets a server
// error.
const QString GoodsSql = QStringLiteral("select * from B_Goods");
const QString EmptyGoodsSql = QStringLiteral("select * from B_Goods where 1<>1");

// Field positions in goodsFields order, used for row indexes and assigned flags.
enum Column { AutId, Code, Name, Price, InDate, IsCh, Amount, Total };

class ChangeLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.module->packets.insert(GoodsSql, goodsPacket());
        server.module->packets.insert(EmptyGoodsSql, emptyPacket(goodsFields()));
        // storeRow fills unassigned insert fields from these defaults. Aut_ID comes from
        // nextAutoId, starting at 100.
        server.module->defaults.insert(QStringLiteral("isCH"), false);
        server.module->defaults.insert(QStringLiteral("Amount"), 0.0);
        goods.setConnection(&server.connection);
        goods.setProviderName(QStringLiteral("DPSQL1"));
        // The dataset opens on row 0, the A01 row, so actions that do not move first work on it.
        goods.open(GoodsSql);
    }

    // Builds a fresh packet each time, so this returns the values as first read, whatever the
    // dataset or the fake stored since.
    QVariantList readRow(int row) const { return goodsPacket().row(row); }
    qsizetype applyCount() const { return server.module->applies.size(); }

    // Declared before goods, so goods is destroyed first while the connection it points to still
    // exists.
    FakeConnection server;
    ClientDataset goods;
};

} // namespace

TEST_F(ChangeLog, EachRowStateSendsItsExactDelta)
{
    // One flag per goods field. For example, only({Code, Price}) sets indexes 1 and 3.
    const QList<bool> none(8, false);
    const auto only = [&](std::initializer_list<int> fields) {
        QList<bool> flags = none;
        for (int field : fields)
            flags[field] = true;
        return flags;
    };
    const QVariantList beer = readRow(1);
    const QVariantList cola = readRow(0);
    const QVariantList tea = readRow(2);
    // The current values of the expected inserts: every field NULL except code and price.
    QVariantList newRow(8);
    newRow[Code] = QStringLiteral("D04");
    newRow[Price] = moneyValue("4.5");

    struct Case {
        const char* name;
        std::function<void(ClientDataset&)> action;
        QList<RowChange> expected;
    };
    const QList<Case> cases = {
        {"browsing sends nothing",
         [](ClientDataset& ds) {
             ds.last();
             ds.edit();
             ds.post();
         },
         {}},
        {"an insert sends only the fields given a value, NULL included",
         [](ClientDataset& ds) {
             ds.append();
             ds.field("g_id").setAsString("D04");
             ds.field("S_Price").setAsString("4.5");
             // Clearing writes NULL but still counts as given. The expected row keeps isCH NULL
             // while its flag is set.
             ds.field("isCH").clear();
             ds.post();
         },
         {change(ChangeKind::Insert, {}, newRow, only({Code, Price, IsCh}))}},
        {"a modify sends the changed field and every original",
         [](ClientDataset& ds) {
             ds.moveTo(1);
             ds.edit();
             ds.field("G_Name").setAsString("Beer 330ml");
             ds.post();
         },
         {change(ChangeKind::Modify, beer, with(beer, Name, QStringLiteral("Beer 330ml")), only({Name}))}},
        {"a second modify keeps the first originals",
         [](ClientDataset& ds) {
             ds.edit();
             // The second post writes price 5 as a plain number, yet it arrives as money 5. The
             // originals stay those of the cola row as opened, not the 4 of the first post.
             ds.field("S_Price").setAsMoney(Money::fromWhole(4));
             ds.post();
             ds.edit();
             ds.field("S_Price").setValue(5);
             ds.field("G_Name").setAsString("Cola");
             ds.post();
         },
         {change(ChangeKind::Modify, cola,
                 with(with(cola, Price, moneyValue("5")), Name, QStringLiteral("Cola")), only({Name, Price}))}},
        {"a modify back to the original value is no change",
         [](ClientDataset& ds) {
             ds.edit();
             ds.field("S_Price").setAsString("4");
             ds.post();
             ds.edit();
             // 3.50 equals the original 3.5 as money, so the row leaves the log.
             ds.field("S_Price").setAsString("3.50");
             ds.post();
         },
         {}},
        {"a delete of a modified row sends the originals",
         [](ClientDataset& ds) {
             ds.edit();
             ds.field("S_Price").setAsString("4");
             ds.post();
             // The Delete carries the originals as read (price 3.5), not the posted 4, with empty
             // current values and flags.
             ds.deleteRecord();
         },
         {change(ChangeKind::Delete, cola, {}, {})}},
        {"an insert then delete collapses to nothing",
         [](ClientDataset& ds) {
             ds.append();
             ds.field("G_ID").setAsString("X");
             ds.post();
             // The row never reached the server, so deleting it removes its insert from the log.
             ds.deleteRecord();
         },
         {}},
        {"a cancelled edit and a cancelled insert leave nothing",
         [](ClientDataset& ds) {
             ds.edit();
             ds.field("G_ID").setAsString("X");
             ds.cancel();
             ds.append();
             ds.field("G_ID").setAsString("Y");
             ds.cancel();
         },
         {}},
        {"an inserted row edited again is still one insert",
         [](ClientDataset& ds) {
             ds.append();
             ds.field("G_ID").setAsString("D04");
             ds.post();
             ds.edit();
             ds.field("S_Price").setAsString("4.5");
             // Editing an unsent insert folds into it, and the assigned flags add up to code and
             // price.
             ds.post();
         },
         {change(ChangeKind::Insert, {}, newRow, only({Code, Price}))}},
        {"rows go in the order they first changed",
         [](ClientDataset& ds) {
             ds.last();
             ds.edit();
             ds.field("Amount").setAsDouble(1.5);
             ds.post();
             ds.first();
             // The first row goes after tea changed, then the append adds D04.
             ds.deleteRecord();
             ds.append();
             ds.field("G_ID").setAsString("D04");
             ds.field("S_Price").setAsString("4.5");
             ds.post();
             ds.first();   // the row that changed first, changed again
             // After the delete, first() lands on B02, so next() reaches the tea row. Its second
             // edit keeps it at the head of the delta, with Amount 2.
             ds.next();
             ds.edit();
             ds.field("Amount").setAsDouble(2);
             ds.post();
         },
         {change(ChangeKind::Modify, tea, with(tea, Amount, 2.0), only({Amount})),
          change(ChangeKind::Delete, cola, {}, {}), change(ChangeKind::Insert, {}, newRow, only({Code, Price}))}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.module->applies.clear();
        // Reopening resets the dataset. storeAll leaves the packets unchanged, so each case starts
        // from the same three rows.
        goods.open(GoodsSql);
        testCase.action(goods);
        EXPECT_EQ(goods.changeCount(), testCase.expected.size());
        // A limit of 0 is sent as maxErrors 0, and the return value is the error count.
        EXPECT_EQ(goods.applyUpdates(0), 0);
        if (testCase.expected.isEmpty()) {
            EXPECT_EQ(applyCount(), 0) << "nothing to send, nothing sent";
            continue;
        }
        ASSERT_EQ(applyCount(), 1);
        EXPECT_EQ(server.module->applies[0].provider, QStringLiteral("DPSQL1"));
        EXPECT_EQ(server.module->applies[0].maxErrors, 0);
        expectRows(server.module->lastDelta(), testCase.expected);
        // A fully successful apply empties the log.
        EXPECT_EQ(goods.changeCount(), 0);
    }
}

TEST_F(ChangeLog, CancelUpdatesRevertsEverythingToTheLastMerge)
{
    goods.edit();
    goods.field("G_Name").setAsString("Cola");
    goods.post();
    goods.next();
    goods.deleteRecord();
    goods.append();
    goods.field("G_ID").setAsString("D04");
    goods.post();
    // Three logged rows: a modify of row 0, a delete of row 1, and the insert.
    ASSERT_EQ(goods.changeCount(), 3);

    goods.cancelUpdates();
    EXPECT_EQ(goods.changeCount(), 0);
    EXPECT_FALSE(goods.hasChanges());
    // The appended row is gone and the deleted one is back, each row as read.
    ASSERT_EQ(goods.recordCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(goods.row(row).field("G_ID").asString(), readRow(row)[Code].toString());
        EXPECT_EQ(goods.row(row).field("G_Name").asString(), readRow(row)[Name].toString());
    }
}

TEST_F(ChangeLog, SuccessfulApplyTakesTheStoredValuesAndBecomesTheNewOriginal)
{
    // An empty select, so the insert becomes the only row.
    goods.open(EmptyGoodsSql);
    goods.append();
    goods.field("G_ID").setAsString("D04");
    goods.field("S_Price").setAsString("4.5");
    goods.post();
    ASSERT_TRUE(goods.field("Aut_ID").isNull());

    ASSERT_EQ(goods.applyUpdates(), 0);
    EXPECT_EQ(goods.changeCount(), 0);
    EXPECT_FALSE(goods.hasChanges());
    EXPECT_TRUE(goods.lastErrors().isEmpty());
    // 100 is the fake's first nextAutoId.
    EXPECT_EQ(goods.field("Aut_ID").asInteger(), 100) << "generated key";
    // False comes from the isCH default set up in SetUp.
    EXPECT_FALSE(goods.field("isCH").isNull()) << "table default";
    EXPECT_EQ(goods.field("Amount").asDouble(), 0.0);

    // The stored row is what a later modify locates by.
    goods.edit();
    goods.field("G_Name").setAsString("Tea");
    goods.post();
    ASSERT_EQ(goods.applyUpdates(), 0);
    const RowChange& modify = server.module->lastDelta().rows.at(0);
    EXPECT_EQ(modify.kind, ChangeKind::Modify);
    // The original of the next Modify is the stored row: Aut_ID 100, isCH false from the default,
    // and Name NULL because the insert gave none.
    EXPECT_EQ(modify.original.at(AutId).toLongLong(), 100);
    EXPECT_EQ(modify.original.at(IsCh).toBool(), false);
    EXPECT_TRUE(modify.original.at(Name).isNull());
}

TEST_F(ChangeLog, FailedApplyKeepsEveryChangeAndTheMessages)
{
    // Row 0 is stored as sent and row 1 fails. One error is above the limit 0 of the call below,
    // so nothing merges and both changes stay.
    server.module->applyHandler = [](const remote::ApplyRequest& request) {
        ApplyResult result;
        result.errorCount = 1;
        RowOutcome failed;
        failed.row = 1;
        failed.error = QStringLiteral("record changed or deleted by another user");
        result.rows = {RowOutcome{0, {}, request.delta.rows[0].current, {}}, failed};
        return result;
    };
    goods.edit();
    goods.field("S_Price").setAsString("4");
    goods.post();
    goods.append();
    goods.field("G_ID").setAsString("D04");
    goods.post();

    EXPECT_EQ(goods.applyUpdates(0), 1);
    EXPECT_EQ(goods.lastErrors(), QStringList{QStringLiteral("record changed or deleted by another user")});
    EXPECT_EQ(goods.changeCount(), 2);
    EXPECT_TRUE(goods.hasChanges());
    // Three rows read plus the appended one.
    EXPECT_EQ(goods.recordCount(), 4) << "the rows stay on screen";
    EXPECT_EQ(goods.field("G_ID").asString(), QStringLiteral("D04"));

    // Saving again sends the same changes.
    const Delta first = server.module->lastDelta();
    server.module->applyHandler = nullptr;
    EXPECT_EQ(goods.applyUpdates(0), 0);
    expectRows(server.module->lastDelta(), first.rows);
    EXPECT_EQ(goods.changeCount(), 0);
}

TEST_F(ChangeLog, ErrorsWithinALimitMergeOnlyTheRowsThatSucceeded)
{
    server.module->applyHandler = [](const remote::ApplyRequest&) {
        ApplyResult result;
        result.errorCount = 1;
        // Row 0, the modify, fails and row 1, the delete, succeeds.
        result.rows = {RowOutcome{0, QStringLiteral("duplicate code"), {}, {}}, RowOutcome{1, {}, {}, {}}};
        return result;
    };
    goods.edit();
    goods.field("G_ID").setAsString("B02");
    goods.post();
    goods.next();
    goods.deleteRecord();

    // With -1 the single error still lets the successful row merge.
    EXPECT_EQ(goods.applyUpdates(-1), 1);
    EXPECT_EQ(goods.changeCount(), 1) << "the failed modify stays, the delete merged";
    EXPECT_EQ(goods.recordCount(), 2);
}

TEST_F(ChangeLog, ServerErrorDuringApplyChangesNothing)
{
    // The fake turns the thrown error into an ErrorReply, and applyUpdates rethrows it as
    // RemoteError without touching the log.
    server.module->applyHandler = [](const remote::ApplyRequest&) -> ApplyResult {
        throw remote::RemoteError(remote::ErrorKind::ServerError, QStringLiteral("disk full"));
    };
    goods.edit();
    goods.field("S_Price").setAsString("4");
    goods.post();
    EXPECT_THROW(goods.applyUpdates(), remote::RemoteError);
    EXPECT_EQ(goods.changeCount(), 1);
}

TEST_F(ChangeLog, ApplyPostsAModifiedEditAndDropsAnUntouchedInsert)
{
    goods.edit();
    goods.field("S_Price").setAsString("4");
    // The edit is not posted yet, so the log is still empty.
    ASSERT_EQ(goods.changeCount(), 0);
    ASSERT_EQ(goods.applyUpdates(), 0);
    // applyUpdates posted the pending edit first and sent it as one row.
    EXPECT_EQ(server.module->lastDelta().rows.size(), 1);
    EXPECT_EQ(goods.state(), ClientDataset::State::Browse);

    goods.append();
    // The append wrote nothing, so it is dropped, and the apply count stays at the earlier 1.
    EXPECT_EQ(goods.applyUpdates(), 0);
    EXPECT_EQ(applyCount(), 1) << "an append that wrote nothing is not saved";
    EXPECT_EQ(goods.recordCount(), 3);
}

TEST_F(ChangeLog, HasChangesCountsPostedChangesAndEditsThatWroteAField)
{
    struct Case {
        const char* name;
        std::function<void(ClientDataset&)> action;
        bool expected;
    };
    const QList<Case> cases = {
        {"browse", [](ClientDataset&) {}, false},
        {"edit without a write", [](ClientDataset& ds) { ds.edit(); }, false},
        {"edit with a write",
         [](ClientDataset& ds) {
             ds.edit();
             // Row 0 already holds A01: even a write of the same value counts as a change here.
             ds.field("G_ID").setAsString("A01");
         },
         true},
        {"append without a write", [](ClientDataset& ds) { ds.append(); }, false},
        {"append with a write",
         [](ClientDataset& ds) {
             ds.append();
             ds.field("G_ID").setAsString("Z");
         },
         true},
        {"a posted delete", [](ClientDataset& ds) { ds.deleteRecord(); }, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Reopening before each case discards what the last case left.
        goods.open(GoodsSql);
        testCase.action(goods);
        EXPECT_EQ(goods.hasChanges(), testCase.expected);
    }
}

TEST_F(ChangeLog, WritesNeedEditStateAndRespectReadOnlyFields)
{
    // Writes are refused in Browse state.
    EXPECT_THROW(goods.field("G_ID").setAsString("X"), DatasetStateError) << "browse state";
    goods.edit();
    EXPECT_THROW(goods.field("Aut_ID").setAsInteger(9), DatasetStateError);
    EXPECT_THROW(goods.field("Total").setAsString("1"), DatasetStateError) << "expression column";
    // Text that does not parse as money throws a conversion error, not a state error.
    EXPECT_THROW(goods.field("S_Price").setAsString("cheap"), FieldConversionError);
    EXPECT_FALSE(goods.isModified()) << "refused writes change nothing";

    // With read-only writes allowed, the key field accepts a value, and it reads back through a
    // lowercase name.
    goods.setAllowReadOnlyWrites(true);
    goods.field("Aut_ID").setAsInteger(9);
    goods.post();
    EXPECT_EQ(goods.field("aut_id").asInteger(), 9);
}

TEST_F(ChangeLog, FieldNamesIgnoreLetterCaseAndUnknownNamesThrow)
{
    // Lookup ignores letter case. A name that only partly matches, such as Price, gives -1.
    EXPECT_EQ(goods.fieldIndex(QStringLiteral("s_price")), Price);
    EXPECT_TRUE(goods.hasField(QStringLiteral("ISCH")));
    EXPECT_EQ(goods.fieldIndex(QStringLiteral("Price")), -1);
    EXPECT_EQ(goods.field("g_name").asString(), QStringLiteral("可乐"));
    try {
        // field() throws std::out_of_range whose message names the field, while fieldDef throws
        // UnknownFieldError.
        goods.field("VIPMoney");
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_NE(std::string(error.what()).find("VIPMoney"), std::string::npos);
    }
    EXPECT_THROW(goods.fieldDef(QStringLiteral("VIPMoney")), UnknownFieldError);
}

TEST_F(ChangeLog, EmptySelectHasEveryFieldAndNoRows)
{
    goods.open(EmptyGoodsSql);
    EXPECT_TRUE(goods.isOpen());
    EXPECT_EQ(goods.fieldCount(), 8);
    EXPECT_EQ(goods.recordCount(), 0);
    EXPECT_TRUE(goods.isEmpty());
    // With no rows the dataset is at both ends at once and has no current row (-1).
    EXPECT_TRUE(goods.bof());
    EXPECT_TRUE(goods.eof());
    EXPECT_EQ(goods.currentRow(), -1);
    EXPECT_EQ(goods.field("G_Name").asString(), QString()) << "no row reads as NULL";
    EXPECT_THROW(goods.edit(), DatasetStateError);
    EXPECT_THROW(goods.deleteRecord(), DatasetStateError);
}

TEST_F(ChangeLog, FailedOpenLeavesTheDatasetClosed)
{
    // The fake answers an unknown SQL text with a server error, which surfaces as RemoteError.
    EXPECT_THROW(goods.open(QStringLiteral("select * from Missing")), remote::RemoteError);
    EXPECT_FALSE(goods.isOpen());
    EXPECT_EQ(goods.fieldCount(), 0);
}

TEST_F(ChangeLog, RefreshStaysOnTheSameRecordAndRefusesToDropChanges)
{
    goods.moveTo(1);   // Aut_ID 2
    const DataPacket goodsRows = goodsPacket();
    QVariantList changedElsewhere = goodsRows.row(1);
    changedElsewhere[Name] = QStringLiteral("Beer (changed elsewhere)");
    // Beer moves from index 1 to index 2 with a new name.
    const DataPacket reordered(goodsRows.fields, {goodsRows.row(0), goodsRows.row(2), changedElsewhere});
    server.module->packets.insert(GoodsSql, reordered);

    // The dataset follows Aut_ID 2 to its new index and shows the new name.
    goods.refresh();
    EXPECT_EQ(goods.currentRow(), 2);
    EXPECT_EQ(goods.field("Aut_ID").asInteger(), 2);
    EXPECT_EQ(goods.field("G_Name").asString(), QStringLiteral("Beer (changed elsewhere)"));

    goods.edit();
    goods.field("G_Name").setAsString("Beer");
    // An unposted edit refuses the refresh and stays open.
    EXPECT_THROW(goods.refresh(), DatasetStateError);
    EXPECT_EQ(goods.state(), ClientDataset::State::Edit) << "the edit survives";
}

TEST_F(ChangeLog, NavigationVisitsEveryRowAndPostsOrCancelsPendingEdits)
{
    QStringList visited;
    // The loop stops when next() at the last row sets eof. The current row stays on that row.
    for (goods.first(); !goods.eof(); goods.next())
        visited.append(goods.field("G_ID").asString());
    EXPECT_EQ(visited, (QStringList{"A01", "B02", "C03"}));
    EXPECT_EQ(goods.currentRow(), 2);

    goods.first();
    // prior() at the first row sets bof but stays on row 0.
    goods.prior();
    EXPECT_TRUE(goods.bof());
    EXPECT_EQ(goods.currentRow(), 0);
    // A move past the end lands on the last row.
    goods.moveTo(99);
    EXPECT_EQ(goods.currentRow(), 2);

    goods.edit();
    goods.field("G_Name").setAsString("Green tea");
    goods.first();
    EXPECT_EQ(goods.state(), ClientDataset::State::Browse);
    EXPECT_EQ(goods.changeCount(), 1) << "moving posted the edit";

    goods.append();
    goods.first();
    EXPECT_EQ(goods.recordCount(), 3) << "moving cancelled an append that wrote nothing";
}

TEST_F(ChangeLog, SignalsTellWindowsWhatHappened)
{
    QList<int> changedFields;
    int scrolls = 0;
    QList<ClientDataset::State> states;
    QObject::connect(&goods, &ClientDataset::fieldChanged, [&](int field) { changedFields.append(field); });
    QObject::connect(&goods, &ClientDataset::afterScroll, [&] { ++scrolls; });
    QObject::connect(&goods, &ClientDataset::stateChanged, [&](ClientDataset::State state) { states.append(state); });
    // Writes isCH whenever a new row starts, which makes an append count as modified.
    QObject::connect(&goods, &ClientDataset::newRecord, [&] { goods.field("isCH").setAsBoolean(false); });

    goods.next();
    goods.next();
    // Two moves from row 0 reach the last row, so three calls give two scrolls.
    goods.next();   // at the end: no move
    EXPECT_EQ(scrolls, 2);

    goods.edit();
    // The current row already holds C03: a write of the same value emits no fieldChanged.
    goods.field("G_ID").setAsString("C03");   // same value
    goods.field("G_ID").setAsString("C04");
    goods.cancel();
    EXPECT_EQ(changedFields, QList<int>{Code});

    goods.append();   // the handler sets a default, which counts as given
    EXPECT_TRUE(goods.isModified());
    goods.post();
    // Edit, then Browse after the cancel, then Insert, then Browse after the post.
    EXPECT_EQ(states, (QList<ClientDataset::State>{ClientDataset::State::Edit, ClientDataset::State::Browse,
                                                    ClientDataset::State::Insert, ClientDataset::State::Browse}));
    ASSERT_EQ(goods.applyUpdates(), 0);
    EXPECT_EQ(server.module->lastDelta().rows[0].assigned[IsCh], true);
}

TEST_F(ChangeLog, TransactionMergesOnlyWhenItCommits)
{
    // A second dataset on the same connection, under provider DPSQL2, opened on no rows.
    ClientDataset second;
    second.setConnection(&server.connection);
    second.setProviderName(QStringLiteral("DPSQL2"));
    second.open(EmptyGoodsSql);

    goods.edit();
    goods.field("S_Price").setAsString("4");
    goods.post();
    second.append();
    second.field("G_ID").setAsString("D04");
    second.post();

    // The first apply counts 2 down to 1 and stores. The second reaches 0 and fails with one
    // error. Later applies go below 0 and store.
    int failAt = 2;   // the second apply fails the first time
    server.module->applyHandler = [&](const remote::ApplyRequest& request) {
        if (--failAt == 0)
            return ApplyResult{1, {RowOutcome{0, QStringLiteral("duplicate code"), {}, {}}}};
        return server.module->storeAll(request.delta);
    };
    {
        DatasetTransaction transaction(server.connection);
        // The apply succeeded, but the merge waits for the transaction's outcome.
        EXPECT_EQ(transaction.apply(goods), 0);
        EXPECT_THROW(goods.edit(), DatasetStateError) << "no edits while the outcome waits";
        EXPECT_EQ(transaction.apply(second), 1);
        // The rollback keeps both datasets' changes logged, the successful one included.
        transaction.rollback();
    }
    EXPECT_EQ(goods.changeCount(), 1) << "the first dataset kept its change after the rollback";
    EXPECT_EQ(second.changeCount(), 1);

    {
        DatasetTransaction transaction(server.connection);
        EXPECT_EQ(transaction.apply(goods), 0);
        EXPECT_EQ(transaction.apply(second), 0);
        // Both merge on commit. The first transaction stored only a modify, so the second
        // dataset's insert is the first to take an Aut_ID: 100.
        transaction.commit();
    }
    EXPECT_EQ(goods.changeCount(), 0);
    EXPECT_EQ(second.changeCount(), 0);
    EXPECT_EQ(second.field("Aut_ID").asInteger(), 100);
    using Op = remote::TransactionOp;
    // Each transaction sent Begin, then its Rollback or Commit.
    EXPECT_EQ(server.module->transactions, (QList<Op>{Op::Begin, Op::Rollback, Op::Begin, Op::Commit}));
    // Four applies, two per transaction.
    EXPECT_EQ(applyCount(), 4);
}

TEST_F(ChangeLog, TransactionLeftWithoutCommitRollsBackAndRefusesOtherConnections)
{
    // A separate fake module and connection, outside the transaction.
    FakeConnection other;
    ClientDataset elsewhere;
    elsewhere.setConnection(&other.connection);
    {
        DatasetTransaction transaction(server.connection);
        goods.edit();
        goods.field("S_Price").setAsString("4");
        goods.post();
        EXPECT_EQ(transaction.apply(goods), 0);
        // Only datasets on the transaction's own connection can be applied.
        EXPECT_THROW(transaction.apply(elsewhere), DatasetStateError);
    }
    // Leaving the scope without a commit sent a Rollback, and the change stays logged.
    EXPECT_EQ(server.module->transactions.constLast(), remote::TransactionOp::Rollback);
    EXPECT_EQ(goods.changeCount(), 1);
}
