#pragma once
// The service's running account for the journal: start, stop, refused connections, failed client
// statements and limits reached, one line each on standard error once KVServer switches it on.
// Entries are cut to a length, so no client text reaches the journal whole.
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

} // namespace kv::server::ServiceLog
