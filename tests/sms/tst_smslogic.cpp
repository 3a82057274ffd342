// The SMS program without windows: the composed text and its length, the settings file, the
// phrase file, the member import's filter, the do-not-send list, the send log's days and words,
// and the send loop's order of messages and pauses, and its stop when the modem is lost.
#include "SmsTestSupport.h"

#include "sms/ContactImport.h"
#include "sms/MessageText.h"
#include "sms/PhraseFile.h"
#include "sms/SendQueue.h"
#include "sms/SendStatus.h"
#include "text/Gbk.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace kv;
using namespace kv::sms;
using namespace kv::test;

// Covers 男, 女, any other value, an empty sex and the salutation turned off; name, title and
// greeting are joined to the text by one space.
TEST(MessageText, SalutationByTheContactsSex)
{
    const struct {
        const char* intent;
        const char16_t* sex;
        bool withSalutation;
        const char16_t* expected;
    } cases[] = {
        {"man", u"男", true, u"张三先生您好 生日快乐"},
        {"woman", u"女", true, u"张三女士您好 生日快乐"},
        {"other sex", u"未知", true, u"张三您好 生日快乐"},
        {"no sex", u"", true, u"张三您好 生日快乐"},
        {"salutation off", u"男", false, u"生日快乐"},
    };
    for (const auto& row : cases) {
        // With the salutation flag off the text comes back alone and unchanged.
        EXPECT_EQ(composeMessage(QStringLiteral("张三"), QString::fromUtf16(row.sex), QStringLiteral("生日快乐"), row.withSalutation),
                  QString::fromUtf16(row.expected))
            << row.intent;
    }
}

TEST(MessageText, CountsGbkBytes)
{
    // Each ASCII letter counts 1 byte and each Chinese character 2, so "abc你好" gives 3 + 2 × 2 =
    // 7; an empty string gives 0.
    EXPECT_EQ(gbkByteLength(QStringLiteral("abc你好")), 7);
    EXPECT_EQ(gbkByteLength(QString()), 0);
    // The caption shows that byte count, 7 here, beside the limit of 50.
    EXPECT_EQ(lengthCaption(QStringLiteral("abc你好")), QStringLiteral("可输入50汉字，已输入7字"));
}

TEST(SmsSettings, KindAndStatementsAsTheFileHoldsThem)
{
    TempHome home;
    // A fresh home has no settings file.
    EXPECT_FALSE(SmsSettings::exists());
    const struct {
        const char* text;
        int kind;
    } kinds[] = {{"", 0}, {"0", 0}, {"2", 2}, {"4", 4}, {"7", 7}, {"abc", NoMainDatabase}};
    for (const auto& row : kinds) {
        writeSmsSet({.kind = QString::fromLatin1(row.text), .statements = {}});
        EXPECT_EQ(SmsSettings::connectionKind(), row.kind) << row.text;
    }
    // The empty statement in the middle is dropped and the others keep their order.
    writeSmsSet({.statements = {QStringLiteral("select 1"), QString(), QStringLiteral("select 3")}});
    EXPECT_EQ(SmsSettings::importStatements(), (QStringList{QStringLiteral("select 1"), QStringLiteral("select 3")}));

    EXPECT_TRUE(SmsSettings::writeModem({QStringLiteral("COM5"), QStringLiteral("19200"), QStringLiteral("+8613800200500")}));
    const ModemSettings stored = SmsSettings::readModem();
    EXPECT_EQ(stored.port, QStringLiteral("COM5"));
    EXPECT_EQ(stored.baudRate, QStringLiteral("19200"));
    EXPECT_EQ(stored.smsCentre, QStringLiteral("+8613800200500"));
    // The file stays GBK for the other programs that read it.
    QFile file(SmsSettings::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fromGbk(file.readAll()).contains(QStringLiteral("SMSZX=+8613800200500")));
}

