/*
 * Tests for the database repair. Each test gets a fresh site from the fixture: a live company
 * database with demonstration rows, plus a repair template. The test runs repairDatabase with an
 * observer whose callbacks record log lines and gauge steps into the fixture's lists. It then
 * compares quoted SQLite dumps of the live file taken before and after. The template's
 * S_UpgradeTable decides which tables are compared and the order in which log lines are expected.
 * Other tests check the edition left in S_Sys against checkDatabase, and drive TFrmFixAccount
 * through its repair button with a ScriptedPrompter.
 */
#include "tst_maintenance_support.h"

#include "core/DatabaseCheck.h"
#include "core/DatabaseRepair.h"
#include "core/MaintenanceTexts.h"
#include "schema/CompanySchema.h"
#include "window/UFrmFixAccount.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

// Every row of a table with every value as SQLite holds it (type included), in rowid order.
QStringList dump(const QString& path, const QString& table)
{
    const QStringList columns = column(path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    QStringList quoted;
    for (const QString& name : columns)
        quoted.append(QStringLiteral("quote(\"%1\")").arg(name));
    // Values are joined with '|' into one string per row, so a row ('Q1', NULL, 1.5) dumps as
    // "'Q1'|NULL|1.5". Ordering by rowid lets two dumps be compared position by position.
    return column(path, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(quoted.join(QStringLiteral(" || '|' || ")), table));
}

// Every test gets its own site, so a change made to one test's live file never reaches another
// test.
class RepairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing drops whatever the list held before the run. LogAndGaugesFollowTheTables
        // depends on this when it expects only the repair's own lines.
        observer.logCleared = [this] { log.clear(); };
        observer.logged = [this](const QString& line) { log.append(line); };
        // Each progress call is kept as a (done, total) pair, so tests can check both the first
        // step and the last one.
        observer.tablesProgressed = [this](int done, int total) { tableGauge.append({done, total}); };
        observer.rowsProgressed = [this](int done, int total) { rowGauge.append({done, total}); };
    }

    QStringList upgradeTables() const
    {
        // These are the tables a repair is expected to carry over, in the order the log is
        // expected to name them.
        return column(files.repairTemplate, QStringLiteral("SELECT TableName FROM S_UpgradeTable ORDER BY rowid"));
    }
    // The live data of every table a repair carries over.
    QMap<QString, QStringList> liveData() const
    {
        QMap<QString, QStringList> data;
        for (const QString& table : upgradeTables())
            data.insert(table, dump(files.live, table));
        return data;
    }
    // The repair reads the fixture's files at call time, so a test may point files.live elsewhere
    // before calling it.
    MaintenanceResult repair() { return repairDatabase(files, observer); }

    MaintenanceSite site;
    // Declared after site, so the site and its home exist before these paths are resolved below
    // it.
    RepairFiles files = RepairFiles::inHome();
    RepairObserver observer;
    QStringList log;
    QList<QPair<int, int>> tableGauge;
    QList<QPair<int, int>> rowGauge;
};

TEST_F(RepairTest, FilesAreTheOnesBelowTheHomeFolder)
{
    EXPECT_EQ(files.live, site.file(QStringLiteral("Data/VIZuvo.db")));
    EXPECT_EQ(files.repairTemplate, site.file(QStringLiteral("template/KVTemplate")));
    EXPECT_EQ(files.oldCopy, site.file(QStringLiteral("DataBackup/FixAccount.db")));
    EXPECT_EQ(files.newCopy, site.file(QStringLiteral("DataBackup/updateAccount.db")));
}

