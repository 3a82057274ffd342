#pragma once
// Command lines written into files that other programs run: systemd units and desktop entries.
// Each quotes every argument, so a path with blanks, quotes or specifiers stays one argument.
#include <QString>
#include <QStringList>

namespace kv::server {

// An ExecStart= line: each argument in double quotes, with "\\" and "\"" escaped and "%" and "$"
// doubled, since systemd expands specifiers and variables even inside quotes.
QString systemdCommandLine(const QStringList& arguments);

// An Exec= value of a desktop entry: each argument in double quotes with the reserved characters
// escaped, "%" doubled, then the escapes every string value of the format takes.
QString desktopEntryCommandLine(const QStringList& arguments);

} // namespace kv::server
