#include "text/IniFile.h"

#include "ChildProcesses.h"
#include "text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using namespace kv;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The GBK bytes of lines, each ended by newline.
QByteArray gbkLines(const QStringList& lines, const QString& newline = QStringLiteral("\n"))
{
    return toGbk(lines.join(newline) + newline);
}

class IniFileTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, EditsChangeOnlyTheirLinesAndKeepTheLineEnding)
{
    const QStringList original = {
        QStringLiteral("; 前言 before any section"),
        QStringLiteral("orphan=not in a section"),
        QStringLiteral("[Main]"),
        QStringLiteral("; 标题 comment"),
        QStringLiteral("Title = 旧标题"),
        QStringLiteral("Title=duplicate kept"),
        QStringLiteral("Width=10"),
        QString(),
        QStringLiteral("[房间]"),
        QStringLiteral("颜色=红"),
        QStringLiteral("malformed line without equals"),
        QStringLiteral("大小=2"),
        QStringLiteral("; last comment of 房间"),
        QString(),
        QStringLiteral("[Other]"),
        QStringLiteral("x=1"),
    };
    QStringList expected = original;
    expected[4] = QStringLiteral("Title =新标题");
    expected.insert(12, QStringLiteral("新键=值"));
    expected[16] = QStringLiteral("x=1;2");
    expected << QStringLiteral("[New]") << QStringLiteral("k=v");

    for (const char* newline : {"\r\n", "\n"}) {
        SCOPED_TRACE(newline[0] == '\n' ? "LF" : "CRLF");
        const QString path = pathOf(QStringLiteral("caption.cs"));
        writeBytes(path, gbkLines(original, QString::fromLatin1(newline)));
        IniFile ini(path);
        EXPECT_TRUE(ini.writeString(QStringLiteral("main"), QStringLiteral("TITLE"), QStringLiteral("新标题")));
        EXPECT_TRUE(ini.writeString(QStringLiteral("房间"), QStringLiteral("新键"), QStringLiteral("值")));
        EXPECT_TRUE(ini.writeString(QStringLiteral("other"), QStringLiteral("X"), QStringLiteral("1;2")));
        EXPECT_TRUE(ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v")));

        EXPECT_EQ(readBytes(path), gbkLines(expected, QString::fromLatin1(newline)));
        EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("title")), QStringLiteral("新标题"));
        EXPECT_EQ(ini.readString(QStringLiteral("房间"), QStringLiteral("新键")), QStringLiteral("值"));
        EXPECT_EQ(ini.readString(QStringLiteral("Other"), QStringLiteral("x")), QStringLiteral("1;2"));
    }
}

TEST_F(IniFileTest, LinesAreAddedAfterALastLineWithoutLineEnding)
{
    const QString path = pathOf(QStringLiteral("RoomColor.ini"));
    writeBytes(path, "[Color]\r\nFree=1");
    EXPECT_TRUE(IniFile(path).writeString(QStringLiteral("Color"), QStringLiteral("Busy"), QStringLiteral("2")));
    EXPECT_TRUE(IniFile(path).writeString(QStringLiteral("Size"), QStringLiteral("W"), QStringLiteral("3")));
    EXPECT_EQ(readBytes(path), QByteArray("[Color]\r\nFree=1\r\nBusy=2\r\n[Size]\r\nW=3\r\n"));
}

