#pragma once
// The systemd unit that runs KVServer as the service "SocketServer", written by /INSTALL and
// removed by /UNINSTALL. The service runs with the home folder and settings file it was installed
// with, and may bind ports below 1024 without running as root.
#include "appserver/AppServer.h"

#include <QString>

namespace kv::server {

struct ServiceInstallation {
    QString program;        // absolute path of the kvserver executable
    QString home;           // absolute home folder
    QString settingsFile;   // absolute settings file
    QString user;           // the account the service runs under
    bool headOffice = false;   // the head office's server (kvserver --head-office)
    int maxConnections = ServerLimits{}.maxConnections;   // sets the service's limit of open files
};

class ServiceUnit {
public:
    // folder: where the unit is written; empty means the store's "UnitFolder" value of the
    // server's key, else /etc/systemd/system.
    explicit ServiceUnit(QString folder = {});

    QString unitPath() const;
    // Writes the unit, replacing an earlier one; false with the reason in error.
    bool install(const ServiceInstallation& installation, QString* error = nullptr) const;
    // Removes the unit; true when none is left.
    bool uninstall(QString* error = nullptr) const;

    static QString unitText(const ServiceInstallation& installation);
    static QString unitFileName();
    static QString configuredFolder();

private:
    QString m_folder;
};

} // namespace kv::server
