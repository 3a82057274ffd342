#include "DatabaseCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::server {

namespace {

constexpr int BusyTimeoutMs = 10000;
constexpr int BusyRetryMs = 50;

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openFile(const QString& path, int flags, QString* error)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    Connection connection(db);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        return nullptr;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    return connection;
}

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool runBackup(sqlite3* from, sqlite3* to, QString* error)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        if (error)
            *error = lastError(to);
        return false;
    }
    int rc = SQLITE_OK;
    int waitedMs = 0;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waitedMs < BusyTimeoutMs) {
            QThread::msleep(BusyRetryMs);
            waitedMs += BusyRetryMs;
        } else if (rc != SQLITE_OK) {
            break;
        }
    } while (true);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// A copy keeps the source's write-ahead-log mark; a backup file is easier to move as one file.
bool makeSelfContained(sqlite3* db, QString* error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// A copy holds the members' data as the database does, so only its owner may read it; SQLite
// gives its journal the same mode.
bool createPrivately(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

bool writeCopy(const QString& source, const QString& partial, QString* error)
{
    Connection from = openFile(source, SQLITE_OPEN_READONLY, error);
    if (!from || !createPrivately(partial, error))
        return false;
    Connection to = openFile(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    return to && runBackup(from.get(), to.get(), error) && makeSelfContained(to.get(), error);
}

void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

bool copyDatabase(const QString& source, const QString& target, QString* error)
{
    if (!QFileInfo(source).isFile()) {
        if (error)
            *error = QStringLiteral("%1 does not exist").arg(source);
        return false;
    }
    const QFileInfo targetInfo(target);
    const QString partial = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".partial");
    removeDatabaseFiles(partial);
    const bool written = writeCopy(source, partial, error);
    if (written && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (written && error)
        *error = QStringLiteral("cannot replace %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    removeDatabaseFiles(partial);
    return false;
}

QString dailyCopyName(const QDate& day)
{
    return QStringLiteral("DataBackup\\%1.QDB").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

} // namespace kv::server
