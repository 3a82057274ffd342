// The account-set tools run from two consoles or killed mid-way: one tool at a time on a set, the
// second console told who holds it; a backup killed while it dumps leaves no file anyone could
// read, and a ".partial" left from before goes at the next backup or when the backup tool starts.
#include "AccountTestSupport.h"

#include "common/ScriptedInteraction.h"

#include "core/AccountSetNames.h"
#include "core/AccountSetRepair.h"
#include "core/AccountTexts.h"
#include "core/BackupFile.h"
#include "window/UBackUp.h"

#include "db/Database.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include <csignal>
#include <iterator>

using namespace kv;
using namespace kv::accounts;
using namespace kv::test;

namespace {

const char ChildVariable[] = "KV_TEST_BACKUP_CHILD";

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The process of that name whose parent is parent; 0 when there is none (yet).
qint64 childNamed(qint64 parent, const QByteArray& name)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == name && rest.size() > 1
            && rest.at(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

// Running, not a zombie nobody reaped.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

class AccountFaultsTest : public AccountSetsTest {
protected:
    // The other console: tools of its own on the same server.
    AccountSets otherConsole() const { return AccountSets(postgresValues(QString())); }
};

TEST_F(AccountFaultsTest, WhileOneConsoleRepairsTheOtherIsToldWhoHoldsTheSet)
{
    const QString branding = Home::pathForWriting(QString::fromUtf16(schema::BrandingDatabaseName));
    schema::ensureBrandingDatabase(branding);
    db::Database local = db::Database::open(branding);
    schema::fillAccountSetRepairList(local);
    const AccountSet set = createSet(QStringLiteral("busy"));
    executeOn(set, QStringLiteral("INSERT INTO b_goods (g_id, g_name) VALUES ('G1', '绿茶');"
                                  "INSERT INTO s_storegoodssum (storeid, g_id, s_sum) SELECT 'A', 'G' || n, 1 "
                                  "FROM generate_series(1, 500) n"));
    const QString file = home.path(QStringLiteral("busy.cbt"));
    ASSERT_TRUE(sets->backup(set.database, file).succeeded);

    const AccountSets console = otherConsole();
    const struct {
        const char* tool;
        std::function<server::MaintenanceResult()> run;
        QString failure;
    } tools[] = {
        {"clear", [&] { return console.clear(set.database, true); }, texts::ClearFailed},
        {"backup", [&] { return console.backup(set.database, home.path(QStringLiteral("other.cbt"))); }, texts::BackupFailed},
        {"restore", [&] { return console.restore(set.database, file); }, texts::RestoreFailed},
        {"delete", [&] { return console.remove(set); }, texts::DeleteFailed},
        {"numbering", [&] { return console.saveNumberRules(set.database, {}, {}); }, texts::NotSaved},
        {"create under the same name",
         [&] { return console.create({QStringLiteral("f"), QStringLiteral("busy"), QStringLiteral("公司"), QStringLiteral("m"), SetPassword}); },
         texts::CreateFailed},
        {"repair", [&] { return repairAccountSet(console, {set, readRepairList(), false, QDateTime::currentDateTime()}); },
         QString()},
    };
    int tried = 0;
    RepairRequest repair{set, readRepairList(), false, QDateTime(QDate(2024, 5, 6), QTime(21, 30, 5))};
    repair.stepReached = [&](RepairStep step) {
        if (step != RepairStep::CopyFilled)
            return;
        for (const auto& tool : tools) {
            SCOPED_TRACE(tool.tool);
            ++tried;
            const server::MaintenanceResult refused = tool.run();
            EXPECT_FALSE(refused.succeeded);
            EXPECT_TRUE(refused.message.startsWith(tool.failure)) << refused.message.toStdString();
            EXPECT_TRUE(refused.message.contains(texts::RepairCommand)) << refused.message.toStdString();
            EXPECT_TRUE(refused.message.contains(QSysInfo::machineHostName())) << refused.message.toStdString();
        }
    };
    const server::MaintenanceResult repaired = repairAccountSet(*sets, repair);
    ASSERT_TRUE(repaired.succeeded) << repaired.message.toStdString();
    EXPECT_EQ(tried, int(std::size(tools)));
    // Nothing the other console tried reached the set: the repair's rows are all there.
    EXPECT_EQ(count(set, QStringLiteral("s_storegoodssum")), 500);
    EXPECT_EQ(count(set, QStringLiteral("b_goods")), 1);
    EXPECT_EQ(sets->list().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("other.cbt"))));
    // Once the repair is done the other console's tools run.
    EXPECT_EQ(console.clear(set.database, false).message, texts::ClearDone);
    EXPECT_EQ(count(set, QStringLiteral("s_storegoodssum")), 0);
}

