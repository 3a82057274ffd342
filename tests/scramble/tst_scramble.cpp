#include "common/TempHome.h"
#include "scramble/Scramble.h"
#include "settings/SettingsStore.h"
#include "text/Gbk.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <thread>

using namespace kv;
using kv::test::TempHome;

namespace {

const QByteArray kKey("abcdefgh1234");

void setSiteKey(const QString& key)
{
    ASSERT_TRUE(SettingsKey::open(QString::fromLatin1(kScrambleKeyPath))
                    .writeString(QString::fromLatin1(kScrambleKeyValue), key));
}

} // namespace

TEST(Scramble, IsInverseForEveryByteAndEverySalt)
{
    QByteArray everyByte;
    for (int c = 1; c <= 255; ++c)
        everyByte.append(char(c));
    // 255 after 255 meets a scrambled 255 followed by plain 255, the decoder's corner.
    const QByteArray corners = QByteArray("\xFF\xFF\xFF") + everyByte + QByteArray("\xFF\xFF");
    for (int salt = 0; salt <= 255; ++salt) {
        ASSERT_EQ(unscrambleBytes(scrambleBytes(corners, quint8(salt), kKey), kKey), corners) << salt;
        for (int c = 1; c <= 255; ++c) {
            const QByteArray one(1, char(c));
            ASSERT_EQ(unscrambleBytes(scrambleBytes(one, quint8(salt), kKey), kKey), one) << salt << ' ' << c;
        }
    }
}

