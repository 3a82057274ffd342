/*
 * Tests for repairing an account set on a live cluster. The repair reads its table list from the
 * branding database in the test's home, fills a copy made from the template under repairCopyName,
 * swaps it in under the set's name and drops the old database, calling stepReached after each of
 * those steps. The fixture gives one set ids with gaps and a user code in two letter cases. The
 * tests check the ids, rows and messages, and which databases are left, including after a repair
 * that a throwing hook stopped at each step.
 */
#include "AccountTestSupport.h"

#include "core/AccountSetNames.h"
#include "core/AccountSetRepair.h"
#include "core/AccountTexts.h"

#include "db/Database.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

using namespace kv;
using namespace kv::accounts;
using namespace kv::test;

namespace {

class AccountRepairTest : public AccountSetsTest {
protected:
    // The order matters: the base SetUp first drops every set left from earlier tests, then the
    // repair list is written for readRepairList in request() to read.
    void SetUp() override
    {
        AccountSetsTest::SetUp();
        // A fatal failure in the base SetUp (no cluster) stops here, before anything touches the
        // branding file.
        if (HasFatalFailure())
            return;
        const QString branding = Home::pathForWriting(QString::fromUtf16(schema::BrandingDatabaseName));
        schema::ensureBrandingDatabase(branding);
        db::Database local = db::Database::open(branding);
        // The branding database lives in the fixture's fresh home, so each test gets its own
        // repair list.
        schema::fillAccountSetRepairList(local);
        set = createSet(QStringLiteral("repair"));
        // Ids with gaps, as years of deleting leave them, and a user code in another letter case.
        executeOn(set, QStringLiteral(
            "INSERT INTO b_goods (aut_id, g_id, g_name, g_price) VALUES (5, 'G5', '矿泉水', 2), (17, 'G17', '绿茶', 8.5);"
            "INSERT INTO b_user (u_id, username, is_admin) VALUES ('op', '收银', 0);"
            "INSERT INTO b_usermodelright (user_id, inode, r_add, r_other) VALUES ('OP', 3, 1, 7);"
            "INSERT INTO s_storegoodssum (storeid, g_id, ccolor, s_sum, s1) VALUES"
            " ('A', 'G5', '红', 3, 1), ('A', 'G5', '红', 2, 1), ('A', 'G17', '', 0, 0)"));
    }

    RepairRequest request(bool recount = false) const
    {
        // RepairTime is fixed so that tests can work out the copy's name and the set-aside name
        // themselves; the empty last member leaves stepReached unset.
        return {set, readRepairList(), recount, RepairTime, {}};
    }

    QString goods() const
    {
        // For the fixture's rows this gives "5矿泉水,17绿茶". A changed id, a lost row or a changed
        // name each shows up in this one comparison.
        return scalar(set, QStringLiteral("SELECT string_agg(aut_id::text || g_name, ',' ORDER BY aut_id) FROM b_goods")).toString();
    }

    // A tool that changes nothing: "编号管理" saving no change.
    void startAnotherTool() const
    {
        // Saving empty number rules takes the set as every tool does; the tests below rely on that
        // start to clear up what a killed repair left.
        const server::MaintenanceResult saved = sets->saveNumberRules(set.database, {}, {});
        EXPECT_TRUE(saved.succeeded) << saved.message.toStdString();
    }

    const QDateTime RepairTime{QDate(2024, 5, 6), QTime(21, 30, 5)};

