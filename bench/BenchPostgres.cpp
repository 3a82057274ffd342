/*
 * Fills the benchmark's own PostgreSQL cluster with the bill lines of the company database and
 * answers where its server runs. connect opens a libpq connection to the cluster's maintenance
 * database "postgres"; copyLines uses it to recreate d_xfdetail and streams every D_XFDetail row
 * into it with COPY in text format, then analyzes the table. serverPid reads the postmaster's pid
 * file. Every failure is turned into a std::runtime_error through fail.
 */
#include "BenchPostgres.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace kv::bench {

namespace {

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

// Numbers, day numbers and texts as COPY's text format writes them.
QByteArray copyField(const QVariant& value)
{
    // An invalid value is NULL, written as \N.
    if (!value.isValid())
        return "\\N";
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString().toUtf8();
    if (value.typeId() == QMetaType::QString) {
        // The backslash is doubled first, so the escapes added for tab and newline, COPY's field
        // and row separators, are not doubled again; for example a tab becomes the two characters
        // \t.
        QByteArray text = value.toString().toUtf8();
        return text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n");
    }
    return value.toString().toUtf8();
}

} // namespace

PGconn* BenchPostgres::connect() const
{
    // The byte arrays are kept in scope so that the pointers handed to libpq stay valid during the
    // connect.
    const pg::ConnectionValues values = m_cluster.values().connection();
    const QByteArray host = values.host.toUtf8(), port = values.port.toUtf8(), user = values.user.toUtf8(),
                     password = values.password.toUtf8();
    const char* keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* texts[] = {host.constData(), port.constData(), user.constData(), password.constData(), "postgres", nullptr};
    // Expansion off: the fixed "postgres" is taken as a database name, not as a connection string.
    PGconn* connection = PQconnectdbParams(keywords, texts, 0);
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString reason = QString::fromUtf8(PQerrorMessage(connection));
        PQfinish(connection);
        fail(QStringLiteral("cannot connect to PostgreSQL: %1").arg(reason));
    }
    return connection;
}

qint64 BenchPostgres::serverPid() const
{
    // The pid file lies under the cluster folder's data directory; its first line is the
    // postmaster's pid, and a first line that is not a number gives 0.
    QFile pidFile(QDir(m_cluster.values().folder).filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(pidFile.fileName()));
    return pidFile.readLine().trimmed().toLongLong();
}

void execOrThrow(PGconn* connection, const char* sql)
{
    PGresult* result = PQexec(connection, sql);
    const ExecStatusType status = PQresultStatus(result);
    // The message belongs to the result, so it is copied before PQclear frees it.
    const QString reason = QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    // Both statuses count as success, so the call serves commands and queries alike.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(QStringLiteral("%1 failed: %2").arg(QString::fromUtf8(sql), reason));
}

void BenchPostgres::copyLines(db::Database& company) const
{
    // The connection is closed by PgConnection even when a later step throws.
    const PgConnection connection(connect());
    // Dropped and created anew, so each call starts from an empty table.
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
    PGresult* started = PQexec(connection.get(), "copy d_xfdetail from stdin");
    if (PQresultStatus(started) != PGRES_COPY_IN)
        fail(QStringLiteral("copy did not start: %1").arg(QString::fromUtf8(PQresultErrorMessage(started))));
    PQclear(started);

    // COPY names no columns, so the column order of SELECT * must match d_xfdetail's declared
    // order.
    db::Statement lines = company.prepare(u"SELECT * FROM D_XFDetail ORDER BY Aut_ID");
    const QList<db::ResultColumn> columns = lines.columns();
    QByteArray buffer;
    while (lines.step()) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                buffer.append('\t');
            QVariant value = lines.value(i);
            const db::JetKind kind = columns[i].type.kind;
            // Currency goes through Money for an exact numeric text, a date-time from its day
            // number to timestamp text, a yes/no to t or f.
            if (value.isValid() && kind == db::JetKind::Currency)
                value = QVariant::fromValue(Money::fromDouble(value.toDouble()));
            else if (value.isValid() && kind == db::JetKind::DateTime)
                value = dateTimeText(fromJetDays(value.toDouble()));
            else if (value.isValid() && kind == db::JetKind::YesNo)
                value = value.toLongLong() != 0 ? QStringLiteral("t") : QStringLiteral("f");
            buffer.append(copyField(value));
        }
        buffer.append('\n');
        // The buffer is sent once it passes 1 << 20 = 1 048 576 bytes, always after a whole row,
        // so memory stays bounded.
        if (buffer.size() > 1 << 20) {
            PQputCopyData(connection.get(), buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    // The rest, possibly empty, is sent before the end of the copy, and PQgetResult then reports
    // whether the whole COPY succeeded.
    PQputCopyData(connection.get(), buffer.constData(), int(buffer.size()));
    PQputCopyEnd(connection.get(), nullptr);
    PGresult* finished = PQgetResult(connection.get());
    const bool copied = PQresultStatus(finished) == PGRES_COMMAND_OK;
    const QString reason = QString::fromUtf8(PQresultErrorMessage(finished));
    PQclear(finished);
    if (!copied)
        fail(QStringLiteral("copy failed: %1").arg(reason));
    // Fresh statistics, so the planner sees the copied rows before the benchmarks query them.
    execOrThrow(connection.get(), "analyze d_xfdetail");
}

} // namespace kv::bench
