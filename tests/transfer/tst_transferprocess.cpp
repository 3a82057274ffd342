// The programs themselves: kvdb makes the head office's database, and kvserver runs once as the
// head office and once as a branch with the transfer on, each with a home and settings of its own.
#include "common/ProcessSupport.h"
#include "common/TempHome.h"
#include "common/postgres/PostgresSupport.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Runs the built kvdb, kvserver and kvclient programs as separate processes against a real
// PostgreSQL server. Each Site gives one program a throwaway home and settings file, which the
// test fills before that program reads it; kvdb then creates the head office's database and the
// branch's data, rewriting the head office's settings as it goes. Two RunningServer objects start
// kvserver in service mode, and query drives kvclient against their ports, both to wait until a
// server answers and to probe what each access key may do. The servers stop when their
// RunningServer objects go out of scope, which happens before the database is dropped.
const QString ServerProgram = QStringLiteral(KV_KVSERVER_PATH);
const QString ClientProgram = QStringLiteral(KV_KVCLIENT_PATH);
const QString DatabaseProgram = QStringLiteral(KV_KVDB_PATH);

// A home folder with its settings file, for one program of the test.
struct Site {
    // Removed with all its contents when the Site goes out of scope, so each run starts from an
    // empty home and settings file.
    QTemporaryDir folder;
    QString home() const { return folder.filePath(QStringLiteral("home")); }
    QString settings() const { return folder.filePath(QStringLiteral("settings/settings.ini")); }
    // The pair of options every program of the test takes, so that kvdb and kvserver read and
    // write the same home and settings file.
    QStringList arguments() const { return {QStringLiteral("--home"), home(), QStringLiteral("--settings"), settings()}; }
    void set(const QString& key, const QString& name, const QString& value) const
    {
        // Opens the key in this site's own settings file, by path, so the two sites' values stay
        // apart.
        SettingsKey::open(key, true, settings()).writeString(name, value);
    }
    QString value(const QString& key, const QString& name) const
    {
        return SettingsKey::open(key, false, settings()).readString(name);
    }
};

// Keeps one kvserver process running for the lifetime of the object and collects what it writes to
// standard error.
class RunningServer {
public:
    RunningServer(const Site& site, const QStringList& extra)
    {
        m_process.setProcessEnvironment(headlessEnvironment());
        // --service comes first, then the site's home and settings, then role options such as
        // --head-office. The start is not waited for; callers poll with query until the server
        // answers.
        m_process.start(ServerProgram, QStringList{QStringLiteral("--service")} + site.arguments() + extra);
    }
    ~RunningServer()
    {
        // Asks the server to stop and allows ten seconds before killing it; the last wait reaps a
        // killed process so the QProcess is not destroyed while it still runs.
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // Appends only what arrived since the last call and returns everything so far, so calling it
    // repeatedly inside a wait loop loses no earlier output.
    QString log() { return m_log += QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_log;
};

// Runs kvclient once with CSV output, opening sql through the named provider; a zero exit code
// means the server took both the key and the query.
Finished query(quint16 port, const QString& key, const QString& provider, const QString& sql)
{
    return run(ClientProgram, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--key"), key,
                               QStringLiteral("--provider"), provider, QStringLiteral("--csv"), QStringLiteral("open"), sql});
}

class TransferProcessTest : public PostgresTest {};

} // namespace