TEST(PhraseFile, KeepsOrderAndLineBreaksAndLeavesNoFileWhenEmpty)
{
    TempHome home;
    // The third phrase holds a backslash followed by n, which must come back as those two
    // characters, not as a line break.
    const QList<Phrase> phrases{{QStringLiteral("生日祝福"), QStringLiteral("祝您生日快乐！\n身体健康")},
                                {QStringLiteral("节日祝福"), QStringLiteral("新春快乐")},
                                {QStringLiteral("自定义"), QStringLiteral("路径 C:\\new 不变")}};
    ASSERT_TRUE(PhraseFile::save(phrases));
    // Load returns equal phrases in saved order, line break included.
    EXPECT_EQ(PhraseFile::load(), phrases);
    QFile file(PhraseFile::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = fromGbk(file.readAll());
    // Each phrase is a numbered section with CRLF line ends, its line break written as a backslash
    // and n.
    EXPECT_TRUE(content.contains(QStringLiteral("[0]\r\nTType=生日祝福\r\nTContent=祝您生日快乐！\\n身体健康")));
    file.close();

    // Saving an empty list removes the file rather than writing an empty one, and loading without
    // a file gives an empty list.
    ASSERT_TRUE(PhraseFile::save({}));
    EXPECT_FALSE(QFile::exists(PhraseFile::path()));
    EXPECT_TRUE(PhraseFile::load().isEmpty());
}

TEST(PhraseFile, ReadsBothFormsOfALineBreak)
{
    // Stored backslash-n and backslash-r-backslash-n both become a line break; a doubled backslash
    // before n becomes one backslash and n; a backslash at the end or before another letter stays
    // as it is.
    const struct {
        const char* stored;
        const char* text;
    } cases[] = {
        {"a\\nb", "a\nb"},     {"a\\r\\nb", "a\nb"}, {"a\\\\nb", "a\\nb"},
        {"plain", "plain"},    {"ends\\", "ends\\"}, {"c:\\tmp", "c:\\tmp"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(unescapeLineBreaks(QString::fromLatin1(row.stored)), QString::fromLatin1(row.text)) << row.stored;
    const QString text = QStringLiteral("一\r\n二\n三\\四");
    // In the round trip the CRLF comes back as a bare LF, while the lone backslash survives.
    EXPECT_EQ(unescapeLineBreaks(escapeLineBreaks(text)), QStringLiteral("一\n二\n三\\四"));
}

TEST(ContactImport, TakesMobileNumbersOnceAndSkipsTheDoNotSendList)
{
    TempHome home;
    const std::unique_ptr<remote::Connection> local = openMobileDatabase();
    // 13900000009 goes on the do-not-send list (MNClient) and 1390000000A into the send list
    // before the import.
    local->execute(QStringLiteral("DPSQL"), QStringLiteral("insert into MNClient (CName,CTel) values ('拒收','13900000009')"));
    addContacts(*local, {{QStringLiteral("已有"), QStringLiteral("男"), QStringLiteral("1390000000A")}});

    // Every source row is alike but for its phone, so only the phone decides whether it is
    // imported.
    const auto source = [](const char* tel) {
        return SourceContact{QStringLiteral("V1"), QStringLiteral("会员"), QStringLiteral("金卡"), QStringLiteral("女"),
                             QString::fromLatin1(tel), QStringLiteral("备注")};
    };
    // Rejected besides the commented rows: a second copy, 10 and 12 digits, an empty phone, a
    // leading 0 and a dash.
    const struct {
        const char* tel;
        bool imported;
    } cases[] = {
        {"13900000001", true},   {"13900000001", false},   // a duplicate inside one source
        {"1390000000", false},   {"139000000012", false},  {"", false},
        {"03900000001", false},  {"139-0000001", false},
        {"13900000009", false},   // on the do-not-send list
        {"1390000000a", false},   // on the send list in another letter case
        {"13900000002", true},
    };
    QList<SourceContact> rows;
    // The send list starts with the contact already there; imported phones follow in source order.
    QStringList expected{QStringLiteral("1390000000A")};
    for (const auto& row : cases) {
        rows << source(row.tel);
        if (row.imported)
            expected << QString::fromLatin1(row.tel);
    }
    QList<std::pair<int, int>> progress;
    // Two rows are imported; the callback runs once per source row, rejected ones included, ending
    // at (total, total).
    EXPECT_EQ(ContactImport(*local).add(rows, [&](int done, int total) { progress.append({done, total}); }), 2);
    EXPECT_EQ(progress.size(), rows.size());
    EXPECT_EQ(progress.last(), std::make_pair(int(rows.size()), int(rows.size())));
    EXPECT_EQ(texts(*local, QStringLiteral("select CTel from MClient order by Aut_ID")), expected);
    // Imported contacts are not selected, and keep the member's values.
    EXPECT_EQ(texts(*local, QStringLiteral("select count(*) from MClient where isSel=true")), QStringList{QStringLiteral("0")});
    // Id, name, type, sex and remark are stored as the source gave them.
    EXPECT_EQ(texts(*local, QStringLiteral("select CID & CName & CType & CSex & Remark from MClient where CTel='13900000002'")),
              QStringList{QStringLiteral("V1会员金卡女备注")});

    // A second import adds nothing.
    EXPECT_EQ(ContactImport(*local).add(rows), 0);
}

TEST(ContactImport, AContactMovedToTheDoNotSendListStaysOut)
{
    TempHome home;
    const std::unique_ptr<remote::Connection> local = openMobileDatabase();
    const SourceContact member{QStringLiteral("V7"), QStringLiteral("李四"), QStringLiteral("银卡"), QStringLiteral("男"),
                               QStringLiteral("13700000007"), QString()};
    // One import, then the contact is moved by its Aut_ID.
    ASSERT_EQ(ContactImport(*local).add({member}), 1);
    const QString id = texts(*local, QStringLiteral("select Aut_ID from MClient")).value(0);
    // moveToDoNotSend takes the row out of MClient and puts name and phone into MNClient, so the
    // same member is refused on the next import.
    moveToDoNotSend(*local, id.toLongLong());
    EXPECT_TRUE(texts(*local, QStringLiteral("select CTel from MClient")).isEmpty());
    EXPECT_EQ(texts(*local, QStringLiteral("select CName & CTel from MNClient")), QStringList{QStringLiteral("李四13700000007")});
    EXPECT_EQ(ContactImport(*local).add({member}), 0);
}

TEST(ContactImport, AMissingColumnIsNamed)
{
    try {
        // The lookup returns each column's own name as its value except CRemark, which is missing;
        // sourceContact must throw ImportError naming it.
        sourceContact([](const QString& column) -> std::optional<QString> {
            return column == QLatin1String("CRemark") ? std::nullopt : std::optional<QString>(column);
        });
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "no error";
    } catch (const ImportError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("CRemark")));
    }
}

TEST(SendLog, ADayRunsToItsLastSecond)
{
    TempHome home;
    const std::unique_ptr<remote::Connection> local = openMobileDatabase();
    // The phone column holds before, first, last and after, so the result shows which times the
    // range took: one second before the first day, its first second, the last day's last second,
    // and a second past the midnight that ends it.
    const struct {
        const char* phone;
        QDateTime time;
    } rows[] = {
        {"before", QDateTime(QDate(2024, 5, 29), QTime(23, 59, 59))},
        {"first", QDateTime(QDate(2024, 5, 30), QTime(0, 0, 0))},
        {"last", QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59))},
        {"after", QDateTime(QDate(2024, 6, 1), QTime(0, 0, 1))},
    };
    for (const auto& row : rows)
        recordSendResult(*local, QString::fromLatin1(row.phone), QStringLiteral("祝福"), QStringLiteral("成功"), row.time);
    // The range runs from the first day's start through the last day's final second; the rows just
    // outside it are left out.
    const LogQuery query = sendLogBetween(QDate(2024, 5, 30), QDate(2024, 5, 31));
    ClientDataset log;
    log.setConnection(local.get());
    log.open(query.sql, query.params);
    QStringList phones;
    for (log.first(); !log.eof(); log.next())
        phones << log.field(QStringLiteral("STel")).asString();
    EXPECT_EQ(phones, (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
    log.first();
    EXPECT_EQ(log.field(QStringLiteral("SStatus")).asString(), QStringLiteral("成功"));
    // The stored time reads back equal to the one written, to the second.
    EXPECT_EQ(log.field(QStringLiteral("STime")).asDateTime(), rows[1].time);
}

TEST(SendQueue, SendsToSelectedContactsAndPausesOnlyBetweenMessages)
{
    devices::SimulatedSmsModem modem;
    modem.setActive(true);
    // Zero pause between messages.
    SendQueue queue(modem, 0);
    QSignalSpy progress(&queue, &SendQueue::progressed);
    QSignalSpy finished(&queue, &SendQueue::finished);
    // The second contact is unselected and the fourth selected but with empty text; only the first
    // and third are sent.
    const QList<Recipient> recipients{{QStringLiteral("13800000001"), QStringLiteral("一"), true},
                                      {QStringLiteral("13800000002"), QStringLiteral("二"), false},
                                      {QStringLiteral("13800000003"), QStringLiteral("三"), true},
                                      {QStringLiteral("13800000004"), QString(), true}};   // nothing to say
    ASSERT_TRUE(queue.start(recipients));
    // A second start while the run lasts is refused.
    EXPECT_FALSE(queue.start(recipients));
    ASSERT_TRUE(finished.wait(2000));
    ASSERT_EQ(modem.sent.size(), 2);
    EXPECT_EQ(modem.sent.at(0).phone, QStringLiteral("13800000001"));
    EXPECT_EQ(modem.sent.at(1).text, QStringLiteral("三"));
    QList<int> gauge;
    // The gauge is the first argument of each progressed signal.
    for (const QList<QVariant>& step : progress)
        gauge << step.at(0).toInt();
    // A pause after the first message; the second ends the run, the contact with nothing to say
    // passed with it.
    EXPECT_EQ(gauge, (QList<int>{0, 1, 2, 4}));
    EXPECT_FALSE(queue.isRunning());
}

// The window stays locked while the run lasts: after the last message nothing is waited for, even
// with a pause of ten minutes between messages and unselected contacts after it.
TEST(SendQueue, TheRunEndsWhenTheLastMessageWasAnswered)
{
    devices::SimulatedSmsModem modem;
    modem.setActive(true);
    // 600000 ms is ten minutes.
    SendQueue queue(modem, 600000);
    QSignalSpy finished(&queue, &SendQueue::finished);
    ASSERT_TRUE(queue.start({{QStringLiteral("13800000001"), QStringLiteral("一"), true},
                             {QStringLiteral("13800000002"), QStringLiteral("二"), false},
                             {QStringLiteral("13800000003"), QStringLiteral("三"), false}}));
    // finished may have fired before the spy waits, and wait only catches a new emission, hence
    // the count check first.
    EXPECT_TRUE(finished.size() == 1 || finished.wait(5000));
    EXPECT_EQ(modem.sent.size(), 1);
    EXPECT_FALSE(queue.isRunning());
}

TEST(SendQueue, WaitsForEachResultBeforeThePause)
{
    devices::SimulatedSmsModem modem;
    modem.setActive(true);
    // holdResults keeps each result until answerNext supplies it.
    modem.holdResults = true;
    SendQueue queue(modem, 0);
    QSignalSpy progress(&queue, &SendQueue::progressed);
    queue.start({{QStringLiteral("13800000001"), QStringLiteral("一"), true},
                 {QStringLiteral("13800000002"), QStringLiteral("二"), true}});
    // One pass of the event loop starts the first send, which then waits for its result.
    QCoreApplication::processEvents();
    EXPECT_TRUE(queue.isWaiting());
    EXPECT_EQ(modem.sent.size(), 1);
    EXPECT_EQ(progress.size(), 1);
    ASSERT_TRUE(modem.answerNext(devices::SmsTimedOut));   // a failure moves on like a success
    ASSERT_TRUE(QTest::qWaitFor([&] { return modem.sent.size() == 2; }, 1000));
    ASSERT_TRUE(modem.answerNext(devices::SmsSent));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isRunning(); }, 1000));
}

