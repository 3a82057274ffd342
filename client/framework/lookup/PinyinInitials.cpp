#include "framework/lookup/PinyinInitials.h"

#include "framework/lookup/InitialLetterLists.h"
#include "text/Gbk.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace kv::lookup {

namespace {

struct LetterRange {
    char letter;
    int first;
    int last;
};

// GB2312's first-level block by reading. X runs to D1B8, where the block's X characters end
// (学 D1A7, 迅 D1B8); Y starts at D1B9.
constexpr std::array<LetterRange, 23> FirstLevelRanges = {{
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
}};

constexpr int FirstLevelStart = 0xB0A1;
constexpr int FirstLevelEnd = 0xD7F9;

// Initial letters by UTF-16 code unit, built once from the GBK tables, so that typing into a
// long list costs one array read per character. 0: no letter.
class LetterByCodeUnit {
public:
    static const LetterByCodeUnit& instance()
    {
        static std::once_flag once;
        static LetterByCodeUnit table;
        std::call_once(once, [] { table.build(); });
        return table;
    }

    char letter(char16_t unit) const { return m_letters[unit]; }

private:
    void build()
    {
        QList<int> codes;
        for (int code = FirstLevelStart; code <= FirstLevelEnd; ++code) {
            if ((code & 0xff) >= 0xA1 && (code & 0xff) <= 0xFE)
                codes.append(code);
        }
        for (const InitialLetterList& list : SecondLevelLists)
            codes.append(QList<int>(list.codes, list.codes + list.count));
        // Decoded one code at a time only where the GBK form and the decoded text disagree in
        // length, which a valid GB2312 code never does.
        QByteArray bytes;
        bytes.reserve(codes.size() * 2);
        for (int code : codes) {
            bytes.append(char(code >> 8));
            bytes.append(char(code & 0xff));
        }
        const QString decoded = fromGbk(bytes);
        for (qsizetype i = 0; i < codes.size(); ++i) {
            const QString character = decoded.size() == codes.size()
                ? decoded.mid(i, 1)
                : fromGbk(bytes.mid(i * 2, 2));
            if (character.size() == 1 && character[0] != QChar::ReplacementCharacter)
                m_letters[character[0].unicode()] = InitialOfGbkCode(codes[i]);
        }
    }

    std::array<char, 0x10000> m_letters{};
};

} // namespace

char FirstLevelInitial(int gbkCode)
{
    for (const LetterRange& range : FirstLevelRanges) {
        if (gbkCode >= range.first && gbkCode <= range.last)
            return range.letter;
    }
    return 0;
}

char InitialOfGbkCode(int gbkCode)
{
    if (const char letter = FirstLevelInitial(gbkCode))
        return letter;
    for (const InitialLetterList& list : SecondLevelLists) {
        if (std::binary_search(list.codes, list.codes + list.count, quint16(gbkCode)))
            return list.letter;
    }
    return '!';
}

QString PinyinInitials(QStringView text)
{
    const LetterByCodeUnit& table = LetterByCodeUnit::instance();
    QString initials;
    initials.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            initials.append(QChar(unit));
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;   // one character outside GBK's reach
        const char letter = table.letter(unit);
        initials.append(QLatin1Char(letter ? letter : '!'));
    }
    return initials;
}

} // namespace kv::lookup
