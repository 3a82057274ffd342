#pragma once
// KVServer's command line: --home DIR, --settings FILE, --service, --help, and the switches
// /INSTALL and /UNINSTALL (also with "-", in any letter case) that write or remove the service.
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::server {

struct ServerStartOptions {
    QString home;        // empty: the default home folder
    QString settings;    // empty: the default settings file
    bool service = false;
    bool install = false;
    bool uninstall = false;
    bool help = false;

    bool installing() const { return install || uninstall; }
};

// arguments start with the program; nullopt with the reason in error when they cannot be used.
std::optional<ServerStartOptions> parseServerArguments(const QStringList& arguments, QString* error = nullptr);

// Makes the options' home folder and settings file the process's (absolute paths).
void applyServerOptions(const ServerStartOptions& options);

QString serverUsage();

} // namespace kv::server
