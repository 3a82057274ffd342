#include "Autostart.h"

#include "CommandQuoting.h"
#include "ServerTexts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kv::server {

namespace {

const QString EntryName = QStringLiteral("kvserver.desktop");

QString entryText(const QStringList& command)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(texts::ApplicationTitle, texts::ServiceDisplayName, desktopEntryCommandLine(command));
}

} // namespace

Autostart::Autostart(QString folder) : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

QString Autostart::defaultFolder()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}

QString Autostart::entryPath() const
{
    return m_folder + QLatin1Char('/') + EntryName;
}

bool Autostart::isEnabled() const
{
    return QFile::exists(entryPath());
}

bool Autostart::enable(const QStringList& command)
{
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText(command).toUtf8());
    return file.commit();
}

bool Autostart::disable()
{
    return !QFile::exists(entryPath()) || QFile::remove(entryPath());
}

} // namespace kv::server