TEST(SendQueue, ALostModemStopsTheRunAndNamesTheContactsItReached)
{
    using devices::SmsOutcome;
    // An SmsOutcome holds the result, the part count, the parts sent and whether the unconfirmed
    // text was written; the send log test reads {SmsPortLost, 3, 2, true} as 3 parts, 2 sent, the
    // third uncertain.
    const struct {
        const char* intent;
        SmsOutcome second;          // what the second contact's message came to
        QList<qint64> reached;
    } cases[] = {
        {"lost after the text was written", {devices::SmsPortLost, 1, 0, true}, {1, 2}},
        {"lost before the text was written", {devices::SmsPortLost, 1, 0, false}, {1}},
        {"lost after part 1 of 2 went", {devices::SmsPortLost, 2, 1, false}, {1, 2}},
        {"the modem was never there", {devices::SmsNotActive, 1, 0, false}, {1}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        devices::SimulatedSmsModem modem;
        modem.setActive(true);
        modem.holdResults = true;
        SendQueue queue(modem, 0);
        QSignalSpy interrupted(&queue, &SendQueue::interrupted);
        QSignalSpy finished(&queue, &SendQueue::finished);
        // The fourth field is the contact's id, which the interrupted signal reports.
        queue.start({{QStringLiteral("13800000001"), QStringLiteral("一"), true, 1},
                     {QStringLiteral("13800000002"), QStringLiteral("二"), true, 2},
                     {QStringLiteral("13800000003"), QStringLiteral("三"), true, 3}});
        // Waits until the first message is held for its answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return modem.heldCount() == 1; }, 1000));
        modem.answerNext(devices::SmsSent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return modem.sent.size() == 2; }, 1000));
        modem.answerNext(row.second);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isRunning(); }, 1000));
        ASSERT_EQ(interrupted.size(), 1);
        // Id 1 is always reached; id 2 only when its text was written or a part of it went.
        EXPECT_EQ(interrupted.first().at(0).value<QList<qint64>>(), row.reached);
        EXPECT_EQ(finished.size(), 1);
        // Lets any queued work run before checking that no third message went.
        QCoreApplication::processEvents();
        EXPECT_EQ(modem.sent.size(), 2) << "the third contact is left for later";
    }
}

