#include "TransferFlags.h"

#include "ListenerStore.h"

#include "settings/SettingsStore.h"

namespace kv::server {

bool isTransferEnabled()
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(SocketServerKeyPath) + QStringLiteral("\\Settings"), false);
    return key.readString(QString::fromLatin1(TransferEnabledValue)).trimmed() == QLatin1String("1");
}

bool TransferFlags::isIdle() const
{
    const QMutexLocker lock(&m_mutex);
    return m_idle;
}

void TransferFlags::setIdle(bool idle)
{
    const QMutexLocker lock(&m_mutex);
    m_idle = idle;
}

bool TransferFlags::isBusy() const
{
    const QMutexLocker lock(&m_mutex);
    return m_busy || m_busyHolds > 0;
}

bool TransferFlags::isBusyHeld() const
{
    const QMutexLocker lock(&m_mutex);
    return m_busyHolds > 0;
}

void TransferFlags::setBusy(bool busy)
{
    const QMutexLocker lock(&m_mutex);
    m_busy = busy;
}

TransferFlags::Hold TransferFlags::holdBusy()
{
    return hold(&TransferFlags::m_busyHolds);
}

bool TransferFlags::isPaused() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pauseHolds > 0;
}

TransferFlags::Hold TransferFlags::holdPaused()
{
    return hold(&TransferFlags::m_pauseHolds);
}

void TransferFlags::waitWhilePaused() const
{
    QMutexLocker lock(&m_mutex);
    while (m_pauseHolds > 0)
        m_resumed.wait(&m_mutex);
}

TransferFlags::Hold TransferFlags::hold(int TransferFlags::*counter)
{
    {
        const QMutexLocker lock(&m_mutex);
        ++(this->*counter);
    }
    return Hold(nullptr, [flags = shared_from_this(), counter](void*) {
        const QMutexLocker lock(&flags->m_mutex);
        --(flags.get()->*counter);
        flags->m_resumed.wakeAll();
    });
}

} // namespace kv::server
