#include "text/TextOrder.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

// One collator per thread: a QCollator may not be used from two threads at once, and building
// one costs far more than a comparison.
const QCollator& collator()
{
    thread_local const QCollator chinese = [] {
        QCollator result(QLocale(QLocale::Chinese, QLocale::China));
        result.setCaseSensitivity(Qt::CaseInsensitive);
        return result;
    }();
    return chinese;
}

// Letters, digits and blanks sort in the collator as in ASCII with the letters folded to one
// case, so texts made only of them (codes such as A01, XF012405010001) skip the collator.
bool isPlainAscii(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
}

bool isPlain(const char* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (!isPlainAscii(text[i]))
            return false;
    }
    return true;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

int comparePlain(const char* a, qsizetype aSize, const char* b, qsizetype bSize)
{
    const qsizetype common = std::min(aSize, bSize);
    for (qsizetype i = 0; i < common; ++i) {
        const char x = folded(a[i]);
        const char y = folded(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return (aSize > bSize) - (aSize < bSize);
}

int sign(int value) { return (value > 0) - (value < 0); }

using Utf16Buffer = QVarLengthArray<char16_t, 128>;

QStringView utf16Of(const char* text, qsizetype size, Utf16Buffer& buffer)
{
    buffer.resize(size);   // UTF-8 never takes fewer bytes than UTF-16 takes code units
    QStringDecoder decoder(QStringDecoder::Utf8);
    auto* start = reinterpret_cast<QChar*>(buffer.data());
    const QChar* end = decoder.appendToBuffer(start, QByteArrayView(text, size));
    return QStringView(start, end - start);
}

} // namespace

int compareText(QStringView a, QStringView b) { return sign(collator().compare(a, b)); }

int compareTextUtf8(const char* a, qsizetype aSize, const char* b, qsizetype bSize)
{
    if (isPlain(a, aSize) && isPlain(b, bSize))
        return comparePlain(a, aSize, b, bSize);
    Utf16Buffer first;
    Utf16Buffer second;
    return compareText(utf16Of(a, aSize, first), utf16Of(b, bSize, second));
}

TextSortKey::TextSortKey(QStringView text)
{
    if (!text.isEmpty())
        m_key = collator().sortKey(text.toString());
}

int TextSortKey::compare(const TextSortKey& other) const
{
    if (!m_key || !other.m_key)
        return int(bool(m_key)) - int(bool(other.m_key));
    return sign(m_key->compare(*other.m_key));
}

std::vector<int> textRanks(const QList<QString>& texts)
{
    std::vector<int> distinctOf(size_t(texts.size()));
    std::vector<QStringView> distinct;
    QHash<QStringView, int> seen;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto found = seen.constFind(texts[i]);
        if (found == seen.constEnd()) {
            found = seen.insert(texts[i], int(distinct.size()));
            distinct.push_back(texts[i]);
        }
        distinctOf[size_t(i)] = *found;
    }
    std::vector<TextSortKey> keys;
    keys.reserve(distinct.size());
    for (const QStringView text : distinct)
        keys.emplace_back(text);
    std::vector<int> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    std::vector<int> rankOfDistinct(distinct.size());
    int rank = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[size_t(byKey[i - 1])].compare(keys[size_t(byKey[i])]) != 0)
            ++rank;
        rankOfDistinct[size_t(byKey[i])] = rank;
    }
    std::vector<int> ranks(distinctOf.size());
    for (size_t i = 0; i < ranks.size(); ++i)
        ranks[i] = rankOfDistinct[size_t(distinctOf[i])];
    return ranks;
}

} // namespace kv
