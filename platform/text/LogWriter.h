#pragma once
// The append-only writer of errorlog.ini-style logs: one "YYYY-MM-DD HH:MM:SS=message" line per
// entry in a named section, GBK on disk.
#include <QDateTime>
#include <QString>

namespace kv {

// The bounds of every log: an entry's text is cut to MaxMessageChars; a file that has reached
// RotateAtBytes becomes "<name>.1" (the older ones move up to KeptFiles, the oldest goes) before
// the next entry; an append reads no more than the last TailBytes of the file.
namespace LogRotation {
inline constexpr qsizetype MaxMessageChars = 4000;
inline constexpr qint64 RotateAtBytes = 8 * 1024 * 1024;
inline constexpr int KeptFiles = 3;
inline constexpr qint64 TailBytes = 64 * 1024;
} // namespace LogRotation

// The name of the n-th older file of a rotated log.
QString rotatedName(const QString& path, int number);

// Appends message under a key made of when; a second entry of the same second in the section
// gets "#2", then "#3", and so on. Line breaks in the message become blanks and characters GBK
// cannot hold become '?'. Creates the file (readable by its owner only) and its folder; writers in other threads and
// processes are locked out for the duration. Never throws: when the file cannot be written the
// entry goes to stderr, and the result is false.
bool appendLogEntry(const QString& path, const QString& section, const QString& message,
                    const QDateTime& when = QDateTime::currentDateTime());

} // namespace kv