TEST_F(TransferProcessTest, HeadOfficeAndBranchServersRunSideBySide)
{
    // The process id keeps the database name apart from that of any other test run at the same
    // time.
    const QString database = QStringLiteral("kvtest_process_%1").arg(QCoreApplication::applicationPid());
    // Clears a database left by an aborted earlier run. The guard drops it again however the test
    // ends, and because it is declared before the servers it runs only after they have stopped.
    dropDatabase(database);
    const auto drop = qScopeGuard([&database] { dropDatabase(database); });

    Site headOffice;
    const pg::ConnectionValues values = postgresValues(database);
    const QString headOfficeKey = QStringLiteral("SOFTWARE\\Tarnel\\HeadOffice");
    headOffice.set(headOfficeKey, QStringLiteral("PgHost"), values.host);
    headOffice.set(headOfficeKey, QStringLiteral("PgPort"), values.port);
    headOffice.set(headOfficeKey, QStringLiteral("PgUser"), values.user);
    headOffice.set(headOfficeKey, QStringLiteral("PgPassword"), values.password);
    headOffice.set(headOfficeKey, QStringLiteral("PgDatabase"), database);
    // Chosen before any server starts, so the settings file and the queries agree on the port.
    const quint16 headOfficePort = freePort();
    headOffice.set(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings"), QStringLiteral("Port"),
                   QString::number(headOfficePort));
    // The demo option makes kvdb print a branch number and password; the test checks only that
    // both are there.
    const Finished created = run(DatabaseProgram, QStringList{QStringLiteral("create"), QStringLiteral("--head-office"),
                                                             QStringLiteral("--demo")} + headOffice.arguments());
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QRegularExpressionMatch demo =
        QRegularExpression(QStringLiteral("number (\\S+), password (\\S+)")).match(created.out);
    ASSERT_TRUE(demo.hasMatch()) << created.out.toStdString();
    EXPECT_FALSE(created.out.contains(values.password)) << "the server's password is never shown";
    // kvdb writes a site access key into the head office's socket server settings; the branch
    // needs it below to reach the head office.
    const QString headOfficeAccessKey = headOffice.value(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings"),
                                                         QStringLiteral("AccessKey"));
    ASSERT_FALSE(headOfficeAccessKey.isEmpty());
    // From now on the head office is served by its own role, and the superuser's password is gone.
    EXPECT_EQ(headOffice.value(headOfficeKey, QStringLiteral("PgUser")), database + QStringLiteral("_owner"));
    EXPECT_NE(headOffice.value(headOfficeKey, QStringLiteral("PgPassword")), values.password);
    EXPECT_NE(run(DatabaseProgram, QStringList{QStringLiteral("create"), QStringLiteral("--head-office")} + headOffice.arguments())
                  .exitCode,
              0)
        << "the head office's role makes no database and no role";

    // Made without --head-office, and no PostgreSQL values are written into this site's settings.
    Site branch;
    ASSERT_EQ(run(DatabaseProgram, QStringList{QStringLiteral("create"), QStringLiteral("--admin-password"),
                                               QStringLiteral("pw")} + branch.arguments())
                  .exitCode,
              0);
    const quint16 branchPort = freePort();
    const QString serverSettings = QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings");
    branch.set(serverSettings, QStringLiteral("Port"), QString::number(branchPort));
    // Turns the transfer on; the two Net values point the branch at the head office's port with
    // the head office's access key.
    branch.set(serverSettings, QStringLiteral("TransferEnabled"), QStringLiteral("1"));
    branch.set(QStringLiteral("SOFTWARE\\Tarnel\\Net"), QStringLiteral("LSPort"), QString::number(headOfficePort));
    branch.set(QStringLiteral("SOFTWARE\\Tarnel\\Net"), QStringLiteral("LSAccessKey"), headOfficeAccessKey);
    // Read back after kvdb has created the branch; the branch's own clients must present this key.
    const QString branchKey = branch.value(serverSettings, QStringLiteral("AccessKey"));

    // The head office starts first, but it is the waits below that put the checks in order.
    RunningServer headOfficeServer(headOffice, {QStringLiteral("--head-office")});
    RunningServer branchServer(branch, {});
    // Polls for up to 20 seconds until a time query with the head office's site key succeeds; on
    // timeout the server's collected log is printed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return query(headOfficePort, headOfficeAccessKey, QStringLiteral("DSPQuery"),
                         QStringLiteral("select ServerTime=getDate()"))
                       .exitCode
                   == 0;
        },
        20000))
        << headOfficeServer.log().toStdString();
    // The site's key alone lets a client ask the time and register, nothing more.
    const Finished branches = query(headOfficePort, headOfficeAccessKey, QStringLiteral("DSPQuery"),
                                    QStringLiteral("select L_ID, L_Name from L_FD"));
    // A query beyond what the site key allows must fail, and its output must not leak the demo
    // branch's name.
    EXPECT_NE(branches.exitCode, 0) << branches.out.toStdString();
    EXPECT_FALSE(branches.out.contains(QStringLiteral("一分店")));
    EXPECT_NE(query(headOfficePort, QStringLiteral("wrong"), QStringLiteral("DSPQuery"), QStringLiteral("select ServerTime=getDate()")).exitCode,
              0);

    // The branch counts as ready when its own key can read B_User through its provider; its files
    // are checked only after that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return query(branchPort, branchKey, QStringLiteral("DPSQL"), QStringLiteral("select U_ID from B_User")).exitCode == 0;
        },
        20000))
        << branchServer.log().toStdString();
    // The branch with the transfer on makes its transfer files at start.
    for (const char* file : {"Data/Branch.db", "sysinit.db", "imglist.sys"})
        EXPECT_TRUE(QFileInfo::exists(QDir(branch.home()).filePath(QString::fromLatin1(file)))) << file;
    // The head office logs a line naming its role once it runs as a service; the log is reread
    // until that line appears or ten seconds pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return headOfficeServer.log().contains(QStringLiteral("head office, service")); }, 10000));
    // Nor may the log contain the superuser's password anywhere.
    EXPECT_FALSE(headOfficeServer.log().contains(values.password));
}