TEST_F(IniFileTest, ReadsFollowTheProfileRules)
{
    const QString path = pathOf(QStringLiteral("language.ini"));
    writeBytes(path, gbkLines({
                         QStringLiteral("stray=before any section"),
                         QStringLiteral("[Sec]"),
                         QStringLiteral("Key = spaced value\t"),
                         QStringLiteral("key=second occurrence"),
                         QStringLiteral("semi=a;b"),
                         QStringLiteral("empty="),
                         QStringLiteral("  indented  =  yes"),
                         QStringLiteral("malformed"),
                         QStringLiteral(";commented=no"),
                         QStringLiteral("全角=　全角空格　"),
                         QStringLiteral("[sec]"),
                         QStringLiteral("other=in the repeated section"),
                         QStringLiteral("[ 会员 ]"),
                         QStringLiteral("0001=消息"),
                     }));
    const QString none = QStringLiteral("<fallback>");
    struct Case {
        const char* intent;
        QString section;
        QString key;
        QString expected;
    };
    const Case cases[] = {
        {"names ignore letter case", QStringLiteral("SEC"), QStringLiteral("KEY"), QStringLiteral("spaced value")},
        {"first key wins", QStringLiteral("sec"), QStringLiteral("key"), QStringLiteral("spaced value")},
        {"no comment stripping in a value", QStringLiteral("Sec"), QStringLiteral("semi"), QStringLiteral("a;b")},
        {"an empty value is not missing", QStringLiteral("Sec"), QStringLiteral("empty"), QString()},
        {"blanks around a key are ignored", QStringLiteral("Sec"), QStringLiteral("indented"), QStringLiteral("yes")},
        {"full-width blanks belong to the value", QStringLiteral("Sec"), QStringLiteral("全角"),
         QStringLiteral("　全角空格　")},
        {"blanks inside a header are ignored", QStringLiteral("会员"), QStringLiteral("0001"), QStringLiteral("消息")},
        {"a repeated section is not read", QStringLiteral("Sec"), QStringLiteral("other"), none},
        {"a line without '=' is no key", QStringLiteral("Sec"), QStringLiteral("malformed"), none},
        {"a comment is no key", QStringLiteral("Sec"), QStringLiteral(";commented"), none},
        {"lines before the first section are not read", QString(), QStringLiteral("stray"), none},
        {"missing section", QStringLiteral("Nope"), QStringLiteral("key"), none},
    };
    const IniFile ini(path);
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, none), c.expected) << c.intent;
    EXPECT_EQ(IniFile(pathOf(QStringLiteral("missing.ini"))).readString(QStringLiteral("Sec"), QStringLiteral("key"), none), none);
}

TEST_F(IniFileTest, ReadIntegerTakesTheLeadingDigits)
{
    const QString path = pathOf(QStringLiteral("VIPOPT.ini"));
    writeBytes(path, "[VIPSet]\na=12abc\nb=-3\nc=x\nd=\ne=+7\nf= 42 \ng=99999999999\nh=-99999999999\ni=1.5\n");
    const std::pair<const char*, int> cases[] = {
        {"a", 12}, {"b", -3}, {"c", 0}, {"d", 0}, {"e", 7}, {"f", 42},
        {"g", INT_MAX}, {"h", INT_MIN}, {"i", 1}, {"missing", 55},
    };
    const IniFile ini(path);
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ini.readInteger(QStringLiteral("vipset"), QString::fromLatin1(key), 55), expected) << key;
}

TEST_F(IniFileTest, ReadsSeeWritesOfOtherObjectsAndOtherWriters)
{
    const QString path = pathOf(QStringLiteral("VIPOPT.ini"));
    const IniFile reader(path);
    IniFile writer(path);
    EXPECT_EQ(reader.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("none")), QStringLiteral("none"));
    // Values of equal length written in quick succession: neither size nor time tells them apart.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(writer.writeInteger(QStringLiteral("S"), QStringLiteral("k"), i));
        EXPECT_EQ(reader.readInteger(QStringLiteral("S"), QStringLiteral("k"), -1), i);
    }
    writeBytes(path, "[S]\nk=written by an editor\n");
    EXPECT_EQ(reader.readString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("written by an editor"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(reader.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("gone")), QStringLiteral("gone"));
}

