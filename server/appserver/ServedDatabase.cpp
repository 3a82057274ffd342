#include "appserver/ServedDatabase.h"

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

} // namespace kv::server
