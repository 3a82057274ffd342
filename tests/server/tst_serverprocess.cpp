// The kvserver program itself: single instance, the service without a display, the start checks'
// exits, and /INSTALL and /UNINSTALL.
#include "ServerTestSupport.h"

#include "common/ProcessSupport.h"

#include "core/ServerTexts.h"

#include "db/Database.h"
#include "remote/Connection.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

// The three paths are set when the build is configured, so every test here starts the built
// kvserver, kvclient and kvdb as separate processes and judges them only by exit codes, standard
// output, standard error and the files they leave.
const QString ServerProgram = QStringLiteral(KV_KVSERVER_PATH);
const QString ClientProgram = QStringLiteral(KV_KVCLIENT_PATH);
const QString DatabaseProgram = QStringLiteral(KV_KVDB_PATH);

// Every start of kvserver in these tests passes this pair of options, so the program works on the
// test site's home folder and settings file. Callers append further options, such as --service or
// /INSTALL, before or after it.
QStringList siteArguments(const ServerSite& site)
{
    return {QStringLiteral("--home"), site.home().root(), QStringLiteral("--settings"), site.home().settingsFile()};
}

// A kvserver --service over the site, on a free port; with openFiles, under that limit (soft and
// hard) of open files.
class RunningService {
public:
    // The port is written into the site's Settings subkey before the start, so the service listens
    // where query() connects. An openFiles of 0 keeps the inherited limit. Any other value is set
    // as both soft and hard RLIMIT_NOFILE, so an unprivileged server cannot raise it again.
    explicit RunningService(const ServerSite& site, quint16 port, rlim_t openFiles = 0) : m_port(port)
    {
        site.setServerValue("Settings", "Port", QString::number(port));
        m_process.setProcessEnvironment(headlessEnvironment());
        if (openFiles > 0) {
            // Qt runs this modifier in the child after fork and before exec, so the limit applies
            // only to the server and not to the test process.
            m_process.setChildProcessModifier([openFiles] {
                const rlimit files{openFiles, openFiles};
                ::setrlimit(RLIMIT_NOFILE, &files);
            });
        }
        m_process.start(ServerProgram, QStringList{QStringLiteral("--service")} + siteArguments(site));
    }
    // SIGTERM comes first so the server can stop in its own way. A server still alive after 10 s
    // gets SIGKILL. The last wait reaps the process, so the QProcess is never destroyed while its
    // child still runs.
    ~RunningService()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Waits until a query through the port answers.
    bool serves()
    {
        // qWaitFor keeps calling the lambda, processing events between calls, until it returns
        // true or 10000 ms pass. Each call starts a whole kvclient run, so this returns true at
        // the first query that exits with 0 and false on timeout, for example when the server
        // ended at start.
        return QTest::qWaitFor([this] { return query().exitCode == 0; }, 10000);
    }
    // Exit code 0 means kvclient reached the port and got an answer. The tests then look for "00"
    // in the CSV output to see that the statement really ran.
    Finished query() const
    {
        return run(ClientProgram, {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--csv"),
                                   QStringLiteral("open"), QStringLiteral("select U_ID from B_User where U_ID = '00'")});
    }
    // The tests use this to terminate or kill the server themselves and to read its standard
    // error, which is where its journal lines and start errors appear.
    QProcess& process() { return m_process; }

private:
    quint16 m_port = 0;
    QProcess m_process;
};

// In a child process, before it runs the program: the rights that let root write any file are
// dropped for good (a user without them loses nothing), so that a read-only file is one it may
// not write.
void dropFileRightsOverride()
{
    // CAP_DAC_OVERRIDE passes the read and write checks, CAP_DAC_READ_SEARCH the read and search
    // checks, and CAP_FOWNER the owner checks such as chmod. Once all three are out of the
    // bounding set, the exec'd server cannot gain them back, even as root, and so cannot make the
    // lock file writable again.
    for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        ::prctl(PR_CAPBSET_DROP, right, 0, 0, 0);
}

} // namespace

TEST(ServerProcessTest, ServiceWithoutDisplayServesAClientAndStopsOnTerminate)
{
    ServerSite site;
    RunningService service(site, freePort());
    // When the service never answers, its standard error is the only record of why it ended at
    // start, so it is printed with the failure.
    ASSERT_TRUE(service.serves()) << qPrintable(QString::fromUtf8(service.process().readAllStandardError()));
    const Finished answer = service.query();
    EXPECT_TRUE(answer.out.contains(QStringLiteral("00"))) << qPrintable(answer.out);

    // NormalExit with code 0 shows that the server handles SIGTERM and ends on its own. A process
    // killed by the signal would report CrashExit instead.
    service.process().terminate();
    ASSERT_TRUE(service.process().waitForFinished(10000));
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
    // A stopped service writes neither the listener settings nor the daily copy.
    EXPECT_EQ(site.serverSubkeys(), QStringList{QStringLiteral("Settings")});
    EXPECT_TRUE(QDir(site.home().path("DataBackup")).entryList(QDir::Files).isEmpty());
}

