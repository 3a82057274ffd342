#include "ServiceUnit.h"

#include "appserver/DescriptorBudget.h"

#include "CommandQuoting.h"
#include "ListenerStore.h"
#include "ServerTexts.h"

#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kv::server {

namespace {

const QString UnitFolderValue = QStringLiteral("UnitFolder");
const QString SystemUnitFolder = QStringLiteral("/etc/systemd/system");

bool hasLineBreak(const ServiceInstallation& installation)
{
    for (const QString* text : {&installation.program, &installation.home, &installation.settingsFile, &installation.user}) {
        if (text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r')))
            return true;
    }
    return false;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

ServiceUnit::ServiceUnit(QString folder) : m_folder(folder.isEmpty() ? configuredFolder() : std::move(folder)) {}

QString ServiceUnit::configuredFolder()
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(SocketServerKeyPath), false);
    const QString folder = key.readString(UnitFolderValue);
    return folder.isEmpty() ? SystemUnitFolder : folder;
}

QString ServiceUnit::unitFileName()
{
    return texts::ServiceName + QStringLiteral(".service");
}

QString ServiceUnit::unitPath() const
{
    return m_folder + QLatin1Char('/') + unitFileName();
}

namespace {

// Every session and every connection still waiting for its hello, as the server reckons them;
// the rest is the listeners, logs and copies.
int descriptorLimit(int maxConnections)
{
    return DescriptorBudget::PerConnection * (maxConnections + ServerLimits{}.maxWaitingForHello) + 1024;
}

} // namespace

QString ServiceUnit::unitText(const ServiceInstallation& installation)
{
    QStringList arguments{installation.program, QStringLiteral("--service"), QStringLiteral("--home"),
                          installation.home, QStringLiteral("--settings"), installation.settingsFile};
    if (installation.headOffice)
        arguments << QStringLiteral("--head-office");
    const QString command = systemdCommandLine(arguments);
    return QStringLiteral("[Unit]\n"
                          "Description=%1\n"
                          "Wants=network-online.target\n"
                          "After=network-online.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%2\n"
                          "User=%3\n"
                          "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
                          "Restart=on-abnormal\n"
                          "LimitNOFILE=%4\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(texts::ServiceDisplayName, command, installation.user)
        .arg(descriptorLimit(installation.maxConnections));
}

bool ServiceUnit::install(const ServiceInstallation& installation, QString* error) const
{
    if (hasLineBreak(installation)) {
        setError(error, QStringLiteral("a path or the user name holds a line break"));
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        setError(error, QStringLiteral("cannot create the folder %1").arg(m_folder));
        return false;
    }
    QSaveFile file(unitPath());
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(unitPath(), file.errorString()));
        return false;
    }
    file.write(unitText(installation).toUtf8());
    if (!file.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(unitPath(), file.errorString()));
        return false;
    }
    QFile::setPermissions(unitPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool ServiceUnit::uninstall(QString* error) const
{
    QFile file(unitPath());
    if (!file.exists() || file.remove())
        return true;
    setError(error, QStringLiteral("cannot remove %1: %2").arg(unitPath(), file.errorString()));
    return false;
}

} // namespace kv::server
