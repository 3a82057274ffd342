#include "SingleInstance.h"

#include "ServerTexts.h"

#include "settings/Home.h"

#include <QLockFile>

namespace kv::server {

SingleInstance::SingleInstance()
    : m_path(Home::pathForWriting(QStringLiteral("run\\") + texts::InstanceName + QStringLiteral(".lock"))),
      m_lock(std::make_unique<QLockFile>(m_path))
{
    // A server runs for months: only a dead owner makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}

} // namespace kv::server