TEST(ServerProcessTest, SecondStartIsRefusedAndACrashedOneDoesNotBlock)
{
    ServerSite site;
    const quint16 port = freePort();
    {
        RunningService first(site, port);
        ASSERT_TRUE(first.serves());
        // run() waits for this second kvserver, which has to give up with exit code 1 and the
        // AlreadyRunning text while the first one keeps serving.
        const Finished second = run(ServerProgram, QStringList{QStringLiteral("--service")} + siteArguments(site));
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_TRUE(second.err.contains(texts::AlreadyRunning)) << qPrintable(second.err);
        EXPECT_TRUE(first.serves()) << "the running instance is untouched";
        // kill sends SIGKILL, so the first server gets no chance to clean up, which is how a crash
        // looks. The next start on the same site and port must still succeed, so whatever the dead
        // server left must be seen as no longer held.
        first.process().kill();
        first.process().waitForFinished();
    }
    RunningService next(site, port);
    EXPECT_TRUE(next.serves()) << qPrintable(QString::fromUtf8(next.process().readAllStandardError()));
}

// A lock file that a server which no longer runs left behind, and that cannot be written again,
// stops the start with the true reason: a full disk (the file leads to /dev/full, where every
// write fails for want of space) or a file the server may not write (read-only, with the rights
// that would override that dropped, as they are for a service's own user). Never "already running".
TEST(ServerProcessTest, ALockFileThatCannotBeWrittenAgainNamesWhy)
{
    struct Case {
        const char* name;
        // leave prepares the lock path and returns false if it could not. The ASSERT below then
        // ends the test before a server is started against a file that was never set up.
        std::function<bool(const QString& lockPath)> leave;
        QString says;
    };
    const Case cases[] = {
        {"the disk is full", [](const QString& lockPath) { return QFile::link(QStringLiteral("/dev/full"), lockPath); },
         QStringLiteral("磁盘空间已满")},
        {"no permission",
         [](const QString& lockPath) {
             QFile file(lockPath);
             // The five bytes look like a process id left by a server that no longer runs. The
             // permissions are narrowed only after the full write succeeded, leaving the file
             // read-only for owner and group.
             return file.open(QIODevice::WriteOnly) && file.write("4242\n") == 5
                 && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
         },
         QStringLiteral("没有写入锁文件")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ServerSite site;
        // This is the path the server must name in its message, as checked below:
        // run/<InstanceName>.lock under the site's home.
        const QString lockPath = site.home().path(QStringLiteral("run/") + texts::InstanceName + QStringLiteral(".lock"));
        // The run folder has to exist first, otherwise both the link and the file creation fail
        // for want of a folder.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lockPath).absolutePath()));
        ASSERT_TRUE(test.leave(lockPath));
        // /dev/full is one file for the whole machine: another run of this test may hold its lock
        // for the moment its server takes to fail, and is waited out.
        QString said;
        int exitCode = 0;
        // There are at most 20 tries, 100 ms apart. If every try reports AlreadyRunning, the loop
        // ends with that text in said, and the EXPECT_FALSE below fails.
        for (int attempt = 0; attempt < 20; ++attempt) {
            QProcess server;
            server.setProcessEnvironment(headlessEnvironment());
            server.setChildProcessModifier(dropFileRightsOverride);
            server.start(ServerProgram, QStringList{QStringLiteral("--service")} + siteArguments(site));
            // A server that has not ended within 20 s fails the test here, because ASSERT returns
            // from the test body.
            ASSERT_TRUE(server.waitForFinished(20000));
            said = QString::fromUtf8(server.readAllStandardError());
            exitCode = server.exitCode();
            if (!said.contains(texts::AlreadyRunning))
                break;
            QTest::qWait(100);
        }
        EXPECT_EQ(exitCode, 1);
        EXPECT_TRUE(said.contains(test.says)) << qPrintable(said);
        EXPECT_TRUE(said.contains(lockPath)) << qPrintable(said);
        EXPECT_FALSE(said.contains(texts::AlreadyRunning)) << qPrintable(said);
    }
}

TEST(ServerProcessTest, StartChecksThatEndTheProgramSayWhy)
{
    struct Case {
        const char* name;
        // A null script gives a site without a database, so the server's database check cannot
        // connect.
        const char* script;   // nullptr: no database
        QString message;
    };
    const Case cases[] = {
        {"no database", nullptr, texts::CannotConnectDatabase},
        {"wrong edition", "UPDATE S_Sys SET IIT = 2", texts::WrongEdition},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The site gets a database only when a script is to run on it.
        ServerSite site(test.script != nullptr);
        if (test.script)
            execOnDatabase(site.databasePath(), QString::fromUtf8(test.script));
        // The port is written into Settings, which is why exactly that one subkey is expected
        // afterwards. Any subkey the server wrote before stopping would show up beside it.
        site.setServerValue("Settings", "Port", QString::number(freePort()));
        const Finished finished = run(ServerProgram, QStringList{QStringLiteral("--service")} + siteArguments(site));
        EXPECT_EQ(finished.exitCode, 1);
        EXPECT_TRUE(finished.err.contains(test.message)) << qPrintable(finished.err);
        EXPECT_EQ(site.serverSubkeys(), QStringList{QStringLiteral("Settings")}) << "no settings written";
    }
}

TEST(ServerProcessTest, BadPortSubkeyStopsTheStart)
{
    ServerSite site;
    // Two subkeys each carry a Port value. The start must fail with exit code 1, and its message
    // must name 'main' in quotes, so it names the subkey it refused.
    site.setServerValue("211", "Port", "211");
    site.setServerValue("main", "Port", "1");
    const Finished finished = run(ServerProgram, QStringList{QStringLiteral("--service")} + siteArguments(site));
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_TRUE(finished.err.contains(QStringLiteral("'main'"))) << qPrintable(finished.err);
}

TEST(ServerProcessTest, InstallWritesAUnitWithTheHomeAndSettingsAndUninstallRemovesIt)
{
    ServerSite site;
    const QString units = site.home().folder() + QStringLiteral("/units");
    // UnitFolder is written under the root subkey ({}) and sends the unit file into a folder
    // inside the test site.
    site.setServerValue({}, "UnitFolder", units);
    const QString unitPath = units + QStringLiteral("/SocketServer.service");

    // Both spellings are tried in turn. The second one overwrites the unit written by the first,
    // so each has to produce the full text on its own.
    for (const char* install : {"/INSTALL", "-install"}) {
        SCOPED_TRACE(install);
        const Finished installed = run(ServerProgram, siteArguments(site) << QString::fromLatin1(install));
        ASSERT_EQ(installed.exitCode, 0) << qPrintable(installed.err);
        QFile unit(unitPath);
        ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(unit.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("Description=Tarnel Socket Server")));
        // The expected command line quotes every argument, so a home or settings path with spaces
        // stays one argument.
        EXPECT_TRUE(text.contains(QStringLiteral("\"--service\" \"--home\" \"%1\" \"--settings\" \"%2\"")
                                      .arg(site.home().root(), site.home().settingsFile())))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("AmbientCapabilities=CAP_NET_BIND_SERVICE")));
        // 500 sessions plus 128 waiting for their hello make 628 connections, and 628 × 8 = 5024.
        // Adding 1024 gives 6048.
        EXPECT_TRUE(text.contains(QStringLiteral("LimitNOFILE=6048")))
            << "8 per connection of 500 sessions and 128 waiting for their hello, and 1024";

        // Where systemd-analyze is not installed, this check is skipped and only the text checks
        // above apply.
        const QString analyzer = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (!analyzer.isEmpty()) {
            const Finished verified = run(analyzer, {QStringLiteral("verify"), unitPath});
            EXPECT_EQ(verified.exitCode, 0) << qPrintable(verified.err);
        }
    }

    // The mixed-case "/Uninstall" has to be accepted too, since the test expects exit code 0 and
    // the unit file gone.
    const Finished removed = run(ServerProgram, siteArguments(site) << QStringLiteral("/Uninstall"));
    EXPECT_EQ(removed.exitCode, 0) << qPrintable(removed.err);
    EXPECT_FALSE(QFile::exists(unitPath));
}