// Worked example: {SmsPortLost, 3, 2, true} has 2 of 3 parts sent, so part 2 + 1 = 3 is the one
// named uncertain.
TEST(SendLog, SaysWhatTheModemTookOfEachMessage)
{
    using devices::SmsOutcome;
    const struct {
        SmsOutcome outcome;
        const char* status;
    } cases[] = {
        {{devices::SmsSent, 1, 1, false}, "成功"},
        {{devices::SmsSent, 3, 3, false}, "成功"},
        {{500, 1, 0, false}, "失败"},
        {{devices::SmsModemError, 1, 0, false}, "失败"},
        {{devices::SmsModemError, 2, 1, false}, "失败：长短信共2条，只发出了前1条"},
        {{devices::SmsPortLost, 3, 2, true}, "失败：长短信共3条，只发出了前2条，第3条无法确认是否已发出"},
        {{devices::SmsPortLost, 1, 0, true}, "失败：设备连接断开，无法确认是否已发出"},
        {{devices::SmsPortLost, 1, 0, false}, "失败：设备连接断开，没有发送"},
        {{devices::SmsTimedOut, 1, 0, true}, "失败：设备没有应答，无法确认是否已发出"},
        {{devices::SmsTimedOut, 1, 0, false}, "失败：设备没有应答，没有发送"},
        {{devices::SmsInvalidNumber, 1, 0, false}, "失败：号码不是有效的手机号码或短信服务号码，没有发送"},
        {{devices::SmsTextUnsupported, 1, 0, false}, "失败：设备不支持中文短信，没有发送"},
        {{devices::SmsNotActive, 1, 0, false}, "失败：设备未连接，没有发送"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(sendStatus(row.outcome), QString::fromUtf8(row.status)) << row.status;
}
