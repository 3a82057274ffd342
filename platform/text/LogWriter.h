#pragma once
// The append-only writer of errorlog.ini-style logs: one "YYYY-MM-DD HH:MM:SS=message" line per
// entry in a named section, GBK on disk.
#include <QDateTime>
#include <QString>

namespace kv {

// Appends message under a key made of when; a second entry of the same second in the section
// gets "#2", then "#3", and so on. Line breaks in the message become blanks and characters GBK
// cannot hold become '?'. Creates the file and its folder; writers in other threads and
// processes are locked out for the duration. Never throws: when the file cannot be written the
// entry goes to stderr, and the result is false.
bool appendLogEntry(const QString& path, const QString& section, const QString& message,
                    const QDateTime& when = QDateTime::currentDateTime());

} // namespace kv
