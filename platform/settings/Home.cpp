#include "settings/Home.h"

#include <QFileInfo>
#include <QMutex>

namespace kv {
namespace {

QMutex rootMutex;
QString rootOverride; // guarded by rootMutex

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Names the programs give are relative to a folder; one that names a root of its own ("/etc",
// "\\x", "C:\\x") is not.
bool isAbsoluteName(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    return name.size() >= 2 && name[1] == u':' && name[0].isLetter();
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The spelling of name inside folder: exact if present, else the first entry (in name order)
// that differs only in letter case; nullopt when neither exists.
std::optional<QString> findEntry(const QString& folder, const QString& name)
{
    if (entryExists(folder + u'/' + name))
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return std::nullopt;
}

} // namespace

QString Home::root()
{
    {
        const QMutexLocker lock(&rootMutex);
        if (!rootOverride.isEmpty())
            return rootOverride;
    }
    const QString fromEnvironment = qEnvironmentVariable("KV_HOME");
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).absoluteFilePath();
    return dataHome() + QStringLiteral("/kv");
}

void Home::setRoot(const QString& folder)
{
    const QMutexLocker lock(&rootMutex);
    rootOverride = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

QString Home::path(const QString& relativeName)
{
    return resolve(root(), relativeName);
}

QString Home::pathForWriting(const QString& relativeName)
{
    const QString resolved = path(relativeName);
    if (!resolved.isEmpty())
        QDir().mkpath(QFileInfo(resolved).absolutePath());
    return resolved;
}

QString Home::resolve(const QString& baseFolder, const QString& relativeName)
{
    if (isAbsoluteName(relativeName))
        return {};
    QString current = QDir::cleanPath(baseFolder);
    bool exploring = true; // once a component is missing, nothing below it can exist
    for (const QString& part : QString(relativeName).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return {};
        if (part == u".")
            continue;
        std::optional<QString> found = exploring ? findEntry(current, part) : std::nullopt;
        exploring = found.has_value();
        current += u'/' + found.value_or(part);
    }
    return current;
}

} // namespace kv
