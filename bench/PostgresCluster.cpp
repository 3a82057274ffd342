/*
 * Runs a private PostgreSQL cluster for the benchmarks. The constructor builds and starts it by
 * running initdb and pg_ctl through run. As root, run goes through runuser as the system user,
 * which must exist and own the folder first. connect opens libpq connections to it, and copyLines
 * uses one to rebuild d_xfdetail and stream the company database's bill lines into it with COPY,
 * converting each Jet value with copyField. The destructor stops the server, and the temporary
 * folder is removed with it.
 */
#include "PostgresCluster.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace kv::bench {

namespace {

// One name serves as the system user that owns the cluster when running as root, as the database
// superuser created by initdb, and as the user that connect logs in with.
const char* const ClusterUser = "kvbench";

QString binary(const char* name)
{
    // KV_PG_BIN, when set, names the folder of the PostgreSQL programs instead of the default one.
    const QString folder = qEnvironmentVariable("KV_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    return folder + u'/' + QLatin1String(name);
}

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

bool isRoot()
{
    return ::geteuid() == 0;
}

void ensureClusterUser()
{
    if (::getpwnam(ClusterUser))
        return;
    QProcess useradd;
    useradd.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                              QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                              QString::fromLatin1(ClusterUser)});
    // Fails on a timeout of one minute, a non-zero exit, or a user that still cannot be looked up
    // afterwards.
    if (!useradd.waitForFinished(60000) || useradd.exitCode() != 0 || !::getpwnam(ClusterUser))
        fail(QStringLiteral("cannot create the system user %1: %2")
                 .arg(QLatin1String(ClusterUser), QString::fromLocal8Bit(useradd.readAllStandardError())));
}

int freePort()
{
    // Listening on port 0 lets the system pick a free port. The probe is closed when it goes out
    // of scope, so the port is open again for the postmaster.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Numbers, day numbers and texts as COPY's text format writes them.
QByteArray copyField(const QVariant& value)
{
    // An invalid QVariant is SQL NULL, which COPY's text format writes as \N.
    if (!value.isValid())
        return "\\N";
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString().toUtf8();
    if (value.typeId() == QMetaType::QString) {
        QByteArray text = value.toString().toUtf8();
        // Backslashes are doubled first, so the escapes added for tab and newline are not doubled
        // again. For example, a tab becomes the two characters \t.
        return text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n");
    }
    return value.toString().toUtf8();
}

} // namespace

PostgresCluster::PostgresCluster()
{
    if (!m_folder.isValid())
        fail(QStringLiteral("no temporary folder for the cluster"));
    // initdb will not run as root, so the folder is handed to the cluster user, and run later
    // starts every program as that user.
    if (isRoot()) {
        ensureClusterUser();
        const passwd* user = ::getpwnam(ClusterUser);
        if (::chown(QFile::encodeName(m_folder.path()).constData(), user->pw_uid, user->pw_gid) != 0)
            fail(QStringLiteral("cannot hand %1 to %2").arg(m_folder.path(), QLatin1String(ClusterUser)));
    }
    m_dataDir = m_folder.filePath(QStringLiteral("data"));
    m_port = freePort();
    // Trust authentication lets connect log in without a password, and --no-sync skips fsync
    // during initdb.
    run(binary("initdb"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-A"), QStringLiteral("trust"),
                           QStringLiteral("-U"), QString::fromLatin1(ClusterUser), QStringLiteral("-E"),
                           QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    // -k puts the Unix socket in the temporary folder, and listen_addresses limits TCP to the
    // loopback address.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=100")
                                .arg(m_port)
                                .arg(m_folder.path());
    // -w makes pg_ctl return only once the server accepts connections, so connect can be used
    // right after the constructor.
    run(binary("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-o"), options, QStringLiteral("-l"),
                           m_folder.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                           QStringLiteral("start")});
    m_started = true;
}

PostgresCluster::~PostgresCluster()
{
    if (!m_started)
        return;
    try {
        // Fast mode ends open sessions instead of waiting for them. A failure is only logged, so
        // the destructor never throws.
        run(binary("pg_ctl"), {QStringLiteral("-D"), m_dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                               QStringLiteral("-w"), QStringLiteral("stop")});
    } catch (const std::exception& error) {
        qWarning("PostgreSQL did not stop: %s", error.what());
    }
}

void PostgresCluster::run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    // Merged channels put both stdout and stderr into the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (isRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QString::fromLatin1(ClusterUser), QStringLiteral("--"), program}
                          + arguments);
    else
        process.start(program, arguments);
    // Fails on a two-minute timeout, a crash, or a non-zero exit code.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll())));
}

