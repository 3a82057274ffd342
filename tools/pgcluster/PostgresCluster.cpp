/*
 * Starts and stops a PostgreSQL cluster kept in one folder that holds data/, server.log and the
 * values file. startCluster prepares the folder and runs initdb only when data/PG_VERSION is
 * missing. For each attempt it then picks a port, rewrites data/kv.conf and runs pg_ctl start,
 * trying a new free port only when the log shows the port was taken. Success saves the values
 * file. Helper programs go through run(), which spawns them without Qt, captures their output in
 * an unlinked temporary file and, as root, wraps them in runuser for ClusterUser. Every error is
 * thrown as ClusterError through fail.
 */
#include "PostgresCluster.h"

#include "pg/ClientPrograms.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace kv::pgcluster {

namespace {

// Retries apply only to ports picked by freePort; a port given in the options fails on the first
// attempt.
constexpr int PortAttempts = 5;

[[noreturn]] void fail(const QString& reason)
{
    throw ClusterError(reason.toStdString());
}

bool isRoot()
{
    return ::geteuid() == 0;
}

struct Finished {
    int status = -1;   // the exit status, -1 when the program did not run or was killed
    QString output;    // standard output and error together
};

// Runs a program and waits for it, without Qt's event machinery, so that a cluster can also be
// stopped while the program ends. As root it runs as the cluster's user.
Finished run(QStringList arguments, const QString& workingFolder)
{
    // As root the command becomes runuser -u kvpg -- program arguments.
    if (isRoot())
        arguments = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QString::fromLatin1(ClusterUser),
                                QStringLiteral("--")}
                    + arguments;
    // texts owns the bytes that argv points into. It is filled completely before argv takes its
    // pointers, and it must outlive the spawn.
    std::vector<QByteArray> texts;
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    char outputName[] = "/tmp/kv-pgcluster-output-XXXXXX";
    const int output = ::mkstemp(outputName);
    if (output < 0)
        return {-1, QStringLiteral("no temporary file for the output of %1").arg(arguments.join(u' '))};
    ::unlink(outputName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, so a program that asks for input reads end of file instead of waiting.
    // stdout and stderr share one descriptor, so their output lands in the order it was written.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    const QByteArray folder = QFile::encodeName(workingFolder);
    // Only the child changes its working folder; the caller's stays as it was.
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
    // which is why strerror(spawned) is used below.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Finished finished;
    if (spawned == 0) {
        int status = 0;
        // waitpid is retried when a signal interrupts it, so the status reported is the child's
        // real end.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A program ended by a signal gets -1, just like one that never started.
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    QFile text;
    ::lseek(output, 0, SEEK_SET);
    // With AutoCloseHandle the QFile closes the descriptor; if opening fails, the descriptor is
    // closed by hand.
    if (text.open(output, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        finished.output = QString::fromLocal8Bit(text.readAll()).trimmed();
    else
        ::close(output);
    // When the spawn itself failed, the message replaces any output.
    if (spawned != 0)
        finished.output = QStringLiteral("%1 did not start: %2").arg(arguments.first(), QString::fromLocal8Bit(strerror(spawned)));
    return finished;
}

void runOrFail(const QStringList& arguments, const QString& workingFolder)
{
    const Finished finished = run(arguments, workingFolder);
    // Only exit status 0 passes. run() gets its own copy of the list, so the message names the
    // program itself, such as pg_ctl, even as root.
    if (finished.status != 0)
        fail(QStringLiteral("%1 failed: %2").arg(QFileInfo(arguments.first()).fileName(), finished.output));
}

void ensureClusterUser()
{
    // An existing user is kept as it is.
    if (::getpwnam(ClusterUser))
        return;
    QStringList arguments{QStringLiteral("useradd"), QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                          QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(ClusterUser)};
    // Not as the cluster's user: run() would prefix runuser, so spawn it directly.
    std::vector<QByteArray> texts;
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // With no file actions, useradd inherits the caller's descriptors and working folder.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // Another process may have made the user meanwhile; only its absence counts.
    if (!::getpwnam(ClusterUser))
        fail(QStringLiteral("cannot create the system user %1 (useradd failed)").arg(QLatin1String(ClusterUser)));
}

void handToClusterUser(const QString& path)
{
    if (!isRoot())
        return;
    const passwd* user = ::getpwnam(ClusterUser);
    // A missing passwd entry or a failed chown makes the whole start fail.
    if (!user || ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
        fail(QStringLiteral("cannot hand %1 to the system user %2").arg(path, QLatin1String(ClusterUser)));
}

// pg_ctl runs the server through a shell with the folder in double quotes.
void checkFolderName(const QString& folder)
{
    for (const QChar c : folder) {
        // Newlines and single quotes are refused too. The check runs on the absolute path before
        // anything is written there.
        if (c == u'"' || c == u'$' || c == u'`' || c == u'\\' || c == u'\n' || c == u'\'')
            fail(QStringLiteral("the cluster's folder may not hold quotes, $, ` or \\: %1").arg(folder));
    }
}

int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe closes on return, so another process can
    // take the port before the server binds it; the retry in startCluster allows for that.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no free port on 127.0.0.1: %1").arg(probe.errorString()));
    return probe.serverPort();
}

QString randomPassword()
{
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    // Hex keeps the password to 0-9 and a-f, so it needs no quoting in the password file or the
    // values file.
    return QString::fromLatin1(bytes.toHex());
}

QString quotedSetting(const QString& value)
{
    QString quoted = value;
    // postgresql.conf strings double an embedded quote, so O'Neil becomes 'O''Neil'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as a failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.close();
    // As root, initdb and the server run as ClusterUser and must be able to read the file.
    handToClusterUser(path);
}

void createCluster(const ClusterValues& values, const QString& dataFolder)
{
    const QString passwordFile = QDir(values.folder).filePath(QStringLiteral("password"));
    // The password reaches initdb through a file instead of the command line.
    writeFile(passwordFile, values.password.toUtf8() + '\n');
    const Finished initialised =
        run({pg::programPath(QStringLiteral("initdb")), QStringLiteral("-D"), dataFolder, QStringLiteral("-U"),
             values.user, QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth-local=trust"),
             QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
            values.folder);
    // The file is removed straight after initdb, whether initdb worked or not.
    QFile::remove(passwordFile);
    if (initialised.status != 0)
        fail(QStringLiteral("initdb failed: %1").arg(initialised.output));
    QFile configuration(QDir(dataFolder).filePath(QStringLiteral("postgresql.conf")));
    // The include comes last, so the settings in kv.conf, rewritten at each start, take precedence
    // over the same settings earlier in postgresql.conf.
    if (!configuration.open(QIODevice::Append) || configuration.write("\ninclude 'kv.conf'\n") < 0)
        fail(QStringLiteral("cannot extend %1").arg(configuration.fileName()));
}

// The settings of each start: the port is chosen afresh every time.
void writeStartSettings(const ClusterValues& values, const QString& dataFolder, const ClusterOptions& options)
{
    QString settings = QStringLiteral("listen_addresses = %1\nport = %2\nunix_socket_directories = %3\n"
                                      "max_connections = %4\n")
                           .arg(quotedSetting(values.host))
                           .arg(values.port)
                           .arg(quotedSetting(values.folder))
                           .arg(options.maxConnections);
    // Without durability the server neither flushes to disk nor waits for commits to reach it.
    if (!options.durable)
        settings += QStringLiteral("fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n");
    writeFile(QDir(dataFolder).filePath(QStringLiteral("kv.conf")), settings.toUtf8());
}

QString logTail(const QString& path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = log.size();
    // Only the last 2000 bytes are read: a 5000-byte log is read from byte 3000, and a shorter log
    // from its start.
    log.seek(std::max<qint64>(0, size - 2000));
    return QString::fromLocal8Bit(log.readAll()).trimmed();
}

bool portWasTaken(const QString& log)
{
    // These are the two messages the server logs when it cannot bind its port.
    return log.contains(QLatin1String("Address already in use")) || log.contains(QLatin1String("could not bind"));
}

QString prepareFolder(const QString& requested, bool* temporary)
{
    *temporary = requested.isEmpty();
    QString folder = requested;
    // An empty request means a new temporary folder, and the flag later makes stopCluster remove
    // it.
    if (*temporary) {
        QTemporaryDir made(QDir::tempPath() + QStringLiteral("/kv-pgcluster-XXXXXX"));
        if (!made.isValid())
            fail(QStringLiteral("no temporary folder for the cluster: %1").arg(made.errorString()));
        // Auto-removal is switched off so the folder outlives this QTemporaryDir object.
        made.setAutoRemove(false);
        folder = made.path();
    } else if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create the folder %1").arg(folder));
    }
    // The path is made absolute because it goes into kv.conf and the values file and serves as the
    // socket folder whatever the working folder is.
    folder = QFileInfo(folder).absoluteFilePath();
    checkFolderName(folder);
    if (isRoot()) {
        ensureClusterUser();
        handToClusterUser(folder);
        // Because it goes through run(), test runs as ClusterUser and checks that this user can
        // write to and enter the folder. The working folder is /.
        if (run({QStringLiteral("test"), QStringLiteral("-w"), folder, QStringLiteral("-a"), QStringLiteral("-x"), folder},
                QStringLiteral("/"))
                .status
            != 0)
            fail(QStringLiteral("the system user %1 cannot reach %2: choose a folder that user can reach, for example "
                                "one below /tmp")
                     .arg(QLatin1String(ClusterUser), folder));
    }
    return folder;
}

QString currentUserName()
{
    const passwd* user = ::getpwuid(::geteuid());
    // Without a passwd entry for the effective user, the name falls back to "postgres".
    return user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("postgres");
}

} // namespace

ClusterValues startCluster(const QString& requestedFolder, const ClusterOptions& options)
{
    ClusterValues values;
    values.folder = prepareFolder(requestedFolder, &values.temporary);
    values.host = QStringLiteral("127.0.0.1");
    const QString dataFolder = QDir(values.folder).filePath(QStringLiteral("data"));
    const QString logFile = QDir(values.folder).filePath(QStringLiteral("server.log"));
    // PG_VERSION marks a data folder that initdb already made, so a restart takes the user and
    // password that initdb fixed from the values file.
    if (QFile::exists(QDir(dataFolder).filePath(QStringLiteral("PG_VERSION")))) {
        const std::optional<ClusterValues> earlier = ClusterValues::load(valuesFileIn(values.folder));
        if (!earlier)
            fail(QStringLiteral("%1 holds a cluster without its values file %2")
                     .arg(values.folder, valuesFileIn(values.folder)));
        values.user = earlier->user;
        values.password = earlier->password;
    } else {
        // initdb's -U takes this name as the superuser: ClusterUser as root, otherwise the current
        // user's name.
        values.user = isRoot() ? QString::fromLatin1(ClusterUser) : currentUserName();
        values.password = randomPassword();
        createCluster(values, dataFolder);
    }
    QString log;
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        // A fixed port is used on every attempt, but with a fixed port any failure throws, so it
        // never loops.
        values.port = options.port > 0 ? options.port : freePort();
        // kv.conf is rewritten on each attempt so the server reads the port being tried now.
        writeStartSettings(values, dataFolder, options);
        // -w makes pg_ctl wait for the server to finish starting, for at most 120 seconds.
        const Finished started = run({pg::programPath(QStringLiteral("pg_ctl")), QStringLiteral("-D"), dataFolder,
                                      QStringLiteral("-l"), logFile, QStringLiteral("-w"), QStringLiteral("-t"),
                                      QStringLiteral("120"), QStringLiteral("start")},
                                     values.folder);
        if (started.status == 0) {
            QString error;
            // The folder's values file is written only once the server runs.
            if (!values.save(valuesFileIn(values.folder), &error))
                fail(QStringLiteral("cannot write %1: %2").arg(valuesFileIn(values.folder), error));
            return values;
        }
        log = logTail(logFile);
        // Only a taken port that freePort picked is worth another try; every other failure throws
        // with the tail of the log.
        if (!portWasTaken(log) || options.port > 0)
            fail(QStringLiteral("PostgreSQL did not start: %1\n%2").arg(started.output, log));
    }
    // Reached only after PortAttempts attempts all found their port taken.
    fail(QStringLiteral("PostgreSQL found no free port in %1 attempts:\n%2").arg(PortAttempts).arg(log));
}

void stopCluster(const ClusterValues& values)
{
    const QString dataFolder = QDir(values.folder).filePath(QStringLiteral("data"));
    // A missing postmaster.pid marks a cluster that is not running, and pg_ctl is then skipped.
    if (QFile::exists(QDir(dataFolder).filePath(QStringLiteral("postmaster.pid"))))
        runOrFail({pg::programPath(QStringLiteral("pg_ctl")), QStringLiteral("-D"), dataFolder, QStringLiteral("-m"),
                   QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"),
                   QStringLiteral("stop")},
                  values.folder);
    // Only a temporary folder is removed, and only after the server has stopped.
    if (values.temporary && !QDir(values.folder).removeRecursively())
        fail(QStringLiteral("cannot remove %1").arg(values.folder));
}

ScopedCluster::~ScopedCluster()
{
    // A destructor must not throw, so a failed stop becomes only a warning.
    try {
        stopCluster(m_values);
    } catch (const ClusterError& error) {
        qWarning("PostgreSQL did not stop: %s", error.what());
    }
}

} // namespace kv::pgcluster
