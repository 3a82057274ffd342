#include "text/TextOrder.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;

namespace {

int compareUtf8(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return compareTextUtf8(x.constData(), x.size(), y.constData(), y.size());
}

QStringList sortedByTextOrder(QStringList texts)
{
    std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
    return texts;
}

TEST(TextOrder, ChineseByPinyinLettersWithoutCase)
{
    EXPECT_EQ(sortedByTextOrder({"足疗", "全身按摩", "绿茶", "矿泉水", "阿胶"}).join(u' ').toStdString(),
              "阿胶 矿泉水 绿茶 全身按摩 足疗");
    EXPECT_EQ(sortedByTextOrder({"b", "A", "a2", "B1", "10", "9"}).join(u' ').toStdString(), "10 9 A a2 b B1");
    EXPECT_EQ(compareText(u"ABC", u"abc"), 0);
    EXPECT_EQ(compareUtf8(QStringLiteral("Ab"), QStringLiteral("aB")), 0);
    EXPECT_LT(compareText(u"", u"a"), 0);
    // Under the Chinese locale digits come first, then Chinese, then Latin letters.
    EXPECT_EQ(sortedByTextOrder({"A01", "青岛", "1号", "阿"}).join(u' ').toStdString(), "1号 阿 青岛 A01");
}

// Texts of letters, digits and blanks take a shortcut past the collator; it must give the
// collator's own answer.
TEST(TextOrder, ShortcutForPlainTextAgreesWithTheCollator)
{
    const QString alphabet = QStringLiteral("0189aAbBzZ _-.中");
    QRandomGenerator random(20240501);
    const auto randomText = [&](bool plain) {
        QString text;
        const int length = int(random.bounded(6));
        const int letters = plain ? int(alphabet.size()) - 4 : int(alphabet.size());
        for (int i = 0; i < length; ++i)
            text += alphabet[int(random.bounded(letters))];
        return text;
    };
    for (int i = 0; i < 5000; ++i) {
        const bool plain = i % 2 == 0;
        const QString a = randomText(plain);
        const QString b = randomText(plain);
        ASSERT_EQ(compareUtf8(a, b), compareText(a, b)) << "'" << a.toStdString() << "' vs '" << b.toStdString() << "'";
    }
}

int keyOrder(const QString& a, const QString& b) { return TextSortKey(a).compare(TextSortKey(b)); }

// Every character class the collator treats on its own terms: Chinese (polyphonic, rare, outside
// the basic plane), Latin in both cases and full width, digits, blanks, punctuation and a
// character the collator ignores whole.
QString trickyText(QRandomGenerator& random)
{
    static const QStringList pieces = {QStringLiteral("行"), QStringLiteral("重"), QStringLiteral("长"),
                                       QStringLiteral("阿"), QStringLiteral("啊"), QStringLiteral("龘"),
                                       QStringLiteral("𠀀"), QStringLiteral("a"), QStringLiteral("A"),
                                       QStringLiteral("Ａ"), QStringLiteral("z"), QStringLiteral("0"),
                                       QStringLiteral("9"), QStringLiteral(" "), QStringLiteral("-"),
                                       QStringLiteral("\u200B"), QStringLiteral("é")};
    QString text;
    const int length = int(random.bounded(5));
    for (int i = 0; i < length; ++i)
        text += pieces[int(random.bounded(int(pieces.size())))];
    return text;
}

TEST(TextOrder, SortKeysOrderExactlyAsTheComparison)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"", "\u200B", -1},           // an ignored character still sorts after the empty text
        {"\u200B", "\u200Ba", -1},
        {"ABC", "abc", 0},
        {"abc", "abcd", -1},          // a prefix first
        {"青岛", "青岛啤酒", -1},
        {"1号", "阿", -1},            // digits, then Chinese, then Latin letters
        {"阿", "A01", -1},
        {"10", "9", -1},
        {"足疗", "绿茶", 1},
        {"阿", "啊", -1},             // the same pinyin, different characters: never equal
        {"重庆", "长沙", -1},         // polyphonic characters (chong, zhang)
        {"龘", "𠀀", -1},           // outside the basic plane
        {"a b", "ab", -1},
        {"Ａ", "a", 0},               // full width is a difference of case
        {"é", "e", -1},              // tone marks as in pinyin
    };
    for (const Case& testCase : cases) {
        const QString a = QString::fromUtf8(testCase.a);
        const QString b = QString::fromUtf8(testCase.b);
        SCOPED_TRACE(std::string(testCase.a) + " vs " + testCase.b);
        EXPECT_EQ(compareText(a, b), testCase.expected);
        EXPECT_EQ(keyOrder(a, b), testCase.expected);
        EXPECT_EQ(keyOrder(b, a), -testCase.expected);
    }

    QRandomGenerator random(20261213);
    for (int i = 0; i < 5000; ++i) {
        const QString a = trickyText(random);
        const QString b = i % 7 == 0 ? a.toUpper() : trickyText(random);
        ASSERT_EQ(keyOrder(a, b), compareText(a, b)) << "'" << a.toStdString() << "' vs '" << b.toStdString() << "'";
    }
}

TEST(TextOrder, RanksFollowTheOrderAndShareOneRankForEqualTexts)
{
    QRandomGenerator random(7);
    QList<QString> texts;
    for (int i = 0; i < 400; ++i)
        texts.append(i % 3 == 0 && !texts.isEmpty() ? texts[int(random.bounded(int(texts.size())))].toLower()
                                                    : trickyText(random));
    const std::vector<int> ranks = textRanks(texts);
    ASSERT_EQ(ranks.size(), size_t(texts.size()));
    for (qsizetype a = 0; a < texts.size(); ++a) {
        for (qsizetype b = 0; b < texts.size(); ++b) {
            const int byRank = (ranks[size_t(a)] > ranks[size_t(b)]) - (ranks[size_t(a)] < ranks[size_t(b)]);
            ASSERT_EQ(byRank, compareText(texts[a], texts[b]))
                << "'" << texts[a].toStdString() << "' vs '" << texts[b].toStdString() << "'";
        }
    }
    EXPECT_TRUE(textRanks({}).empty());
}

} // namespace
