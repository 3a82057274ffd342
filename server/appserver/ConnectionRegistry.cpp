/*
 * Holds two tables, each under its own mutex: the registered connections with their shared
 * activity records, and the places of connections waiting to become sessions, counted per address
 * block. admitWaiting caps waiting places per block and overall, making room by evicting the
 * lowest-id place not yet heard from; promote turns a place into a session slot counted in the
 * atomic m_sessions, and a place otherwise ends through releaseWaiting or eviction.
 */
#include "appserver/ConnectionRegistry.h"

namespace kv::server {

std::shared_ptr<ConnectionActivity> ConnectionRegistry::add(const ConnectionInfo& info, qintptr descriptor)
{
    auto activity = std::make_shared<ConnectionActivity>();
    activity->descriptor = descriptor;
    // The shared record starts at the info's time; later times live only in the record.
    activity->lastActivityMs = info.lastActivity.toMSecsSinceEpoch();
    QMutexLocker lock(&m_mutex);
    m_connections.insert(info.id, Entry{info, activity});
    return activity;
}

void ConnectionRegistry::remove(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    m_connections.remove(id);
}

void ConnectionRegistry::setWorkstation(quint64 id, const QString& workstation)
{
    QMutexLocker lock(&m_mutex);
    auto entry = m_connections.find(id);
    if (entry != m_connections.end())
        entry->info.workstation = workstation;
}

QList<ConnectionInfo> ConnectionRegistry::all() const
{
    QMutexLocker lock(&m_mutex);
    QList<ConnectionInfo> infos;
    infos.reserve(m_connections.size());
    for (const Entry& entry : m_connections) {
        ConnectionInfo info = entry.info;
        // Times come from the shared atomic record, not from the copy of info made by add().
        info.lastActivity = QDateTime::fromMSecsSinceEpoch(entry.activity->lastActivityMs.load(std::memory_order_relaxed));
        infos.append(info);
    }
    return infos;
}

QList<std::pair<quint64, std::shared_ptr<ConnectionActivity>>> ConnectionRegistry::activities() const
{
    QMutexLocker lock(&m_mutex);
    QList<std::pair<quint64, std::shared_ptr<ConnectionActivity>>> result;
    // Shared pointers, so callers may use the records after the lock is released, even after
    // remove().
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        result.append({it.key(), it->activity});
    return result;
}

QString ConnectionRegistry::addressBlock(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    // Keeps the first three octets, naming the /24 network the address is in.
    if (isIpv4)
        return QHostAddress(ipv4 & 0xFFFFFF00u).toString() + QStringLiteral("/24");
    Q_IPV6ADDR ipv6 = address.toIPv6Address();
    // Zeroes the last eight bytes, keeping the /64 prefix.
    for (int byte = 8; byte < 16; ++byte)
        ipv6[byte] = 0;
    return QHostAddress(ipv6).toString() + QStringLiteral("/64");
}

ConnectionRegistry::Admitted ConnectionRegistry::admitWaiting(quint64 id, const QHostAddress& address,
                                                              const WaitingRules& rules)
{
    const QString block = addressBlock(address);
    QMutexLocker lock(&m_placesMutex);
    const int waiting = int(m_waiting.size());
    Admitted admitted;
    // The per-block cap applies only once the total reaches perBlockFrom, and a zero perBlock
    // turns it off; when it applies, the overall cap is not checked in this call. With perBlock 2
    // and perBlockFrom 10, a third newcomer from one block among 12 waiting evicts that block's
    // lowest unheard place, or is refused when all were heard from.
    if (rules.perBlock > 0 && waiting >= rules.perBlockFrom && m_waitingByBlock.value(block) >= rules.perBlock) {
        admitted.evicted = oldestSilent(block);
        // 0 means no unheard place was found.
        if (admitted.evicted == 0)
            return {Admission::TooManyFromAddress, 0};
    } else if (rules.maxWaiting > 0 && waiting >= rules.maxWaiting) {
        admitted.evicted = oldestSilent({});
        if (admitted.evicted == 0)
            return {Admission::TooManyWaiting, 0};
    }
    if (admitted.evicted != 0)
        dropWaiting(m_waiting.find(admitted.evicted));
    m_waiting.insert(id, WaitingPlace{block, false});
    ++m_waitingByBlock[block];
    // Mirrored into an atomic so the count can be read without this mutex.
    m_waitingCount.store(int(m_waiting.size()), std::memory_order_relaxed);
    return admitted;
}

quint64 ConnectionRegistry::oldestSilent(const QString& block) const
{
    for (auto place = m_waiting.cbegin(); place != m_waiting.cend(); ++place) {
        // An empty block matches every block.
        if (!place->heard && (block.isEmpty() || place->block == block))
            return place.key();
    }
    return 0;
}

void ConnectionRegistry::dropWaiting(QMap<quint64, WaitingPlace>::iterator place)
{
    const auto fromBlock = m_waitingByBlock.find(place->block);
    // A block's counter is erased at zero, so the map holds only blocks that still wait.
    if (fromBlock != m_waitingByBlock.end() && --fromBlock.value() <= 0)
        m_waitingByBlock.erase(fromBlock);
    m_waiting.erase(place);
    m_waitingCount.store(int(m_waiting.size()), std::memory_order_relaxed);
}

void ConnectionRegistry::heardFrom(quint64 id)
{
    QMutexLocker lock(&m_placesMutex);
    // Once heard from, a place is never evicted for a newcomer.
    if (const auto place = m_waiting.find(id); place != m_waiting.end())
        place->heard = true;
}

ConnectionRegistry::Promotion ConnectionRegistry::promote(quint64 id, int maxSessions)
{
    QMutexLocker lock(&m_placesMutex);
    const auto place = m_waiting.find(id);
    // The place was evicted or released meanwhile.
    if (place == m_waiting.end())
        return Promotion::PlaceTaken;
    // A failed compare_exchange_weak reloads taken, so the limit is checked against the current
    // count before each try; a maxSessions of 0 means no limit.
    int taken = m_sessions.load();
    do {
        if (maxSessions > 0 && taken >= maxSessions)
            return Promotion::SessionsFull;
    } while (!m_sessions.compare_exchange_weak(taken, taken + 1));
    // The place is given up only after the session slot is won; on SessionsFull it stays waiting.
    dropWaiting(place);
    return Promotion::Promoted;
}

void ConnectionRegistry::releaseWaiting(quint64 id)
{
    QMutexLocker lock(&m_placesMutex);
    if (const auto place = m_waiting.find(id); place != m_waiting.end())
        dropWaiting(place);
}

int ConnectionRegistry::count() const
{
    QMutexLocker lock(&m_mutex);
    // Registered connections only, not waiting places.
    return int(m_connections.size());
}

} // namespace kv::server
