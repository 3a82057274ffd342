/*
 * Checks the conversion of text to pinyin initial letters. Each character is encoded to GBK:
 * first-level codes are decided by ranges through FirstLevelInitial, and second-level codes by the
 * SecondLevelLists tables. Anything neither of them decides becomes '!'. gbkCode turns one
 * character into its two-byte GBK code for the tests that work on codes.
 */
#include "framework/lookup/InitialLetterLists.h"
#include "framework/lookup/PinyinInitials.h"

#include "LookupTestSupport.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::lookup;

namespace {

// The high byte comes first. The result is -1 whenever the encoding is not exactly two bytes, so a
// caller never receives a code for a single-byte character.
int gbkCode(const char* character)
{
    const QByteArray bytes = toGbk(QString::fromUtf8(character));
    return bytes.size() == 2 ? (quint8(bytes[0]) << 8) | quint8(bytes[1]) : -1;
}

} // namespace

// Latin letters keep their case, and digits, spaces and hyphens pass through unchanged. Chinese
// characters become capital letters. GBK signs, full-width letters, characters outside GBK and GBK
// characters outside GB2312 each become '!'.
TEST(PinyinInitials, GivesTheInitialLettersOfCommonTexts)
{
    struct Row {
        const char* text;
        const char* initials;
    };
    const Row rows[] = {
        {"酒水abc1", "JSabc1"},
        {"酒水", "JS"},
        {"啊", "A"},      // the first first-level character
        {"座", "Z"},      // the last one
        {"压", "Y"},      // the first Y
        {"学生", "XS"},   // the X characters the range table had left out
        {"迅速", "XS"},
        {"选择", "XZ"},
        {"按摩", "AM"},
        {"足浴中心", "ZYZX"},
        {"锕", "A"},      // second-level characters from the lists
        {"茇", "B"},
        {"亍", "C"},
        {"蔻", "K"},
        {"张三 Li-4", "ZS Li-4"},
        {"", ""},
        {"，", "!"},      // a GBK sign without a reading
        {"Ａ", "!"},
        {"😀", "!"},      // outside GBK altogether
        {"é", "!"},
        {"龘", "!"},      // GBK, but outside GB2312
    };
    for (const Row& row : rows)
        EXPECT_EQ(PinyinInitials(QString::fromUtf8(row.text)), QString::fromUtf8(row.initials)) << row.text;
}

// All 24 characters must be decided as X both by FirstLevelInitial on their code and by
// PinyinInitials on the character.
TEST(PinyinInitials, EveryFirstLevelXCharacterIsDecidedAsX)
{
    const QString xCharacters = QStringLiteral("选癣眩绚靴薛学穴雪血勋熏循旬询寻驯巡殉汛训讯逊迅");
    ASSERT_EQ(xCharacters.size(), 24);
    for (QChar character : xCharacters) {
        const int code = gbkCode(QString(character).toUtf8().constData());
        EXPECT_EQ(FirstLevelInitial(code), 'X') << QString(character).toStdString();
        EXPECT_EQ(PinyinInitials(QString(character)), QStringLiteral("X")) << QString(character).toStdString();
    }
}

// Neighbouring codes are paired where the letter changes; for example, 0xB0C4 gives A and 0xB0C5
// gives B. A letter of 0 marks codes outside every range.
TEST(PinyinInitials, RangeEdgesDecideByCode)
{
    struct Row {
        int code;
        char letter;   // 0: the ranges decide nothing
    };
    const Row rows[] = {
        {0xB0A1, 'A'}, {0xB0C4, 'A'}, {0xB0C5, 'B'}, {0xCEF3, 'W'}, {0xCEF4, 'X'}, {0xD188, 'X'},
        {0xD1A1, 'X'}, {0xD1B8, 'X'}, {0xD1B9, 'Y'}, {0xD4D0, 'Y'}, {0xD4D1, 'Z'}, {0xD7F9, 'Z'},
        {0xD7FA, 0},   {0xB0A0, 0},   {0xD8A1, 0},   {0xA3C1, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FirstLevelInitial(row.code), row.letter) << std::hex << row.code;
    // InitialOfGbkCode gives '!' where neither the ranges nor the lists decide, and it goes to the
    // lists for second-level codes.
    EXPECT_EQ(InitialOfGbkCode(0xA3C1), '!');
    EXPECT_EQ(InitialOfGbkCode(gbkCode("锕")), 'A');
}

// Within a list the codes must rise strictly, and no code may appear twice across lists. Every
// code must lie between 0xD8A1 and 0xF7FE with a second byte of at least 0xA1. The lists' letters
// run in alphabetical order without I, U and V.
TEST(PinyinInitials, ListsCoverEverySecondLevelCharacterOnceInCodeOrder)
{
    std::size_t total = 0;
    QSet<int> seen;
    QString order;
    for (const InitialLetterList& list : SecondLevelLists) {
        order += QLatin1Char(list.letter);
        total += list.count;
        for (std::size_t i = 0; i < list.count; ++i) {
            const int code = list.codes[i];
            EXPECT_TRUE(code >= 0xD8A1 && code <= 0xF7FE && (code & 0xff) >= 0xA1) << std::hex << code;
            EXPECT_FALSE(seen.contains(code)) << std::hex << code;
            seen.insert(code);
            if (i > 0) {
                EXPECT_LT(list.codes[i - 1], list.codes[i]);
            }
        }
    }
    EXPECT_EQ(order, QStringLiteral("ABCDEFGHJKLMNOPQRSTWXYZ"));
    // GB2312's second level: 32 rows of 94 cells, 5 of them empty.
    EXPECT_EQ(total, 3008u);
}
