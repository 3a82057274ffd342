#pragma once
// The one order of text in the system: Chinese by pinyin, letters without regard to case, as Jet
// sorts under the Chinese locale. The server's ORDER BY and the client dataset's sort both use it.
#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kv {

// Negative, zero or positive as a sorts before, with or after b. Texts that differ only in the
// case of their letters compare equal.
int compareText(QStringView a, QStringView b);

// The same comparison of UTF-8 text (SQLite's collation hands over bytes).
int compareTextUtf8(const char* a, qsizetype aSize, const char* b, qsizetype bSize);

// A text's place in the text order, worked out once: two keys compare exactly as compareText
// compares their texts, but at the cost of comparing bytes. For sorting many texts.
class TextSortKey {
public:
    explicit TextSortKey(QStringView text);
    int compare(const TextSortKey& other) const;
    friend bool operator<(const TextSortKey& a, const TextSortKey& b) { return a.compare(b) < 0; }

private:
    // None for the empty text, which sorts before every other text, even one the collator
    // ignores whole (a zero-width space), whose collation key is that of the empty text.
    std::optional<QCollatorSortKey> m_key;
};

// Each text's rank in the text order: ranks compare as compareText compares the texts, and texts
// that compare equal share one. Costs one key per distinct text, so lists that repeat their
// texts (items, payment ways, operators) rank fast.
std::vector<int> textRanks(const QList<QString>& texts);

} // namespace kv
