/*
 * Makes a backup file private and all-or-nothing. open() prepares where the dump goes, a writer
 * writes to writePath(), and commit() syncs the file and renames it over the target. The
 * destructor closes the descriptor and removes a named partial that was never committed. open()
 * must come before writePath() and commit().
 */
#include "BackupFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kv::accounts {

namespace {

const QString PartialSuffix = QStringLiteral(".partial");

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// This process's name of an open descriptor, which another process may open too.
QString descriptorPath(int fd)
{
    // The pid is spelled out because /proc/self, read by the other process, would name that
    // process's own descriptors.
    return QStringLiteral("/proc/%1/fd/%2").arg(QCoreApplication::applicationPid()).arg(fd);
}

} // namespace

QString partialBackupName(const QString& target)
{
    return target + PartialSuffix;
}

PrivateBackupFile::PrivateBackupFile(QString target)
    : m_target(std::move(target)), m_partial(partialBackupName(m_target))
{
}

PrivateBackupFile::~PrivateBackupFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // An unnamed file needs no unlink: it is freed when its descriptor is closed above.
    if (!m_committed && !m_unnamed && !m_writePath.isEmpty())
        ::unlink(native(m_partial).constData());
}

bool PrivateBackupFile::open(QString* error)
{
    // What an earlier backup to this name left when it was killed.
    ::unlink(native(m_partial).constData());
    const QByteArray folder = native(QFileInfo(m_target).absolutePath());
    // O_TMPFILE takes the folder, not a file; where the file system cannot make such a file the
    // call fails and the named partial is used instead.
    m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        m_unnamed = true;
        m_writePath = descriptorPath(m_fd);
        return true;
    }
    // O_EXCL after the unlink above: if a file with the partial's name appears in between, open
    // fails instead of writing into it.
    m_fd = ::open(native(m_partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        *error = systemError();
        return false;
    }
    m_writePath = m_partial;
    return true;
}

bool PrivateBackupFile::commit(QString* error)
{
    if (::fsync(m_fd) != 0) {
        *error = systemError();
        return false;
    }
    // An unnamed file gets the partial's name first: a link cannot replace an existing backup.
    if (m_unnamed
        && ::linkat(AT_FDCWD, native(QStringLiteral("/proc/self/fd/%1").arg(m_fd)).constData(), AT_FDCWD,
                    native(m_partial).constData(), AT_SYMLINK_FOLLOW)
               != 0) {
        *error = systemError();
        return false;
    }
    // rename replaces an existing target in one step, so the old backup stays whole until the new
    // one takes its name.
    if (std::rename(native(m_partial).constData(), native(m_target).constData()) != 0) {
        *error = systemError();
        ::unlink(native(m_partial).constData());
        return false;
    }
    m_committed = true;
    return true;
}

int removeLeftPartials(const QString& folder)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*") + PartialSuffix}, QDir::Files | QDir::Hidden))
        removed += QFile::remove(dir.filePath(name)) ? 1 : 0;
    return removed;
}

} // namespace kv::accounts