    AccountSet set;
};

TEST_F(AccountRepairTest, TheRepairListNamesTheSetTablesInOrder)
{
    QStringList names;
    for (const schema::Table& table : schema::accountSetTables())
        names.append(table.name);
    EXPECT_EQ(readRepairList(), names);
}

TEST_F(AccountRepairTest, ARepairKeepsIdsAndTheNextInsertGetsANewOne)
{
    QStringList logged;
    server::RepairObserver observer;
    observer.logged = [&](const QString& line) { logged.append(line); };
    QList<int> tableSteps;
    observer.tablesProgressed = [&](int done, int) { tableSteps.append(done); };

    // The set is not in use here: executeOn closed its session in SetUp.
    const server::MaintenanceResult repaired = repairAccountSet(*sets, request(), observer);
    ASSERT_TRUE(repaired.succeeded) << repaired.message.toStdString();
    EXPECT_EQ(repaired.message, texts::RepairDone);
    EXPECT_EQ(setDatabases(), QStringList{set.database}) << "neither the copy nor the old set is left";
    EXPECT_EQ(sets->list().size(), 1);
    EXPECT_EQ(goods(), QStringLiteral("5矿泉水,17绿茶"));
    // The kept ids are 5 and 17, so the next id is 18. A sequence restarted from the row count (2)
    // would give 3 and fail this check.
    const qint64 next = scalar(set, QStringLiteral("INSERT INTO b_goods (g_id) VALUES ('new') RETURNING aut_id")).toLongLong();
    EXPECT_EQ(next, 18);
    // The rights row names the user "OP" while b_user holds "op"; it must come over unchanged even
    // though the codes differ in case.
    EXPECT_EQ(scalar(set, QStringLiteral("SELECT r_other FROM b_usermodelright WHERE user_id = 'OP'")).toLongLong(), 7);
    // Two users: the administrator that creating the set made, plus "op".
    EXPECT_EQ(count(set, QStringLiteral("b_user")), 2);
    // Without a recount the duplicate stock rows and the zero row stay as they were inserted.
    EXPECT_EQ(count(set, QStringLiteral("s_storegoodssum")), 3) << "no recount was asked for";
    EXPECT_TRUE(logged.contains(texts::RepairingTable + QStringLiteral("B_Goods")));
    // One step per table in the list, plus two more, so the last count is the list's size plus 2.
    EXPECT_EQ(tableSteps.last(), int(readRepairList().size()) + 2);
}

TEST_F(AccountRepairTest, TheStockRecountSumsEachStoreGoodsAndColourWithTheGoodsNames)
{
    const server::MaintenanceResult repaired = repairAccountSet(*sets, request(true));
    ASSERT_TRUE(repaired.succeeded) << repaired.message.toStdString();
    const pg::Result stock = connectPostgres(set.database).query(QStringLiteral("SELECT * FROM s_storegoodssum"));
    // The two G5 red rows add up to S_Sum 3+2=5 and S1 1+1=2. The G17 row holds 0 and is dropped,
    // which leaves one row.
    ASSERT_EQ(stock.rowCount(), 1) << "rows of no stock are left out; " << repaired.message.toStdString();
    EXPECT_EQ(stock.money(0, u"S_Sum"), Money::fromWhole(5));
    EXPECT_EQ(stock.money(0, u"S1"), Money::fromWhole(2));
    EXPECT_EQ(stock.text(0, u"G_Name"), QStringLiteral("矿泉水"));
    // G_Name and Price come from b_goods for G5: 矿泉水 at 2.
    EXPECT_EQ(stock.money(0, u"Price"), Money::fromWhole(2));
}

TEST_F(AccountRepairTest, ASetInUseIsNotRepaired)
{
    // An open session on the set is enough for the repair to refuse. No copy is made, so only the
    // set's database remains.
    pg::Connection otherProgram = connectPostgres(set.database);
    const server::MaintenanceResult refused = repairAccountSet(*sets, request());
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.message, texts::SetInUse);
    EXPECT_EQ(setDatabases(), QStringList{set.database});
}

TEST_F(AccountRepairTest, AFailedCopyDropsTheCopyAndLeavesTheSet)
{
    // A unit longer than the template's column holds cannot come over.
    executeOn(set, QStringLiteral(
        "ALTER TABLE b_goods ALTER COLUMN g_unit TYPE text; UPDATE b_goods SET g_unit = 'a unit far too long' WHERE aut_id = 17"));
    // The copy fails on B_Goods. The message names the table in brackets and ends with
    // RepairNotDone, and the long unit is still in the set.
    const server::MaintenanceResult failed = repairAccountSet(*sets, request());
    EXPECT_FALSE(failed.succeeded);
    EXPECT_TRUE(failed.message.startsWith(QStringLiteral("[B_Goods]"))) << failed.message.toStdString();
    EXPECT_TRUE(failed.message.endsWith(texts::RepairNotDone));
    EXPECT_EQ(setDatabases(), QStringList{set.database});
    EXPECT_EQ(scalar(set, QStringLiteral("SELECT g_unit FROM b_goods WHERE aut_id = 17")).toString(),
              QStringLiteral("a unit far too long"));
}

