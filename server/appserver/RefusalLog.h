#pragma once
// Refusals of connections that never passed the hello, logged once per address and minute: the
// first with its reason, the rest of that minute as a count. A flood from one host then leaves a
// few lines instead of pushing every earlier entry out of the rotating logs.
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>

#include <functional>

namespace kv::server {

class RefusalLog {
public:
    static constexpr qint64 IntervalMs = 60 * 1000;
    using Writer = std::function<void(const QString& entry)>;

    explicit RefusalLog(Writer writer = {}) : m_writer(std::move(writer)) {}
    void setWriter(Writer writer);

    // Callable from any thread.
    void refused(const QHostAddress& address, const QString& reason, qint64 nowMs);
    // Writes the counts of addresses whose minute has passed; called now and then.
    void flush(qint64 nowMs);

private:
    struct Spell {
        qint64 startedMs = 0;
        int unlogged = 0;   // refusals after the logged one
    };
    static QString countEntry(const QString& address, int count);
    void write(const QString& entry);

    QMutex m_mutex;
    Writer m_writer;
    QHash<QString, Spell> m_spells;
};

} // namespace kv::server
