#pragma once
// The command line options every client program takes: the home folder (--home DIR) and the
// settings file (--settings FILE).
#include "settings/StartLocations.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

// Parses the program's arguments (the first is the program); nullopt with the reason in error
// when they cannot be used.
std::optional<StartLocations> parseStartOptions(const QStringList& arguments, QString* error = nullptr);

} // namespace kv
