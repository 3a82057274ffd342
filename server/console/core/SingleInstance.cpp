#include "SingleInstance.h"

#include "ServerTexts.h"

#include "settings/Home.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv::server {

SingleInstance::SingleInstance()
    : m_path(Home::pathForWriting(QStringLiteral("run\\") + texts::InstanceName + QStringLiteral(".lock")))
{
}

SingleInstance::~SingleInstance()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// A file a crashed server left is taken over once its lock is free: only a live process holds
// the lock, whatever the file says. The file is written again with this process's number; a file
// that cannot take those few bytes names why, never as a server that runs.
SingleInstance::Outcome SingleInstance::acquire()
{
    if (m_descriptor >= 0)
        return Outcome::Acquired;
    const QByteArray path = QFile::encodeName(m_path);
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return cannotWrite(errno);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error != EWOULDBLOCK)
            return cannotWrite(error);
        m_failure = texts::AlreadyRunning;
        return Outcome::HeldElsewhere;
    }
    // Written over what the file held, then cut to it: a file that held a number takes the new
    // one without a block more, so a full disk stops only a start that has no file yet.
    const QByteArray number = QByteArray::number(qint64(::getpid())) + '\n';
    if (::pwrite(descriptor, number.constData(), size_t(number.size()), 0) != number.size()
        || ::ftruncate(descriptor, number.size()) != 0) {
        const int error = errno;
        ::close(descriptor);
        return cannotWrite(error);
    }
    m_descriptor = descriptor;
    return Outcome::Acquired;
}

SingleInstance::Outcome SingleInstance::cannotWrite(int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        m_failure = texts::LockFileNoSpace.arg(m_path, reason);
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        m_failure = texts::LockFileNoPermission.arg(m_path, reason);
        break;
    default:
        m_failure = texts::LockFileUnwritable.arg(m_path, reason);
        break;
    }
    return Outcome::CannotWrite;
}

} // namespace kv::server
