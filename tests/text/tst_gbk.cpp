#include "text/Gbk.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Gbk, RoundTripsChineseAndAscii)
{
    const QString text = QStringLiteral("会员卡 VIP-001 储值卡￥100");
    const GbkEncoding enc = encodeGbk(text);
    EXPECT_TRUE(enc.lossless());
    EXPECT_EQ(enc.bytes.size(), 6 * 2 + 2 + 12); // six Chinese characters and ￥ take two bytes each
    EXPECT_EQ(fromGbk(enc.bytes), text);
    EXPECT_EQ(toGbk(QStringLiteral("中")), QByteArray("\xD6\xD0"));
}

TEST(Gbk, ReportsCharactersGbkCannotHold)
{
    const QString text = QStringLiteral("a😀b한");  // an emoji (surrogate pair) and a Hangul syllable
    const GbkEncoding enc = encodeGbk(text);
    EXPECT_FALSE(enc.lossless());
    EXPECT_EQ(enc.unmappable, (QList<qsizetype>{1, 4}));
    EXPECT_EQ(enc.bytes, QByteArray("a?b?"));
    EXPECT_FALSE(isGbkEncodable(text));
}

TEST(Gbk, DecodesDamagedBytesWithReplacement)
{
    // A lone lead byte at the end, and a lead byte followed by an invalid trail byte.
    EXPECT_EQ(fromGbk(QByteArray("ab\xD6")), QStringLiteral("ab\uFFFD"));
    EXPECT_EQ(fromGbk(QByteArray("\xFF" "x")), QStringLiteral("\uFFFDx"));
    EXPECT_EQ(fromGbk(QByteArray("\xD6\xD0" "\x81\x0A")), QStringLiteral("中\uFFFD\n"));
}
