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

} // namespace
