#include "schema/DatabaseFile.h"

#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace kv::schema {

namespace {

CreateError alreadyExists(const QString& path)
{
    return CreateError(QStringLiteral("%1 already exists; it is left as it is").arg(QDir::toNativeSeparators(path)));
}

QString reserveTemporaryName(const QFileInfo& target)
{
    if (!QDir().mkpath(target.absolutePath()))
        throw CreateError(QStringLiteral("cannot create the folder %1").arg(target.absolutePath()));
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    file.setAutoRemove(false);
    if (!file.open())
        throw CreateError(QStringLiteral("cannot create a file in %1: %2").arg(target.absolutePath(), file.errorString()));
    return file.fileName();
}

void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// A hard link never replaces an existing file, so a database that appeared meanwhile is safe.
void placeFile(const QString& from, const QString& to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        QFile::remove(from);
        return;
    }
    if (errno == EEXIST)
        throw alreadyExists(to);
    // File systems without hard links: QFile::rename refuses an existing target as well.
    if (!QFile::rename(from, to)) {
        if (QFileInfo::exists(to))
            throw alreadyExists(to);
        throw CreateError(QStringLiteral("cannot name the database %1").arg(to));
    }
}

} // namespace

CreateError::CreateError(const QString& message) : std::runtime_error(message.toStdString()) {}

void createDatabaseFile(const QString& path, const std::function<void(db::Database&)>& build, bool rollbackJournal)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw alreadyExists(path);
    const QString temporary = reserveTemporaryName(target);
    try {
        {
            db::Database database = db::Database::open(temporary, db::OpenMode::ReadWrite, 10000,
                                                       rollbackJournal ? db::Journal::Rollback : db::Journal::WriteAheadLog);
            db::Transaction transaction(database);
            build(database);
            transaction.commit();
        }   // closing folds the write-ahead log into the file before it is named
        placeFile(temporary, target.absoluteFilePath());
    } catch (...) {
        removeDatabaseFiles(temporary);
        throw;
    }
}

} // namespace kv::schema