// What stops a repair as a kill would: nothing of the repair's own clearing up runs.
struct Killed {};

TEST_F(AccountRepairTest, ARepairKilledAtAnyStepLeavesASetThatWorksAndTheNextToolDropsWhatItLeft)
{
    // For each step the hook throws Killed, so none of the repair's own clearing up runs. The set
    // must still answer under its name at once, and the next tool leaves only its database.
    for (const RepairStep step : {RepairStep::CopyCreated, RepairStep::CopyFilled, RepairStep::Swapped,
                                  RepairStep::OldSetDropped}) {
        SCOPED_TRACE(int(step));
        RepairRequest killed = request();
        killed.stepReached = [step](RepairStep reached) {
            if (reached == step)
                throw Killed{};
        };
        EXPECT_THROW(repairAccountSet(*sets, killed), Killed);
        // At once: the set's name has its database and its data.
        ASSERT_TRUE(setDatabases().contains(set.database));
        EXPECT_EQ(goods(), QStringLiteral("5矿泉水,17绿茶"));
        startAnotherTool();
        EXPECT_EQ(setDatabases(), QStringList{set.database}) << "no copy and no old set left";
        EXPECT_EQ(goods(), QStringLiteral("5矿泉水,17绿茶"));
        EXPECT_EQ(scalar(set, QStringLiteral("SELECT r_other FROM b_usermodelright WHERE user_id = 'OP'")).toLongLong(), 7);
    }
    // After four killed repairs in a row, a whole repair still succeeds.
    const server::MaintenanceResult repaired = repairAccountSet(*sets, request());
    EXPECT_TRUE(repaired.succeeded) << repaired.message.toStdString();
    EXPECT_EQ(setDatabases(), QStringList{set.database});
}

TEST_F(AccountRepairTest, ASetLeftWithoutItsDatabaseBetweenTwoRenamesGetsItsDataBack)
{
    // As a repair that renamed in two steps leaves the set when killed between them.
    const QString aside = replacedSetName(set.database, RepairTime);
    const QString copy = repairCopyName(RepairTime);
    // This reproduces the state between the two renames: no database under the set's name, the
    // data under the set-aside name, and an empty copy from the template. The next tool must
    // rename the data back and drop the copy.
    connectPostgres().execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(pg::quoteIdentifier(set.database), pg::quoteIdentifier(aside)));
    connectPostgres().execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                  .arg(pg::quoteIdentifier(copy), pg::quoteIdentifier(QString::fromUtf16(schema::AccountSetTemplateName))));
    startAnotherTool();
    EXPECT_EQ(setDatabases(), QStringList{set.database});
    EXPECT_EQ(goods(), QStringLiteral("5矿泉水,17绿茶"));
}

TEST_F(AccountRepairTest, ACopyARunningRepairFillsIsNoOrphanToAnotherSetsTool)
{
    const AccountSet other = createSet(QStringLiteral("other"));
    RepairRequest running = request();
    QStringList duringRepair;
    running.stepReached = [&](RepairStep reached) {
        if (reached != RepairStep::CopyFilled)
            return;
        // Another set's tool starts while this repair's copy waits to be swapped in.
        const server::MaintenanceResult saved = sets->saveNumberRules(other.database, {}, {});
        EXPECT_TRUE(saved.succeeded) << saved.message.toStdString();
        duringRepair = setDatabases();
    };
    const server::MaintenanceResult repaired = repairAccountSet(*sets, running);
    ASSERT_TRUE(repaired.succeeded) << repaired.message.toStdString();
    // The copy is still present while the other tool runs, and the repair then completes with the
    // data intact.
    EXPECT_TRUE(duringRepair.contains(repairCopyName(RepairTime))) << duringRepair.join(u' ').toStdString();
    EXPECT_EQ(goods(), QStringLiteral("5矿泉水,17绿茶"));
}

} // namespace
