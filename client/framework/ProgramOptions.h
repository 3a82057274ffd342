#pragma once
// The command line options every client program takes: the home folder (--home DIR) and the
// settings file (--settings FILE).
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

struct StartOptions {
    QString home;       // empty: the default home folder
    QString settings;   // empty: the default settings file
};

// Parses the program's arguments (the first is the program); nullopt with the reason in error
// when they cannot be used.
std::optional<StartOptions> parseStartOptions(const QStringList& arguments, QString* error = nullptr);

// Makes the options the process's home folder and settings file.
void applyStartOptions(const StartOptions& options);

} // namespace kv
