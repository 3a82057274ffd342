#pragma once
// KVServer's command line: --home DIR, --settings FILE, --service, --help, and the switches
// /INSTALL and /UNINSTALL (also with "-", in any letter case) that write or remove the service.
#include "settings/StartLocations.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv::server {

// The home folder and settings file take effect through applyStartLocations().
struct ServerStartOptions : StartLocations {
    bool service = false;
    bool headOffice = false;   // serve the head office's database to the branches
    bool install = false;
    bool uninstall = false;
    bool help = false;

    bool installing() const { return install || uninstall; }
};

// arguments start with the program; nullopt with the reason in error when they cannot be used.
std::optional<ServerStartOptions> parseServerArguments(const QStringList& arguments, QString* error = nullptr);

QString serverUsage();

} // namespace kv::server
