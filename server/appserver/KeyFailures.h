#pragma once
// Slows down guessing of the access key: after a few wrong keys from one address within a
// minute, each further hello from that address waits before it is answered.
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QList>

namespace kv::server {

class KeyFailures {
public:
    static constexpr int FreeFailures = 5;
    static constexpr qint64 WindowMs = 60 * 1000;
    static constexpr int DelayMs = 1000;

    void record(const QHostAddress& address, qint64 nowMs);
    // How long the next hello from the address waits: 0, or DelayMs after FreeFailures wrong keys
    // within WindowMs.
    int delayFor(const QHostAddress& address, qint64 nowMs);

private:
    void forget(QList<qint64>& times, qint64 nowMs) const;

    QMutex m_mutex;
    QHash<QString, QList<qint64>> m_failures;   // by address, the times of recent wrong keys
};

} // namespace kv::server
