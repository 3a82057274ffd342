#include "appserver/ServedDatabase.h"

#include "appserver/SaveLog.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace kv::server {

std::shared_ptr<ServedDatabase> ServedDatabase::of(const QString& path)
{
    static std::mutex mutex;
    static QHash<QString, std::weak_ptr<ServedDatabase>> served;
    const QFileInfo file(path);
    const QString key = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
    const std::lock_guard lock(mutex);
    if (std::shared_ptr<ServedDatabase> living = served.value(key).lock())
        return living;
    // Entries of files no longer served go as new ones come.
    served.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto made = std::make_shared<ServedDatabase>(key);
    served.insert(key, made);
    return made;
}

void ServedDatabase::keepSaveKeys(db::Database& connection, db::Journal journal)
{
    const std::lock_guard lock(m_saveKeysMutex);
    if (m_saveLogCommitted)
        return;
    // Made inside a transaction, the table is there for good only once that transaction commits.
    ensureSaveLog(connection);
    m_saveLogCommitted = !connection.inTransaction();
    if (!m_trimmer)
        m_trimmer = std::make_unique<SaveLogTrimmer>(m_path, journal, writers);
}

LargeReadCache::Grant LargeReadCache::grant(qint64 wantedKiB)
{
    const std::lock_guard lock(m_mutex);
    const qint64 kib = std::min(wantedKiB, BudgetKiB - m_grantedKiB);
    if (kib <= 0)
        return {};
    m_grantedKiB += kib;
    return Grant(shared_from_this(), kib);
}

qint64 LargeReadCache::grantedKiB() const
{
    const std::lock_guard lock(m_mutex);
    return m_grantedKiB;
}

void LargeReadCache::giveBack(qint64 kib)
{
    const std::lock_guard lock(m_mutex);
    m_grantedKiB -= kib;
}

} // namespace kv::server