TEST_F(IniFileTest, ListsSectionsAndKeysAndDeletes)
{
    const QString path = pathOf(QStringLiteral("language.cs"));
    writeBytes(path, "; head\n[A]\none=1\nTwo= 2\none=dup\n[B]\nx=1\n[a]\nthree=3\n");
    IniFile ini(path);
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(ini.keys(QStringLiteral("a")), (QStringList{QStringLiteral("one"), QStringLiteral("Two")}));
    EXPECT_EQ(ini.readSection(QStringLiteral("A")),
              (QList<IniEntry>{{QStringLiteral("one"), QStringLiteral("1")}, {QStringLiteral("Two"), QStringLiteral("2")}}));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("b")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("C")));
    EXPECT_TRUE(ini.keys(QStringLiteral("C")).isEmpty());

    EXPECT_TRUE(ini.deleteKey(QStringLiteral("a"), QStringLiteral("ONE")));
    EXPECT_EQ(readBytes(path), QByteArray("; head\n[A]\nTwo= 2\n[B]\nx=1\n[a]\nthree=3\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("one"), QStringLiteral("gone")), QStringLiteral("gone"));

    EXPECT_TRUE(ini.eraseSection(QStringLiteral("a")));
    EXPECT_EQ(readBytes(path), QByteArray("; head\n[B]\nx=1\n"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("A")));

    EXPECT_TRUE(ini.deleteKey(QStringLiteral("B"), QStringLiteral("missing")));
    EXPECT_TRUE(ini.eraseSection(QStringLiteral("missing")));
    EXPECT_EQ(readBytes(path), QByteArray("; head\n[B]\nx=1\n"));
}

TEST_F(IniFileTest, FirstWriteCreatesFolderAndStoresOneGbkLine)
{
    const QString path = pathOf(QStringLiteral("sub/deeper/SMSSet.ini"));
    IniFile ini(path);
    ASSERT_TRUE(ini.writeString(QStringLiteral("短信"), QStringLiteral("memo"), QStringLiteral("第一行\r\n第二行\n三\r四😀")));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("短信"), QStringLiteral("count"), -12));
    EXPECT_EQ(readBytes(path), toGbk(QStringLiteral("[短信]\nmemo=第一行 第二行 三 四?\ncount=-12\n")));
    EXPECT_EQ(ini.readString(QStringLiteral("短信"), QStringLiteral("memo")), QStringLiteral("第一行 第二行 三 四?"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("短信"), QStringLiteral("count")), -12);
}

TEST_F(IniFileTest, RefusesNamesThatWouldNotReadBack)
{
    const QString path = pathOf(QStringLiteral("names.ini"));
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("k")},          {QStringLiteral("a]b"), QStringLiteral("k")},
        {QStringLiteral("s\n"), QStringLiteral("k")}, {QStringLiteral("s"), QStringLiteral("  ")},
        {QStringLiteral("s"), QStringLiteral("a=b")}, {QStringLiteral("s"), QStringLiteral("[k")},
        {QStringLiteral("s"), QStringLiteral(";k")},  {QStringLiteral("s"), QStringLiteral("k\r")},
    };
    IniFile ini(path);
    for (const auto& [section, key] : cases)
        EXPECT_FALSE(ini.writeString(section, key, QStringLiteral("v"))) << section.toStdString() << "/" << key.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, WriteReportsAFileThatCannotBeWritten)
{
    const QString path = pathOf(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    IniFile ini(path);
    EXPECT_FALSE(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("none")), QStringLiteral("none"));
}

constexpr int kKeysPerProcess = 200;

TEST(IniFileChild, DISABLED_WritesItsKeys)
{
    if (test::childNumber() < 0)
        GTEST_SKIP() << "runs only as a child of TwoProcessesKeepEachOthersKeys";
    test::waitForAllChildren();
    IniFile ini(QDir(test::childWorkFolder()).filePath(QStringLiteral("shared.ini")));
    const QString prefix = QStringLiteral("p%1-").arg(test::childNumber());
    for (int i = 0; i < kKeysPerProcess; ++i)
        ASSERT_TRUE(ini.writeInteger(QStringLiteral("Keys"), prefix + QString::number(i), i));
}

TEST_F(IniFileTest, TwoProcessesKeepEachOthersKeys)
{
    test::runChildTests(QStringLiteral("IniFileChild.DISABLED_WritesItsKeys"), 2, m_dir.path());
    const IniFile ini(pathOf(QStringLiteral("shared.ini")));
    EXPECT_EQ(ini.keys(QStringLiteral("Keys")).size(), 2 * kKeysPerProcess);
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < kKeysPerProcess; ++i)
            ASSERT_EQ(ini.readInteger(QStringLiteral("Keys"), QStringLiteral("p%1-%2").arg(child).arg(i), -1), i);
}

} // namespace
