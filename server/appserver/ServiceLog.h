#pragma once
// The service's running account for the journal: start, stop, refused connections, failed client
// statements and limits reached, one line each on standard error once KVServer switches it on.
// Entries are cut to a length and escaped, so no client text reaches the journal whole or raw.
#include <QString>

#include <functional>

namespace kv::server::ServiceLog {

inline constexpr qsizetype MaxEntryChars = 2000;

void write(const QString& event);
// Where entries go: standard error when enabled, a test's collector when one is set.
void enableStandardError();
void setSink(std::function<void(const QString&)> sink);   // an empty function: nowhere

// The text cut to length with a note of how much was left out.
QString shortened(const QString& text, qsizetype length);

// The text with line breaks and tabs as blanks and every other control character as \xNN, so
// that text a client chose can neither start a forged entry nor steer a terminal.
QString escaped(const QString& text);

// An entry about a client connection, for the journal and for errorlog.ini in logFolder (a
// warning when there is none); both get it escaped.
void writeConnectionEntry(const QString& logFolder, const QString& entry);

} // namespace kv::server::ServiceLog
