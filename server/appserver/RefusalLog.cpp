#include "appserver/RefusalLog.h"

namespace kv::server {

void RefusalLog::setWriter(Writer writer)
{
    const QMutexLocker lock(&m_mutex);
    m_writer = std::move(writer);
}

QString RefusalLog::countEntry(const QString& address, int count)
{
    return QStringLiteral("client %1: %2 further connections refused before the hello within a minute")
        .arg(address)
        .arg(count);
}

void RefusalLog::write(const QString& entry)
{
    if (m_writer)
        m_writer(entry);
}

void RefusalLog::refused(const QHostAddress& address, const QString& reason, qint64 nowMs)
{
    const QMutexLocker lock(&m_mutex);
    const QString key = address.toString();
    auto spell = m_spells.find(key);
    if (spell != m_spells.end() && nowMs - spell->startedMs < IntervalMs) {
        ++spell->unlogged;
        return;
    }
    if (spell != m_spells.end() && spell->unlogged > 0)
        write(countEntry(key, spell->unlogged));
    m_spells.insert(key, Spell{nowMs, 0});
    write(QStringLiteral("client %1: connection refused before the hello, %2").arg(key, reason));
}

void RefusalLog::flush(qint64 nowMs)
{
    const QMutexLocker lock(&m_mutex);
    for (auto spell = m_spells.begin(); spell != m_spells.end();) {
        if (nowMs - spell->startedMs < IntervalMs) {
            ++spell;
            continue;
        }
        if (spell->unlogged > 0)
            write(countEntry(spell.key(), spell->unlogged));
        spell = m_spells.erase(spell);
    }
}

} // namespace kv::server