TEST(ServerProcessTest, InstallRefusesWhenTheUnitCannotBeWritten)
{
    ServerSite site;
    // A plain file stands where the unit folder should be, so neither making the folder nor
    // writing the unit inside it can succeed.
    const QString blocker = site.home().folder() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    site.setServerValue({}, "UnitFolder", blocker);
    const Finished finished = run(ServerProgram, siteArguments(site) << QStringLiteral("/INSTALL"));
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_TRUE(finished.err.contains(QStringLiteral("cannot install the service SocketServer"))) << qPrintable(finished.err);
}

TEST(ServerProcessTest, HelpNamesTheOptionsAndBadArgumentsAreRefused)
{
    const Finished help = run(ServerProgram, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--home", "--settings", "--service", "/INSTALL", "/UNINSTALL"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(option))) << option;
    // --port alone is refused with exit code 2, which is not the 1 that start failures use, and
    // the message has to name the option.
    const Finished bad = run(ServerProgram, {QStringLiteral("--port")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--port"))) << qPrintable(bad.err);
}

TEST(ServerProcessTest, ServiceDemandsTheSiteKeyStopsARunningStatementOnTerminateAndTellsTheJournal)
{
    ServerSite site;
    {
        // The database is opened in an inner scope, so it is closed before the service starts.
        // Numbers gets 300 rows from the recursive count 1..300.
        db::Database database = db::Database::open(site.databasePath());
        database.exec(u"CREATE TABLE Numbers (N INTEGER)");
        database.exec(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
                      u"INSERT INTO Numbers SELECT x FROM n");
    }
    site.setServerValue(QStringLiteral("Settings"), QStringLiteral("AccessKey"), QStringLiteral("site-key"));
    // The same key is written for the server (AccessKey) and for the workstation (KVAccessKey).
    // Only then can a kvclient run without --key be let in.
    SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net")).writeString(QStringLiteral("KVAccessKey"), QStringLiteral("site-key"));
    const quint16 port = freePort();
    RunningService service(site, port);
    ASSERT_TRUE(service.serves()) << "kvclient takes the workstation's key from the settings";

    const Finished guessed = run(ClientProgram, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--key"),
                                                 QStringLiteral("guess"), QStringLiteral("open"), QStringLiteral("select 1")});
    EXPECT_EQ(guessed.exitCode, 1);
    EXPECT_TRUE(guessed.err.contains(QStringLiteral("refused"))) << qPrintable(guessed.err);

    QProcess endless;
    endless.start(ClientProgram, {QStringLiteral("--port"), QString::number(port), QStringLiteral("open"),
                                  QStringLiteral("select count(*) from Numbers a, Numbers b, Numbers c, Numbers d, Numbers e")});
    ASSERT_TRUE(endless.waitForStarted());
    QTest::qWait(1000);
    service.process().terminate();
    // The 5 s limit is shorter than the destructor's 10 s, so a service that waited for the
    // statement to end fails here.
    ASSERT_TRUE(service.process().waitForFinished(5000)) << "the running statement held the service";
    EXPECT_EQ(service.process().exitCode(), 0);
    EXPECT_TRUE(endless.waitForFinished(5000));
    // The client whose statement was cut off must end with a nonzero code rather than hang.
    EXPECT_NE(endless.exitCode(), 0);

    const QString journal = QString::fromUtf8(service.process().readAllStandardError());
    for (const char* expected : {"KVServer started (service)", "listening", "gave a wrong access key", "127.0.0.1",
                                 "stopping on signal 15", "KVServer stopped"})
        EXPECT_TRUE(journal.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(journal);
}

TEST(ServerProcessTest, KvdbCreateGivesTheSiteAnAccessKeyForServerAndWorkstationAndKeepsAnExistingOne)
{
    // The site starts without a database, so kvdb create makes it.
    ServerSite site(false);
    const QStringList create{QStringLiteral("create"), QStringLiteral("--home"), site.home().root(),
                             QStringLiteral("--settings"), site.home().settingsFile(),
                             QStringLiteral("--admin-password"), QStringLiteral("pw")};
    const Finished created = run(DatabaseProgram, create);
    ASSERT_EQ(created.exitCode, 0) << qPrintable(created.err);
    // The key is printed as 32 lowercase hex digits and must then be found both under the server's
    // Settings and under the workstation's KVAccessKey.
    const QRegularExpressionMatch printed =
        QRegularExpression(QStringLiteral("access key: ([0-9a-f]{32})\n")).match(created.out);
    ASSERT_TRUE(printed.hasMatch()) << qPrintable(created.out);
    const QString key = printed.captured(1);
    EXPECT_EQ(site.serverValue(QStringLiteral("Settings"), QStringLiteral("AccessKey")), key);
    EXPECT_EQ(SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"), false).readString(QStringLiteral("KVAccessKey")), key);

    // Only the database file is removed and the settings stay. The second create prints the same
    // key, so it reuses the stored key rather than making a new one.
    ASSERT_TRUE(QFile::remove(site.databasePath()));
    const Finished again = run(DatabaseProgram, create);
    ASSERT_EQ(again.exitCode, 0) << qPrintable(again.err);
    EXPECT_TRUE(again.out.contains(key)) << "workstations set up with the key keep working";
}

// A site that reaches its server over the internet: kvdb makes the certificate and names it for
// the server and this workstation; the service then speaks TLS, kvclient follows the workstation's
// setting, and a client that expects another certificate never sends its key.
TEST(ServerProcessTest, KvdbCertificateTurnsTheServiceToTlsForTheSitesWorkstations)
{
    ServerSite site;
    const Finished made = run(DatabaseProgram, QStringList{QStringLiteral("certificate")} + siteArguments(site));
    ASSERT_EQ(made.exitCode, 0) << qPrintable(made.err);
    const QRegularExpressionMatch printed =
        QRegularExpression(QStringLiteral("SHA-256 fingerprint: ((?:[0-9A-F]{2}:){31}[0-9A-F]{2})\n")).match(made.out);
    ASSERT_TRUE(printed.hasMatch()) << qPrintable(made.out);
    EXPECT_EQ(SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"), false).readString(QStringLiteral("KVServerCertificate")),
              printed.captured(1));
    // The server's private key file must not be readable by other users.
    EXPECT_FALSE(QFile::permissions(site.home().path(QStringLiteral("tls/kvserver.key"))) & QFile::ReadOther);

    const quint16 port = freePort();
    RunningService service(site, port);
    ASSERT_TRUE(service.serves()) << qPrintable(QString::fromUtf8(service.process().readAllStandardError()));
    // The 64 hex characters have the shape of a SHA-256 fingerprint. The client checks the server
    // against this value, and it has to stop with "not the site's".
    const QString another = QStringLiteral("AB").repeated(32);
    const Finished impostor = run(ClientProgram, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--certificate"),
                                                  another, QStringLiteral("open"), QStringLiteral("select 1")});
    EXPECT_EQ(impostor.exitCode, 1);
    EXPECT_TRUE(impostor.err.contains(QStringLiteral("not the site's"))) << qPrintable(impostor.err);
    const Finished plain = run(ClientProgram, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--certificate"),
                                               QString(), QStringLiteral("open"), QStringLiteral("select 1")});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.err.contains(QStringLiteral("only encrypted connections"))) << qPrintable(plain.err);
}

// Far below the open files its connections would need, the service neither aborts nor fails
// inside a request: it turns further clients away at once, says so in the journal, and serves the
// ones it holds; a place freed is taken again.
TEST(ServerProcessTest, LowLimitOfOpenFilesTurnsClientsAwayCleanly)
{
    ServerSite site;
    const quint16 port = freePort();
    // 160 open files, soft and hard, is far below what 40 clients plus the server's own files
    // need.
    RunningService service(site, port, 160);
    ASSERT_TRUE(service.serves()) << qPrintable(QString::fromUtf8(service.process().readAllStandardError()));

    std::vector<std::unique_ptr<remote::Connection>> held;
    int refused = 0;
    // Each client either connects and runs a statement, and is then held open, or throws
    // RemoteError and is counted as refused. More than 3 held and at least 1 refused shows both
    // outcomes.
    for (int i = 0; i < 40; ++i) {
        auto client = std::make_unique<remote::Connection>();
        try {
            client->connectTo(QStringLiteral("127.0.0.1"), port);
            client->open(QStringLiteral("DPSQL"), QStringLiteral("select U_ID from B_User"));
            held.push_back(std::move(client));
        } catch (const remote::RemoteError&) {
            ++refused;
        }
    }
    EXPECT_GT(held.size(), 3u);
    EXPECT_GT(refused, 0);
    // Clients let in before the limit was reached must keep working after others were refused.
    for (auto& client : held)
        EXPECT_NO_THROW(client->open(QStringLiteral("DPSQL"), QStringLiteral("select U_ID from B_User")));
    // Destroying the last held connection frees a place, and serves() then has to get its kvclient
    // query answered.
    held.pop_back();
    EXPECT_TRUE(service.serves()) << "a place freed is taken again";
    EXPECT_EQ(service.process().state(), QProcess::Running);
    QString journal;
    // readAllStandardError returns only what arrived since the last call, so the lines are
    // gathered across polls. qWaitFor's default timeout of 5000 ms applies.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        journal += QString::fromUtf8(service.process().readAllStandardError());
        return journal.contains(QStringLiteral("would pass the process's limit of 160"));
    })) << qPrintable(journal);

}
