/*
 * Runs PostgreSQL's client programs with the connection details as arguments and the password in a
 * passfile. runClientProgram builds the argument list, strips inherited libpq variables from the
 * environment, writes the passfile when a password is given, then waits for the program and turns
 * its exit into a ProgramResult.
 */
#include "pg/ClientPrograms.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

#include <stdexcept>

namespace kv::pg {

namespace {

// A passfile line matching every server and database for the one user.
QByteArray passfileLine(const QString& password)
{
    if (password.contains(u'\n') || password.contains(u'\r'))
        throw std::invalid_argument("a password with a line break cannot go into a passfile");
    QString escaped = password;
    // Backslashes are doubled before colons are escaped; the other order would double the
    // backslash added before each colon. "a:b\c" becomes "a\:b\\c".
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
    return "*:*:*:*:" + escaped.toUtf8() + '\n';
}

// A database name that the programs would read as a connection string is refused.
QString databaseArgument(const QString& database)
{
    // With "=" or a postgres URI the programs read --dbname as a whole connection string, which
    // could set more than the database.
    if (database.contains(u'=') || database.startsWith(QLatin1String("postgres://"))
        || database.startsWith(QLatin1String("postgresql://")))
        throw std::invalid_argument("the database name would be read as a connection string");
    return QStringLiteral("--dbname=") + database;
}

} // namespace

QString programPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    return QDir(folder).filePath(name);
}

ProgramResult runClientProgram(const QString& name, const QStringList& arguments, const ConnectionValues& values,
                               int timeoutMs)
{
    QStringList all;
    if (!values.host.isEmpty())
        all << QStringLiteral("--host=") + values.host;
    if (!values.port.isEmpty())
        all << QStringLiteral("--port=") + values.port;
    if (!values.user.isEmpty())
        all << QStringLiteral("--username=") + values.user;
    all << QStringLiteral("--no-password");
    if (!values.database.isEmpty())
        all << databaseArgument(values.database);
    all << arguments;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited variables could supply a password, a service, a database or options the arguments
    // do not name, so the child never sees them.
    for (const char* name : {"PGPASSWORD", "PGSERVICE", "PGSERVICEFILE", "PGDATABASE", "PGOPTIONS"})
        environment.remove(QString::fromLatin1(name));
    // The process is declared after the passfile and destroyed first, so the file exists until the
    // program has ended.
    QTemporaryFile passfile(QDir::tempPath() + QStringLiteral("/kv-pgpass-XXXXXX"));
    if (!values.password.isEmpty()) {
        // QTemporaryFile creates the file readable and writable by its owner only.
        if (!passfile.open() || passfile.write(passfileLine(values.password)) < 0 || !passfile.flush())
            return {false, {}, QStringLiteral("cannot write a temporary passfile: %1").arg(passfile.errorString())};
        environment.insert(QStringLiteral("PGPASSFILE"), passfile.fileName());
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(programPath(name), all);
    if (!process.waitForStarted())
        return {false, {}, QStringLiteral("%1 did not start: %2").arg(name, process.errorString())};
    const bool finished = process.waitForFinished(timeoutMs);
    // A program past its timeout is killed and reaped, and whatever it wrote is still read below.
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    ProgramResult result;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    result.succeeded = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // The timeout message replaces the program's stderr; a failure with empty stderr reports the
    // exit code.
    if (!finished)
        result.error = QStringLiteral("%1 did not finish in time").arg(name);
    else if (!result.succeeded && result.error.isEmpty())
        result.error = QStringLiteral("%1 ended with status %2").arg(name).arg(process.exitCode());
    return result;
}

} // namespace kv::pg
