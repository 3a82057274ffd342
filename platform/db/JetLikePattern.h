#pragma once
// Jet's LIKE with the ANSI wildcards the clients use: % any run of characters, _ one character,
// [abc] one of a list, [a-z] one of a range, [!abc] (or [^abc]) one not listed. Letters match
// without regard to case. A [ without its ] stands for itself.
#include <QStringView>

namespace kv::db {

bool jetLikeMatches(QStringView text, QStringView pattern);

} // namespace kv::db