TEST_F(AccountFaultsTest, AConsoleKilledMidToolReleasesTheSet)
{
    const AccountSet set = createSet(QStringLiteral("released"));
    {
        const AccountSetLock held = AccountSetLock::take(*sets, set.database, SetOperation::Backup);
        ASSERT_TRUE(held.held());
        const AccountSetLock second = AccountSetLock::take(otherConsole(), set.database, SetOperation::Clear);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.refusal().contains(texts::BackupCommand)) << second.refusal().toStdString();
        // Another set is free meanwhile.
        EXPECT_TRUE(AccountSetLock::take(otherConsole(), QStringLiteral("tovcrm_elsewhere"), SetOperation::Clear).held());
    }
    // The holder's connection is gone, as when its console was killed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherConsole().clear(set.database, false).succeeded; }, 5000));
}

// Run by the next test as a process of its own, which it kills while pg_dump writes.
TEST(AccountBackupChild, DISABLED_BacksUpASet)
{
    const QStringList values = qEnvironmentVariable(ChildVariable).split(u'\n');
    if (values.size() != 6)
        GTEST_SKIP() << "run by AccountFaultsTest.ABackupKilledWhileItDumpsLeavesNoFileAnyoneCouldRead";
    const pg::ConnectionValues server{values.at(0), values.at(1), values.at(2), values.at(3), QString()};
    const server::MaintenanceResult result = AccountSets(server).backup(values.at(4), values.at(5));
    EXPECT_TRUE(result.succeeded) << result.message.toStdString();
}

TEST_F(AccountFaultsTest, ABackupKilledWhileItDumpsLeavesNoFileAnyoneCouldRead)
{
    const AccountSet set = createSet(QStringLiteral("dump"));
    // Enough rows that the dump is still running when the console is killed.
    executeOn(set, QStringLiteral("INSERT INTO s_storegoodssum (storeid, g_id, s_sum, g_name) SELECT 'A', 'G' || n, n, "
                                  "repeat('库存', 20) FROM generate_series(1, 200000) n"));
    const QString folder = home.path(QStringLiteral("BackUp"));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/daily.cbt");
    const pg::ConnectionValues server = postgresValues(QString());

    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable),
                       QStringList{server.host, server.port, server.user, server.password, set.database, file}.join(u'\n'));
    console.setProcessEnvironment(environment);
    console.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=AccountBackupChild.DISABLED_BacksUpASet"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(console.waitForStarted());
    qint64 dump = 0;
    const QDeadlineTimer started(30000);
    while (!dump && !started.hasExpired() && console.state() == QProcess::Running)
        dump = childNamed(console.processId(), "pg_dump");
    ASSERT_NE(dump, 0) << "pg_dump was not seen running: " << console.readAllStandardError().toStdString();
    ::kill(pid_t(console.processId()), SIGKILL);
    console.waitForFinished();
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(u' ').toStdString();
    // pg_dump runs on without the console; what it writes has no name and goes with it.
    const QDeadlineTimer ended(120000);
    while (isRunning(dump) && !ended.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(isRunning(dump));
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(u' ').toStdString();

    // A ".partial" a kill left before (readable by all, as files used to be) goes at the next backup.
    QFile stale(partialBackupName(file));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half a dump");
    stale.close();
    stale.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const server::MaintenanceResult backedUp = sets->backup(set.database, file);
    ASSERT_TRUE(backedUp.succeeded) << backedUp.message.toStdString();
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("daily.cbt")});
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST_F(AccountFaultsTest, TheBackupToolRemovesWhatKilledBackupsLeftInItsFolder)
{
    const AccountSet set = createSet(QStringLiteral("tool"));
    const QString folder = Home::pathForWriting(QStringLiteral("BackUp\\"));
    QDir().mkpath(folder);
    for (const char* name : {"a.cbt.partial", "b.partial", "keep.cbt"}) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    ScriptedInteraction ui;
    const Interaction interaction = ui.interaction();
    TFrmBackUp tool(*sets, set.database, interaction);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("keep.cbt")});
}

} // namespace
