#include "text/LogWriter.h"

#include "ChildProcesses.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

using namespace kv;

namespace {

const QDateTime kNoon(QDate(2024, 3, 5), QTime(12, 0, 7));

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

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every message written at kNoon into the sections, checking on the way that no key occurs twice
// in a section: a repeated key would hide all but its first message.
QSet<QString> messagesIn(const QString& path, const QStringList& sections)
{
    QSet<QString> messages;
    for (const QString& section : sections)
        for (const IniEntry& entry : IniFile(path).readSection(section))
            messages.insert(entry.value);
    EXPECT_EQ(readBytes(path).count("2024-03-05 12:00:07"), messages.size()) << "a key occurs twice";
    return messages;
}

class LogWriterTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(LogWriterTest, EntriesOfOneSecondGetDistinctKeys)
{
    const QString path = pathOf(QStringLiteral("logs/today/errorlog.ini"));
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("PSetALog"), QStringLiteral("first"), kNoon));
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("PSetALog"), QStringLiteral("second"), kNoon));
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("PSetALog"), QStringLiteral("third"), kNoon));
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("psetalog"), QStringLiteral("later"), kNoon.addSecs(1)));
    EXPECT_EQ(readBytes(path), QByteArray("[PSetALog]\n"
                                          "2024-03-05 12:00:07=first\n"
                                          "2024-03-05 12:00:07#2=second\n"
                                          "2024-03-05 12:00:07#3=third\n"
                                          "2024-03-05 12:00:08=later\n"));
}

TEST_F(LogWriterTest, MessagesBecomeOneGbkLine)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\rb"), QStringLiteral("a b")},
        {QStringLiteral("a\r\n\r\nb\n"), QStringLiteral("a  b ")},
        {QStringLiteral("连接失败😀"), QStringLiteral("连接失败?")},
    };
    for (const auto& [message, written] : cases) {
        const QString path = pathOf(QStringLiteral("one.ini"));
        QFile::remove(path);
        EXPECT_TRUE(appendLogEntry(path, QStringLiteral("FDServer"), message, kNoon));
        EXPECT_EQ(readBytes(path), toGbk(QStringLiteral("[FDServer]\n2024-03-05 12:00:07=") + written + u'\n'))
            << message.toStdString();
    }
}

TEST_F(LogWriterTest, EntryOfAnEarlierSectionLandsAfterItsLastKey)
{
    const QString path = pathOf(QStringLiteral("errorlog.ini"));
    writeBytes(path, "[FDServer]\r\n2024-03-05 12:00:07=old\r\n; note\r\n\r\n[Other]\r\nk=v\r\n");
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("FDServer"), QStringLiteral("new"), kNoon));
    EXPECT_EQ(readBytes(path), QByteArray("[FDServer]\r\n2024-03-05 12:00:07=old\r\n2024-03-05 12:00:07#2=new\r\n"
                                          "; note\r\n\r\n[Other]\r\nk=v\r\n"));
}

TEST_F(LogWriterTest, EntryOfTheLastSectionIsAppendedInPlace)
{
    const QString path = pathOf(QStringLiteral("UpdateErrorlog.ini"));
    const QByteArray before("[Other]\nk=v\n[FDServer]\n2024-03-05 12:00:07=old");
    writeBytes(path, before);
    const ino_t inode = inodeOf(path);
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("FDServer"), QStringLiteral("new"), kNoon));
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("PSetALog"), QStringLiteral("other"), kNoon));
    EXPECT_EQ(readBytes(path), before + "\n2024-03-05 12:00:07#2=new\n[PSetALog]\n2024-03-05 12:00:07=other\n");
    EXPECT_EQ(inodeOf(path), inode) << "the log was rewritten instead of appended to";
}

// Bytes this process has read through read() and its kin so far.
qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

void growTo(const QString& path, const QByteArray& head, qint64 size)
{
    writeBytes(path, head);
    QFile file(path);
    ASSERT_TRUE(file.resize(size));
}