TEST(Scramble, MatchesKnownVectors)
{
    struct Vector {
        QByteArray plain;
        quint8 salt;
        QByteArray scrambled;
    };
    const Vector vectors[] = {
        {"", 0x5A, "5A"},
        {"a", 0x5A, "5ADA"},
        {"a", 0x00, "0000"},
        {"password1234X", 0x10, "10E121F70FE335C04D4FB3D53EF7"}, // the 13th byte reuses the first key byte
        {"\xD6\xD0\xCE\xC4", 0xC3, "C3FBAE1E86"},                 // GBK "中文"
        {"\xFF", 0xFF, "FF61"},
        {"\xFF\xFF", 0x00, "006103"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(scrambleBytes(v.plain, v.salt, kKey), v.scrambled) << v.scrambled.constData();
        EXPECT_EQ(unscrambleBytes(v.scrambled, kKey), v.plain) << v.scrambled.constData();
        EXPECT_EQ(unscrambleBytes(v.scrambled.toLower(), kKey), v.plain) << v.scrambled.constData();
    }
}

TEST(Scramble, UnscramblesOnlyScrambledText)
{
    struct Case {
        QByteArray text;
        std::optional<QByteArray> plain; // nullopt: not scrambled text, so it comes back as it is
    };
    const Case cases[] = {
        {"xyz", std::nullopt},     // a password stored as it was typed
        {"abc", ""},               // ... unless it starts with two hex digits: salt 0xAB, odd "c"
        {"1", std::nullopt},
        {"", std::nullopt},
        {"0x5ADA", std::nullopt},
        {"5A", ""},                // the empty password
        {"5ADA7", "a"},            // a trailing odd character is ignored
        {"5AD", ""},
        {"5ADAZZ", std::nullopt},  // a damaged pair after the salt
        {"5AD\xC3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tryUnscrambleBytes(c.text, kKey), c.plain) << c.text.constData();
        EXPECT_EQ(unscrambleBytes(c.text, kKey), c.plain.value_or(c.text)) << c.text.constData();
    }
}

TEST(Scramble, RandomSaltsDifferBetweenCallsAndDecode)
{
    TempHome home;
    QSet<QString> salts;
    for (int i = 0; i < 64; ++i) {
        const std::optional<QString> stored = scramblePassword(QStringLiteral("secret"));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->size(), 2 + 2 * 6);
        EXPECT_EQ(unscramblePassword(*stored), QStringLiteral("secret"));
        salts.insert(stored->left(2));
    }
    // 64 draws from 256 salts; a generator reseeded from the clock would repeat one value.
    EXPECT_GT(salts.size(), 32);
}

TEST(Scramble, PasswordsTravelAsGbk)
{
    TempHome home;
    const std::optional<QString> stored = scramblePassword(QStringLiteral("密码pw"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 2 + 2 * 6);
    EXPECT_EQ(unscramblePassword(*stored), QStringLiteral("密码pw"));
    EXPECT_EQ(scramblePassword(QStringLiteral("pw😀")), std::nullopt); // GBK cannot hold it
    EXPECT_EQ(unscramblePassword(QStringLiteral("明文密码")), QStringLiteral("明文密码"));
    EXPECT_EQ(unscramblePassword(QStringLiteral("5Aé0")), QStringLiteral("5Aé0"));
}

TEST(Scramble, CFunctionsExchangeGbkBytes)
{
    TempHome home;
    const QByteArray chinese = toGbk(QStringLiteral("中文密码"));
    const char* scrambled = EncrypKeydll(chinese.constData());
    const QByteArray copy(scrambled);
    EXPECT_EQ(copy.size(), 2 + 2 * chinese.size());
    EXPECT_EQ(copy, copy.toUpper());
    EXPECT_EQ(QByteArray(UncrypKeydll(scrambled)), chinese);
    EXPECT_STREQ(UncrypKeydll("plain text"), "plain text");
    EXPECT_STREQ(UncrypKeydll(nullptr), "");

    // Neither the other function nor another thread touches this thread's result.
    QByteArray fromThread;
    std::thread([&] { fromThread = UncrypKeydll(EncrypKeydll("other")); }).join();
    EXPECT_EQ(fromThread, "other");
    EXPECT_EQ(QByteArray(scrambled), copy);

    EXPECT_STREQ(EncrypKeydll(nullptr), "");
}

TEST(Scramble, SiteKeyComesFromTheSettings)
{
    TempHome home;
    const QByteArray builtIn = siteScrambleKey();
    EXPECT_TRUE(isValidScrambleKey(builtIn));

    setSiteKey(QStringLiteral("zyxwvuts9876"));
    EXPECT_EQ(siteScrambleKey(), QByteArray("zyxwvuts9876"));
    EXPECT_STREQ(UncrypKeydll("5AC1"), "a");
    EXPECT_EQ(unscrambleBytes(QByteArray(EncrypKeydll("a")), "zyxwvuts9876"), "a");

    setSiteKey(QStringLiteral("yyxwvuts9876"));
    EXPECT_STRNE(UncrypKeydll("5AC1"), "a");

    setSiteKey(QStringLiteral("not a key"));
    EXPECT_EQ(siteScrambleKey(), builtIn);
}

TEST(Scramble, RecognisesTheKeyForm)
{
    EXPECT_TRUE(isValidScrambleKey("abcdefgh1234"));
    for (const char* bad : {"", "abcdefg12345", "Abcdefgh1234", "abcdefgh123", "abcdefgh12345", "abcdefgh123x"})
        EXPECT_FALSE(isValidScrambleKey(bad)) << bad;
}

TEST(Scramble, LibraryExportsOnlyItsOwnNames)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        GTEST_SKIP() << "nm is not installed";
    QProcess process;
    process.start(nm, {QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--defined-only"),
                       QStringLiteral(KV_QMXMM_FILE)});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QString symbols = QString::fromUtf8(process.readAllStandardOutput());

    EXPECT_TRUE(symbols.contains(QStringLiteral(" T EncrypKeydll\n")));
    EXPECT_TRUE(symbols.contains(QStringLiteral(" T UncrypKeydll\n")));
    EXPECT_TRUE(symbols.contains(QStringLiteral(" T kv::scrambleBytes(")));
    for (const char* internal : {"SettingsKey", "kv::Home", "encodeGbk", "fromGbk", "hexPair", "callWithResultBuffer", "std::"})
        EXPECT_FALSE(symbols.contains(QString::fromLatin1(internal))) << internal << "\n" << symbols.toStdString();
}
