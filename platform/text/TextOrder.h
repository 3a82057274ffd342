#pragma once
// The one order of text in the system: Chinese by pinyin, letters without regard to case, as Jet
// sorts under the Chinese locale. The server's ORDER BY and the client dataset's sort both use it.
#include <QStringView>

namespace kv {

// Negative, zero or positive as a sorts before, with or after b. Texts that differ only in the
// case of their letters compare equal.
int compareText(QStringView a, QStringView b);

// The same comparison of UTF-8 text (SQLite's collation hands over bytes).
int compareTextUtf8(const char* a, qsizetype aSize, const char* b, qsizetype bSize);

} // namespace kv