TEST_F(RepairTest, EveryValueComesOverExactly)
{
    // Quotes, empty text versus NULL, a date-time, money with four decimals, a negative amount.
    execOnDatabase(files.live, QStringLiteral(
        "INSERT INTO P_VIPMoney(PYID, PRemark, PMemo, EFD, P_Date, VIPMoney, P_Money) "
        "VALUES('Q1', 'O''Brien''s \"card\"', '', NULL, 45000.375, 1234.5678, -0.0001)"));
    // The snapshot is taken before the repair so the comparison after it covers every carried-over
    // table, not only the inserted row.
    const QMap<QString, QStringList> before = liveData();
    // Only the inserted row's dump contains the quoted code 'Q1'.
    const QStringList added = before.value(QStringLiteral("P_VIPMoney")).filter(QStringLiteral("'Q1'"));
    ASSERT_EQ(added.size(), 1);
    // Checks how SQLite stored each value before the repair, so that matching afterwards is not
    // vacuous. 45000.375 must be a bare real, and '' must sit beside NULL.
    for (const char* stored : {"|45000.375|", "|1234.5678|", "|-0.0001|", "|'O''Brien''s \"card\"'|''|NULL|"})
        ASSERT_TRUE(added.first().contains(QString::fromUtf8(stored))) << stored << " in " << added.first().toStdString();

    const MaintenanceResult result = repair();

    ASSERT_TRUE(result.succeeded) << log.join(u'\n').toStdString();
    EXPECT_EQ(result.message, texts::RepairDone);
    const QMap<QString, QStringList> after = liveData();
    for (const QString& table : upgradeTables())
        EXPECT_EQ(after.value(table), before.value(table)) << table.toStdString();
    // The rebuilt live file is expected to be in WAL journal mode.
    EXPECT_EQ(scalar(files.live, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

// A table the old file lacks keeps what the template holds: nothing, or its seed rows, so a file
// that lost S_Sys is repaired into one that starts again.
TEST_F(RepairTest, ATableTheOldFileLacksKeepsTheTemplateRowsAndTheRepairSucceeds)
{
    // D_XFLog has no seed rows in the template, so after the repair it is expected to be empty.
    execOnDatabase(files.live, QStringLiteral("DROP TABLE D_XFLog"));
    // Without S_Sys in the old file, the template's seed row supplies S_Sys, whose IIT is expected
    // to equal schema::DatabaseEdition.
    execOnDatabase(files.live, QStringLiteral("DROP TABLE S_Sys"));
    const MaintenanceResult result = repair();
    ASSERT_TRUE(result.succeeded) << log.join(u'\n').toStdString();
    EXPECT_EQ(countRows(files.live, QStringLiteral("D_XFLog")), 0);
    EXPECT_EQ(scalar(files.live, QStringLiteral("SELECT IIT FROM S_Sys")).toInt(), schema::DatabaseEdition);
}

// A repaired database must start: an edition the old file does not name becomes this server's,
// while one that names another edition stays and is refused at the next start.
TEST(RepairEditionTest, AnEditionTheOldFileDoesNotNameBecomesTheServersOwn)
{
    // The script runs on the live file before the repair. An empty script leaves the file as
    // created.
    struct Row {
        const char* intent;
        const char* script;
        QString edition;       // S_Sys.IIT of the first row afterwards, as SQLite quotes it
        DatabaseCheck check;   // at the next start
    };
    const QString expected = QString::number(schema::DatabaseEdition);
    // A NULL, non-numeric, missing row or missing column edition is replaced by this server's
    // edition. A different numeric edition, such as 2, is kept and later yields WrongEdition.
    const Row rows[] = {
        {"NULL", "UPDATE S_Sys SET IIT = NULL", expected, DatabaseCheck::Passed},
        {"not a number", "UPDATE S_Sys SET IIT = 'drei'", expected, DatabaseCheck::Passed},
        {"no row", "DELETE FROM S_Sys", expected, DatabaseCheck::Passed},
        {"no column", "DROP TABLE S_Sys; CREATE TABLE S_Sys(Aut_ID INTEGER PRIMARY KEY, Other TEXT); "
                      "INSERT INTO S_Sys VALUES(1, 'x')", expected, DatabaseCheck::Passed},
        {"only the first row counts", "INSERT INTO S_Sys(Aut_ID, IIT) VALUES(0, NULL)", expected, DatabaseCheck::Passed},
        {"another edition", "UPDATE S_Sys SET IIT = 2", QStringLiteral("2"), DatabaseCheck::WrongEdition},
        {"this edition", "", expected, DatabaseCheck::Passed},
    };
    // Each case builds a new site, so the scripts of earlier cases do not pile up.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        MaintenanceSite site;
        const RepairFiles files = RepairFiles::inHome();
        if (*row.script)
            execOnDatabase(files.live, QString::fromUtf8(row.script));

        ASSERT_TRUE(repairDatabase(files).succeeded);

        // Only the first row by Aut_ID is read. The "only the first row counts" case inserts
        // Aut_ID 0 with NULL, so that row sorts before the seeded one and is the row that must get
        // the edition.
        EXPECT_EQ(scalar(files.live, QStringLiteral("SELECT quote(IIT) FROM S_Sys ORDER BY Aut_ID LIMIT 1")).toString(),
                  row.edition);
        // The check runs on the repaired file, as happens at the next start.
        EXPECT_EQ(checkDatabase(files.live), row.check);
    }
}

TEST_F(RepairTest, AColumnTheTemplateDroppedIsLeftBehind)
{
    // The employee codes are taken before the extra column exists, to show rows survive when the
    // column is dropped.
    const QStringList employees = column(files.live, QStringLiteral("SELECT EID FROM B_Emp ORDER BY Aut_ID"));
    // Retired exists in the live table but not in the template, and it is filled so its values
    // would show if they were copied.
    execOnDatabase(files.live, QStringLiteral("ALTER TABLE B_Emp ADD COLUMN Retired TEXT; UPDATE B_Emp SET Retired = 'x'"));
    ASSERT_TRUE(repair().succeeded) << log.join(u'\n').toStdString();
    EXPECT_EQ(column(files.live, QStringLiteral("SELECT EID FROM B_Emp ORDER BY Aut_ID")), employees);
    EXPECT_FALSE(column(files.live, QStringLiteral("SELECT name FROM pragma_table_info('B_Emp')")).contains(QStringLiteral("Retired")));
}

TEST_F(RepairTest, IdsHandedOutBeforeAreNotHandedOutAgain)
{
    // Two extra employees push the highest Aut_ID up. Deleting them afterwards leaves that value
    // higher than any remaining row.
    execOnDatabase(files.live, QStringLiteral(
        "INSERT INTO B_Emp(EID) VALUES('GONE1'); INSERT INTO B_Emp(EID) VALUES('GONE2');"));
    // This is the highest id handed out before the deletions. The next insert after the repair
    // must go beyond it.
    const qint64 highest = scalar(files.live, QStringLiteral("SELECT max(Aut_ID) FROM B_Emp")).toLongLong();
    // Emptying P_VIPMoney leaves a table with no rows, only a counter.
    execOnDatabase(files.live, QStringLiteral("DELETE FROM B_Emp WHERE EID LIKE 'GONE%'; DELETE FROM P_VIPMoney"));
    ASSERT_TRUE(repair().succeeded) << log.join(u'\n').toStdString();

    db::Database database = db::Database::open(files.live);
    database.exec(u"INSERT INTO B_Emp(EID) VALUES('NEXT')");
    EXPECT_GT(database.lastInsertRowId(), highest);
    database.exec(u"INSERT INTO P_VIPMoney(PYID) VALUES('NEXT')");
    // An insert after the repair must not restart at 1 in the table that held no rows.
    EXPECT_GT(database.lastInsertRowId(), 1) << "an emptied table keeps its counter too";
}

TEST_F(RepairTest, AFailingTableLeavesTheLiveFileUntouchedAndTheErrorsInTheLog)
{
    // A date stored as text, which the current structure refuses.
    execOnDatabase(files.live, QStringLiteral(
        "DROP TABLE D_XFLog; CREATE TABLE D_XFLog(Aut_ID INTEGER PRIMARY KEY, HappenTime TEXT);"
        "INSERT INTO D_XFLog(HappenTime) VALUES('yesterday');"));
    // The snapshot lets the test prove that a failed run leaves every carried-over table exactly
    // as it was.
    const QMap<QString, QStringList> before = liveData();

    const MaintenanceResult result = repair();

    EXPECT_FALSE(result.succeeded);
    // On a failing table the message stays empty, and the details are reported only through the
    // log.
    EXPECT_TRUE(result.message.isEmpty()) << "the log tells";
    EXPECT_EQ(liveData(), before);
    // Locates the log line for the failing table. The line right after it is expected to quote the
    // INSERT that SQLite refused.
    const int failed = int(log.indexOf(texts::RepairingTable + QStringLiteral("D_XFLog")));
    ASSERT_GE(failed, 0);
    EXPECT_TRUE(log.value(failed + 1).contains(QStringLiteral("INSERT INTO main.\"D_XFLog\"")))
        << log.value(failed + 1).toStdString();
    // The run ends its log with RepairNotDone.
    EXPECT_EQ(log.last(), texts::RepairNotDone);
    // There is one RepairingTable line per upgrade table, showing that the repair went on past the
    // failing table.
    EXPECT_EQ(log.filter(texts::RepairingTable).size(), upgradeTables().size()) << "the other tables were tried too";
}

TEST_F(RepairTest, AMissingTemplateStopsWithItsMessage)
{
    const QMap<QString, QStringList> before = liveData();
    // The template is read for the table list before the removal, while it still exists.
    ASSERT_TRUE(QFile::remove(files.repairTemplate));
    const MaintenanceResult result = repair();
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.message, texts::TemplateMissing);
    for (auto table = before.cbegin(); table != before.cend(); ++table)
        EXPECT_EQ(dump(files.live, table.key()), table.value()) << table.key().toStdString();
    // No new copy is written when the template is missing.
    EXPECT_FALSE(QFileInfo::exists(files.newCopy));
}

TEST_F(RepairTest, AnUnreadableLiveFileCannotServeAsTheOldData)
{
    // The path names a file that does not exist.
    files.live = site.file(QStringLiteral("Data/absent.db"));
    const MaintenanceResult result = repair();
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.message, texts::CannotConnectOld);
    // A failed attempt to read the old data must not create the live file.
    EXPECT_FALSE(QFileInfo::exists(files.live));
}