TEST_F(LogWriterTest, AppendingReadsAtMostTheTailAndAFullLogIsRotated)
{
    struct Case {
        const char* name;
        qint64 size;
        qint64 mostRead;
        bool rotated;
    };
    const Case cases[] = {
        {"a log of 100 MB is moved aside unread", 100LL << 20, 0, true},
        {"a log of 2 MB gives its tail only", 2LL << 20, LogRotation::TailBytes, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = pathOf(QStringLiteral("UpdateErrorlog.ini"));
        for (int n = 1; n <= LogRotation::KeptFiles; ++n)
            QFile::remove(rotatedName(path, n));
        growTo(path, "[FDServer]\n", test.size);
        // Reading the counter is itself counted.
        const qint64 first = bytesReadByProcess();
        const qint64 before = bytesReadByProcess();
        const qint64 overhead = before - first;
        EXPECT_TRUE(appendLogEntry(path, QStringLiteral("FDServer"), QStringLiteral("new"), kNoon));
        EXPECT_LE(bytesReadByProcess() - before - overhead, test.mostRead);
        EXPECT_EQ(QFile::exists(rotatedName(path, 1)), test.rotated);
        const QByteArray entry("2024-03-05 12:00:07=new\n");
        if (test.rotated) {
            EXPECT_EQ(readBytes(path), "[FDServer]\n" + entry);
            EXPECT_EQ(QFileInfo(rotatedName(path, 1)).size(), test.size);
        } else {
            EXPECT_EQ(QFileInfo(path).size(), test.size + 12 + entry.size()) << "a line break, a header and the entry";
        }
    }
}

TEST_F(LogWriterTest, RotationKeepsTheNewestOldFilesOnly)
{
    const QString path = pathOf(QStringLiteral("errorlog.ini"));
    for (int round = 1; round <= LogRotation::KeptFiles + 2; ++round) {
        growTo(path, "round " + QByteArray::number(round) + '\n', LogRotation::RotateAtBytes);
        EXPECT_TRUE(appendLogEntry(path, QStringLiteral("FDServer"), QStringLiteral("x"), kNoon));
    }
    for (int n = 1; n <= LogRotation::KeptFiles; ++n) {
        QFile old(rotatedName(path, n));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readLine(), "round " + QByteArray::number(LogRotation::KeptFiles + 3 - n) + '\n');
    }
    EXPECT_FALSE(QFile::exists(rotatedName(path, LogRotation::KeptFiles + 1)));
}

TEST_F(LogWriterTest, LongMessageIsCutAndANewLogIsPrivate)
{
    const QString path = pathOf(QStringLiteral("errorlog.ini"));
    EXPECT_TRUE(appendLogEntry(path, QStringLiteral("FDServer"), QString(60 * 1024 * 1024, u'x'), kNoon));
    EXPECT_LT(QFileInfo(path).size(), LogRotation::MaxMessageChars + 200);
    EXPECT_TRUE(readBytes(path).contains("characters more"));
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
}

TEST_F(LogWriterTest, EntryThatCannotBeWrittenGoesToStderr)
{
    const QString path = pathOf(QStringLiteral("errorlog.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(appendLogEntry(path, QStringLiteral("FDServer"), QStringLiteral("磁盘\n已满"), kNoon));
    const QString printed = QString::fromUtf8(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(printed.contains(QStringLiteral("[FDServer] 2024-03-05 12:00:07=磁盘 已满"))) << printed.toStdString();
}

TEST_F(LogWriterTest, ThreadsLoseNoEntry)
{
    const QString path = pathOf(QStringLiteral("errorlog.ini"));
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                appendLogEntry(path, QStringLiteral("PSetALog"), QStringLiteral("t%1-%2").arg(t).arg(i), kNoon);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(messagesIn(path, {QStringLiteral("PSetALog")}).size(), kThreads * kEach);
}

constexpr int kEntriesPerProcess = 100;

TEST(LogWriterChild, DISABLED_AppendsItsEntries)
{
    if (test::childNumber() < 0)
        GTEST_SKIP() << "runs only as a child of ProcessesLoseNoEntry";
    test::waitForAllChildren();
    const QString path = QDir(test::childWorkFolder()).filePath(QStringLiteral("errorlog.ini"));
    // Alternating between an earlier section and the last one mixes rewrites with appends.
    for (int i = 0; i < kEntriesPerProcess; ++i) {
        const QString section = i % 2 ? QStringLiteral("Later") : QStringLiteral("FDServer");
        ASSERT_TRUE(appendLogEntry(path, section, QStringLiteral("p%1-%2").arg(test::childNumber()).arg(i), kNoon));
    }
}

TEST_F(LogWriterTest, ProcessesLoseNoEntry)
{
    writeBytes(pathOf(QStringLiteral("errorlog.ini")), "[FDServer]\n[Later]\n");
    test::runChildTests(QStringLiteral("LogWriterChild.DISABLED_AppendsItsEntries"), 2, m_dir.path());
    const QSet<QString> messages =
        messagesIn(pathOf(QStringLiteral("errorlog.ini")), {QStringLiteral("FDServer"), QStringLiteral("Later")});
    EXPECT_EQ(messages.size(), 2 * kEntriesPerProcess);
    EXPECT_TRUE(messages.contains(QStringLiteral("p0-0")) && messages.contains(QStringLiteral("p1-99")));
}

} // namespace