PGconn* PostgresCluster::connect() const
{
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=postgres")
                                .arg(m_port)
                                .arg(QLatin1String(ClusterUser))
                                .toUtf8();
    PGconn* connection = PQconnectdb(info.constData());
    if (PQstatus(connection) != CONNECTION_OK) {
        // The message is copied before PQfinish frees the connection that owns it.
        const QString reason = QString::fromUtf8(PQerrorMessage(connection));
        PQfinish(connection);
        fail(QStringLiteral("cannot connect to PostgreSQL: %1").arg(reason));
    }
    return connection;
}

void execOrThrow(PGconn* connection, const char* sql)
{
    PGresult* result = PQexec(connection, sql);
    const ExecStatusType status = PQresultStatus(result);
    // The message is copied before PQclear frees it. Both plain commands and queries returning
    // rows count as success.
    const QString reason = QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("%1 failed: %2").arg(QString::fromUtf8(sql), reason));
}

void PostgresCluster::copyLines(db::Database& company) const
{
    // PgConnection closes the connection on every exit, including the exceptions thrown by fail.
    const PgConnection connection(connect());
    execOrThrow(connection.get(), R"(
        drop table if exists d_xfdetail;
        create table d_xfdetail (
            aut_id integer primary key, bno varchar(50), xfaut_id integer, r_id varchar(50), ag_id integer,
            gtype varchar(50), g_id varchar(50), g_name varchar(110), g_unit varchar(10), i_price numeric(19,4),
            s_price numeric(19,4), tcmoney numeric(19,4), flmoney numeric(19,4), isch boolean not null default false,
            yprice numeric(19,4), amount numeric(19,4), discount numeric(19,4), total numeric(19,4), eid varchar(20),
            ename varchar(20), begindate timestamp, enddate timestamp, usetime integer, openuser varchar(20),
            totaltime integer, dmemo varchar(255), isstore boolean not null default false,
            iscal boolean not null default false, efd varchar(50));
        create index d_xfdetail_bno on d_xfdetail (bno, r_id);)");
    // COPY FROM STDIN succeeds only if the server enters the copy-in state. After that, rows are
    // sent with PQputCopyData.
    PGresult* started = PQexec(connection.get(), "copy d_xfdetail from stdin");
    if (PQresultStatus(started) != PGRES_COPY_IN)
        fail(QStringLiteral("copy did not start: %1").arg(QString::fromUtf8(PQresultErrorMessage(started))));
    PQclear(started);

    db::Statement lines = company.prepare(u"SELECT * FROM D_XFDetail ORDER BY Aut_ID");
    const QList<db::ResultColumn> columns = lines.columns();
    QByteArray buffer;
    while (lines.step()) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                buffer.append('\t');
            QVariant value = lines.value(i);
            const db::JetKind kind = columns[i].type.kind;
            // Jet values are converted into the text PostgreSQL accepts for the target types:
            // currency goes through Money, date-times become text via fromJetDays and
            // dateTimeText, and Yes/No becomes t or f.
            if (value.isValid() && kind == db::JetKind::Currency)
                value = QVariant::fromValue(Money::fromDouble(value.toDouble()));
            else if (value.isValid() && kind == db::JetKind::DateTime)
                value = dateTimeText(fromJetDays(value.toDouble()));
            else if (value.isValid() && kind == db::JetKind::YesNo)
                value = value.toLongLong() != 0 ? QStringLiteral("t") : QStringLiteral("f");
            buffer.append(copyField(value));
        }
        buffer.append('\n');
        // Data is sent in chunks once the buffer passes 1 MiB (1048576 bytes), which bounds memory
        // for large tables.
        if (buffer.size() > 1 << 20) {
            PQputCopyData(connection.get(), buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    // The rest of the buffer is sent even when it is empty. Ending the copy with a null error
    // message finishes it, and PQgetResult then reports whether the copied rows were accepted.
    PQputCopyData(connection.get(), buffer.constData(), int(buffer.size()));
    PQputCopyEnd(connection.get(), nullptr);
    PGresult* finished = PQgetResult(connection.get());
    const bool copied = PQresultStatus(finished) == PGRES_COMMAND_OK;
    const QString reason = QString::fromUtf8(PQresultErrorMessage(finished));
    PQclear(finished);
    if (!copied)
        fail(QStringLiteral("copy failed: %1").arg(reason));
    // ANALYZE gathers statistics on the new rows for the planner.
    execOrThrow(connection.get(), "analyze d_xfdetail");
}

} // namespace kv::bench