TEST_F(RepairTest, LogAndGaugesFollowTheTables)
{
    // A stray line that logCleared must remove before the repair logs anything.
    log.append(QStringLiteral("from an earlier run"));
    ASSERT_TRUE(repair().succeeded);
    const QStringList tables = upgradeTables();
    QStringList expected;
    for (const QString& table : tables)
        expected.append(texts::RepairingTable + table);
    // The log holds exactly one line per table, in S_UpgradeTable order, with no error lines on
    // success.
    EXPECT_EQ(log, expected);
    ASSERT_FALSE(tableGauge.isEmpty());
    // The table gauge runs from (0, n) to (n, n), where n is the number of upgrade tables.
    EXPECT_EQ(tableGauge.first(), qMakePair(0, int(tables.size())));
    EXPECT_EQ(tableGauge.last(), qMakePair(int(tables.size()), int(tables.size())));
    ASSERT_FALSE(rowGauge.isEmpty());
    // The last row-gauge step is complete, whatever the row count was.
    EXPECT_EQ(rowGauge.last().first, rowGauge.last().second);
}

TEST_F(RepairTest, TheDialogShowsTheRunAndClosesWhenDone)
{
    ScriptedPrompter prompter;
    TFrmFixAccount dialog(files, prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修复数据帐套"));
    // The click runs the whole repair before returning, because the next lines check its outcome
    // at once.
    dialog.findChild<QPushButton*>(QStringLiteral("btnRepair"))->click();
    // On success the prompter shows RepairDone, and it is the only text shown.
    EXPECT_EQ(prompter.texts(), QStringList{texts::RepairDone});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    // The memo shows the repair's log, starting with the first table's line.
    EXPECT_TRUE(memo.startsWith(texts::RepairingTable)) << memo.left(80).toStdString();
    const auto* tables = dialog.findChild<QProgressBar*>(QStringLiteral("Gauge1"));
    // The table gauge ends full, with its maximum equal to the number of upgrade tables.
    EXPECT_EQ(tables->value(), tables->maximum());
    EXPECT_EQ(tables->maximum(), int(upgradeTables().size()));
}

TEST_F(RepairTest, TheDialogStaysWithTheErrorsWhenATableFails)
{
    // The same text-dated D_XFLog as in the failing-table test, which makes the repair fail.
    execOnDatabase(files.live, QStringLiteral(
        "DROP TABLE D_XFLog; CREATE TABLE D_XFLog(Aut_ID INTEGER PRIMARY KEY, HappenTime TEXT);"
        "INSERT INTO D_XFLog(HappenTime) VALUES('yesterday');"));
    ScriptedPrompter prompter;
    TFrmFixAccount dialog(files, prompter);
    dialog.findChild<QPushButton*>(QStringLiteral("btnRepair"))->click();
    // No prompt appears on failure, and the dialog is not accepted, so it stays open with the log.
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().contains(texts::RepairNotDone));
    // The repair button stays enabled, so the user can try the repair again.
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btnRepair"))->isEnabled());
}

} // namespace
