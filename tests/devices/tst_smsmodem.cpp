// The GSM modem: numbers as people write them, PDUs as the encoder builds them, and the serial
// modem against the fake modem on a pseudo-terminal (initialisation, messages, errors, late and
// missing answers, echo, unsolicited lines and garbage, text mode with and without UCS2, and a
// device that disappears).
#include "common/TempHome.h"
#include "devices/SerialSmsModem.h"
#include "devices/SmsPdu.h"
#include "modemfake/FakeModem.h"
#include "modemfake/PduDecoder.h"
#include "settings/SettingsStore.h"
#include "devices/DevicePorts.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::devices;
using namespace kv::modemfake;
using kv::test::TempHome;

namespace {

// The default SMS centre for init(). initCommands() expects it back verbatim in the AT+CSCA line,
// so the two must change together.
const QString Centre = QStringLiteral("+8613800100500");
// This text is encoded into the hex vectors of EncodesTheGreetingAsTheKnownVector and read back by
// the fake in the serial tests. Changing it means every expected hex string and the AT+CMGS=27
// length change with it.
const QString Greeting = QStringLiteral("你好，张先生");

// Short time-outs: the fake answers at once unless told not to. An answer later than resultMs
// still counts while lateMs runs, so a slow machine only makes answers late, not lost.
SmsModemTimings quick()
{
    // The five values fill SmsModemTimings in its field order. LateMs below must stay inside the
    // late window these give, and sendAndWait's 8000 ms wait must stay longer than all of them.
    return {300, 2, 2000, 500, 2500};
}

// A sentinel result that sendAndWait returns when no sendMessageResult arrived, so a lost answer
// fails the comparison instead of hanging the test.
constexpr int NoResult = -100;
// Well inside the late window of quick().
constexpr int LateMs = 1200;

// The modem is built with quick() timings, and the spy is declared after it so the modem exists
// when the spy connects. Members are destroyed in reverse order: spy, modem, then fake.
struct ModemOnFake {
    FakeModem fake;
    SerialSmsModem modem{quick()};
    // Collects every sendMessageResult. sendAndWait reads its newest entry, so only one send may
    // be outstanding while it is used.
    QSignalSpy results{&modem, &SmsModem::sendMessageResult};

    // Opens the fake's pseudo-terminal at 9600 baud and returns the SmsInit* code.
    int init(const QString& centre = Centre) { return modem.init(fake.devicePath(), QStringLiteral("9600"), centre); }

    // Sends and waits for the one result; its result is NoResult when none came.
    SmsOutcome sendAndWait(const QString& phone, const QString& text)
    {
        // Taken before sending, so an answer that arrives during sendSms is not waited for a
        // second time. QSignalSpy::wait would otherwise block for a later signal that never comes.
        const qsizetype before = results.size();
        modem.sendSms(phone, text);
        // The 8000 ms limit is well past every value in quick(), so only a message that never gets
        // any answer ends here.
        if (results.size() == before && !results.wait(8000))
            return SmsOutcome{NoResult, 1, 0, false};
        // Arguments are phone, text and the outcome. The phone must come back exactly as passed,
        // dashes and spaces included, not as normalised.
        const QList<QVariant> arguments = results.last();
        EXPECT_EQ(arguments.at(0).toString(), phone);
        EXPECT_EQ(arguments.at(1).toString(), text);
        return arguments.at(2).value<SmsOutcome>();
    }
    int send(const QString& phone, const QString& text) { return sendAndWait(phone, text).result; }
};

// The exact command sequence of a PDU-mode init with Centre. Echo goes off, numeric errors are
// enabled, SIM status is queried and PDU mode is chosen before the centre goes with type 145.
// InitialisesInOrder compares the whole list, so the order matters.
QStringList initCommands()
{
    return {QStringLiteral("AT"),        QStringLiteral("ATE0"),      QStringLiteral("AT+CMEE=1"),
            QStringLiteral("AT+CPIN?"), QStringLiteral("AT+CMGF=0"), QStringLiteral("AT+CSCA=\"+8613800100500\",145")};
}

} // namespace

// Every spelling of the one mobile number must produce identical bytes, while the short service
// number is encoded as written. Each hex string is one byte longer than its tpduLength: 28 bytes
// give 27 and 24 give 23, matching the AT+CMGS=27 of the serial test.
TEST(SmsPdu, EncodesTheGreetingAsTheKnownVector)
{
    const struct {
        const char* intent;
        const char* number;
        int length;
        const char* hex;
    } cases[] = {
        {"home number gets the country code", "13800138000", 27, "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"with +", "+8613800138000", 27, "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"with 00", "008613800138000", 27, "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"with 86", "8613800138000", 27, "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"service number: as written", "10086", 23, "00110005810180F60008AA0C4F60597DFF0C5F205148751F"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        // A nullopt here would mean the number was rejected, so the assertion guards the
        // dereference below.
        const std::optional<SmsAddress> address = smsAddress(QString::fromLatin1(row.number));
        ASSERT_TRUE(address.has_value());
        // 7 is the concatenation reference; a text this short must still come out as exactly one
        // part.
        const QList<SmsSubmitPart> parts = encodeSmsSubmit(*address, Greeting, 7);
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts.first().hex, QByteArray(row.hex));
        EXPECT_EQ(parts.first().tpduLength, row.length);
        // The fake's decoder checks the encoder independently. Its tpduLength must agree with the
        // one the encoder reports, because that value goes into AT+CMGS.
        const DecodedSubmit decoded = decodeSubmitPdu(parts.first().hex);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        EXPECT_EQ(decoded.text, Greeting);
        EXPECT_EQ(decoded.tpduLength, parts.first().tpduLength);
    }
}

// The rows fix the split rule. 70 UTF-16 units fit one message; once split, each part holds at
// most 67, leaving room for the concatenation header. 71 becomes 67+4 and 100 becomes 67+33.
TEST(SmsPdu, SplitsLongTextsIntoPartsOfOneReference)
{
    QString hundred;
    // Consecutive BMP code points, one UTF-16 unit each, so the 100-unit count is exact.
    for (int i = 0; i < 100; ++i)
        hundred += QChar(u'一' + i);
    // 66 letters put the emoji at units 67 and 68. Cutting at 67 would split the pair, so part one
    // ends at 66 and part two holds 2+1+10 = 13 units.
    const QString withPair = QString(66, u'a') + QStringLiteral("😀") + QStringLiteral("b");   // pair at 67
    const struct {
        const char* intent;
        QString text;
        QList<int> partLengths;
    } cases[] = {
        {"70 fit one message", QString(70, u'字'), {70}},
        {"71 take two", QString(71, u'字'), {67, 4}},
        {"100 Chinese characters", hundred, {67, 33}},
        {"a surrogate pair is never split", withPair + QString(10, u'c'), {66, 13}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        // Every row uses reference 42; split parts must carry it with the part total and a 1-based
        // sequence.
        const QList<SmsSubmitPart> parts = encodeSmsSubmit(*smsAddress(QStringLiteral("13800138000")), row.text, 42);
        ASSERT_EQ(parts.size(), row.partLengths.size());
        QString joined;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const DecodedSubmit decoded = decodeSubmitPdu(parts.at(i).hex);
            ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
            EXPECT_EQ(decoded.text.size(), row.partLengths.at(i));
            EXPECT_EQ(decoded.tpduLength, parts.at(i).tpduLength);
            // The reference, total and sequence fields are only checked on split messages.
            if (parts.size() > 1) {
                EXPECT_EQ(decoded.reference, 42);
                EXPECT_EQ(decoded.total, parts.size());
                EXPECT_EQ(decoded.sequence, i + 1);
            }
            joined += decoded.text;
        }
        // Joining the decoded parts proves no unit was lost, duplicated or reordered across the
        // cut.
        EXPECT_EQ(joined, row.text);
    }
}

// The rows bound the check to 3 to 20 digits with an optional leading plus and nothing else. "12"
// and 21 digits fail, spaces fail, and a plus in the middle fails. Spaced numbers are accepted by
// sendSms in SendsNumbersAsPeopleWriteThem, so normalisation happens before this check there.
TEST(SmsPdu, OnlyDigitsWithAnOptionalPlusAreDialable)
{
    const struct {
        const char* number;
        bool dialable;
    } cases[] = {
        {"13800138000", true},  {"+8613800138000", true}, {"110", true},   {"12345678901234567890", true},
        {"12", false},          {"123456789012345678901", false},          {"", false},
        {"+", false},           {"+1", false},            {"138 0013 8000", false},
        {"1380013800\"", false}, {"1380013800\r", false}, {"13800138000;", false}, {"1+3800138000", false},
        {"abc", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(isDialableNumber(QString::fromLatin1(row.number)), row.dialable) << row.number;
}

TEST(SerialSmsModem, InitialisesInOrderAndSetsTheSmsCentre)
{
    // Declared first, so it outlives the modem and fake, which are destroyed before it.
    TempHome home;
    ModemOnFake line;
    ASSERT_TRUE(line.fake.isOpen());
    EXPECT_EQ(line.init(), SmsInitOk);
    EXPECT_TRUE(line.modem.isActive());
    // PDU mode is chosen whenever the fake accepts AT+CMGF=0.
    EXPECT_FALSE(line.modem.inTextMode());
    EXPECT_EQ(line.fake.commands(), initCommands());

    // A national centre number goes with type 129; a port name maps through the settings.
    SettingsKey::open(QString::fromLatin1(PortSettingsKey)).writeString(QStringLiteral("COM3"), line.fake.devicePath());
    // Re-initialising the already active modem must succeed and send the new centre as the last
    // command.
    EXPECT_EQ(line.modem.init(QStringLiteral("COM3"), QStringLiteral("9600"), QStringLiteral("13800100500")), SmsInitOk);
    EXPECT_EQ(line.fake.commands().last(), QStringLiteral("AT+CSCA=\"13800100500\",129"));
}

// Each row uses a fresh modem and fake. Rows with bytesWritten false must be refused before the
// device is written at all. That covers a missing device, COM15, a baud that is no number, a
// centre holding a quote or line break that would end the AT+CSCA string, and an empty centre.
TEST(SerialSmsModem, InitialisationFailsAtTheStepThatFailed)
{
    TempHome home;
    const struct {
        const char* intent;
        std::function<void(FakeModem&)> script;
        QString port;   // empty: the fake
        QString baud;
        QString centre;
        int result;
        bool bytesWritten;
    } cases[] = {
        {"a PIN is asked", [](FakeModem& fake) { fake.setPinState(QStringLiteral("SIM PIN")); }, {}, "9600", Centre,
         SmsInitSimNotReady, true},
        {"silence", [](FakeModem& fake) { fake.setSilent(true); }, {}, "9600", Centre, SmsInitNoAnswer, true},
        {"no such device", {}, QStringLiteral("/dev/kv-no-such-modem"), "9600", Centre, SmsInitPortFailed, false},
        {"a port beyond COM13", {}, QStringLiteral("COM15"), "9600", Centre, SmsInitPortFailed, false},
        {"a baud rate that is no number", {}, {}, "fast", Centre, SmsInitPortFailed, false},
        {"echo cannot be switched off", [](FakeModem& fake) { fake.setReply(QStringLiteral("ATE0"), {QStringLiteral("ERROR")}); },
         {}, "9600", Centre, SmsInitEchoRefused, true},
        {"neither PDU nor text mode",
         [](FakeModem& fake) {
             // With PDU mode refused, init falls back to AT+CMGF=1; refusing that too leaves no
             // mode.
             fake.setPduMode(false);
             fake.setReply(QStringLiteral("AT+CMGF=1"), {QStringLiteral("ERROR")});
         },
         {}, "9600", Centre, SmsInitModeRefused, true},
        {"centre refused", [](FakeModem& fake) { fake.setReply(QStringLiteral("AT+CSCA=\"+8613800100500\",145"), {QStringLiteral("+CME ERROR: 3")}); },
         {}, "9600", Centre, SmsInitCentreRefused, true},
        {"a quote in the centre", {}, {}, "9600", QStringLiteral("+86138\"\r\nAT+CMGD=1"), SmsInitCentreRefused, false},
        {"an empty centre", {}, {}, "9600", QString(), SmsInitCentreRefused, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        ModemOnFake line;
        if (row.script)
            row.script(line.fake);
        // An empty port means the fake's own device path.
        const QString port = row.port.isEmpty() ? line.fake.devicePath() : row.port;
        EXPECT_EQ(line.modem.init(port, row.baud, row.centre), row.result);
        // Whatever step fails, the modem must not stay active.
        EXPECT_FALSE(line.modem.isActive());
        if (!row.bytesWritten) {
            EXPECT_TRUE(line.fake.commands().isEmpty()) << line.fake.commands().join(u'|').toStdString();
        }
    }
}

TEST(SerialSmsModem, SendsChineseAsOnePduThatReadsBackExactly)
{
    TempHome home;
    ModemOnFake line;
    ASSERT_EQ(line.init(), SmsInitOk);
    EXPECT_EQ(line.send(QStringLiteral("13800138000"), Greeting), SmsSent);
    // 27 is the tpduLength of the Greeting vector; the modem writes the TPDU length, not the hex
    // length.
    EXPECT_TRUE(line.fake.commands().contains(QStringLiteral("AT+CMGS=27")));
    ASSERT_EQ(line.fake.messages().size(), 1);
    const ReceivedMessage message = line.fake.messages().first();
    // The fake records the number as it arrived in the PDU, written nationally but sent with +86.
    EXPECT_EQ(message.number, QStringLiteral("+8613800138000"));
    EXPECT_EQ(message.text, Greeting);
    EXPECT_EQ(message.parts, 1);
    // The fake records protocol complaints, such as malformed PDUs or lengths that disagree with
    // the data; there must be none.
    EXPECT_TRUE(line.fake.problems().isEmpty()) << line.fake.problems().join(u'\n').toStdString();
}

TEST(SerialSmsModem, SendsALongTextAsPartsSharingAReference)
{
    TempHome home;
    ModemOnFake line;
    ASSERT_EQ(line.init(), SmsInitOk);
    QString text;
    // Seven characters in turn make 100 units, more than 70, so two parts of 67 and 33 are
    // expected.
    for (int i = 0; i < 100; ++i)
        text += QChar(u'祝' + i % 7);
    EXPECT_EQ(line.send(QStringLiteral("13912345678"), text), SmsSent);
    ASSERT_EQ(line.fake.messages().size(), 1);
    EXPECT_EQ(line.fake.messages().first().parts, 2);
    EXPECT_EQ(line.fake.messages().first().text, text);
    EXPECT_GE(line.fake.messages().first().reference, 0);
    // Each part is its own AT+CMGS exchange.
    EXPECT_EQ(line.fake.commands().filter(QStringLiteral("AT+CMGS=")).size(), 2);
    EXPECT_TRUE(line.fake.problems().isEmpty()) << line.fake.problems().join(u'\n').toStdString();
}

// Each row scripts how the fake answers the first message. A +CMS ERROR code becomes the result
// itself (500 → 500), a plain ERROR becomes SmsModemError, and a missing prompt or result becomes
// SmsTimedOut. Only a missing result after the text was given is uncertain. Answers at LateMs
// still decide the first message even though ESC was sent after the time-out.
TEST(SerialSmsModem, EachAnswerIsItsOwnMessagesAndTheNextGoesOut)
{
    TempHome home;
    const struct {
        const char* intent;
        SubmitOutcome outcome;
        int result;
        bool uncertain;
        bool escape;
    } cases[] = {
        {"network error", {SubmitOutcome::Kind::CmsError, 500, 0}, 500, false, false},
        {"plain error", {SubmitOutcome::Kind::Error, 0, 0}, SmsModemError, false, false},
        {"no prompt", {SubmitOutcome::Kind::NoPrompt, 0, 0}, SmsTimedOut, false, true},
        {"no answer after the text", {SubmitOutcome::Kind::NoResult, 0, 0}, SmsTimedOut, true, true},
        {"a confirmation after the time-out", {SubmitOutcome::Kind::Accept, 0, LateMs}, SmsSent, false, true},
        {"an error after the time-out", {SubmitOutcome::Kind::CmsError, 500, LateMs}, 500, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        ModemOnFake line;
        ASSERT_EQ(line.init(), SmsInitOk);
        line.fake.queueOutcome(row.outcome);
        const SmsOutcome first = line.sendAndWait(QStringLiteral("13800138000"), QStringLiteral("一"));
        EXPECT_EQ(first.result, row.result);
        EXPECT_EQ(first.uncertain, row.uncertain);
        // A part counts as sent only when the message was accepted.
        EXPECT_EQ(first.partsSent, row.result == SmsSent ? 1 : 0);
        // ESC is looked for for up to 1000 ms where it is expected; elsewhere 50 ms only checks it
        // has not been written yet.
        EXPECT_EQ(line.fake.waitForCommand(QStringLiteral("<ESC>"), row.escape ? 1000 : 50), row.escape);
        // A late answer of the first message is no answer to the next ones.
        EXPECT_EQ(line.send(QStringLiteral("13800138001"), QStringLiteral("二")), SmsSent);
        EXPECT_EQ(line.send(QStringLiteral("13800138002"), QStringLiteral("三")), SmsSent);
        EXPECT_EQ(line.fake.messages().last().text, QStringLiteral("三"));
    }
}

TEST(SerialSmsModem, ALongTextWhosePartFailsTellsThePartsThatWent)
{
    TempHome home;
    QString text;
    // 150 units split into 67+67+16, so three parts.
    for (int i = 0; i < 150; ++i)
        text += QChar(u'福' + i % 5);
    const struct {
        const char* intent;
        QList<SubmitOutcome> outcomes;
        int result;
        int partsSent;
    } cases[] = {
        {"ERROR on part 2", {{}, {SubmitOutcome::Kind::Error, 0, 0}}, SmsModemError, 1},
        {"the network refuses part 3", {{}, {}, {SubmitOutcome::Kind::CmsError, 38, 0}}, 38, 2},
        {"part 1 refused: nothing went", {{SubmitOutcome::Kind::CmsError, 500, 0}}, 500, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        ModemOnFake line;
        ASSERT_EQ(line.init(), SmsInitOk);
        // A default-constructed SubmitOutcome lets its part through, as the rows expect; parts
        // beyond the list are also let through.
        for (const SubmitOutcome& outcome : row.outcomes)
            line.fake.queueOutcome(outcome);
        // Example: the network refuses part 3 with 38. Parts 1 and 2 went, so the result is 38 and
        // partsSent is 2.
        const SmsOutcome outcome = line.sendAndWait(QStringLiteral("13800138000"), text);
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.parts, 3);
        EXPECT_EQ(outcome.partsSent, row.partsSent);
        EXPECT_FALSE(outcome.uncertain);
        // No part after the refused one is offered.
        EXPECT_EQ(line.fake.commands().filter(QStringLiteral("AT+CMGS=")).size(), row.partsSent + 1);
    }
}

// Every message the modem holds must be answered SmsPortLost at once, with exactly one portLost.
// Only the one in flight after the fake took its text is uncertain.
TEST(SerialSmsModem, ADeviceThatDisappearsFailsWhatItHeldAtOnce)
{
    TempHome home;
    const struct {
        const char* intent;
        std::optional<SubmitOutcome> outcome;   // none: the line dies while the modem is idle
        bool uncertain;
    } cases[] = {
        {"gone after taking the text", SubmitOutcome{SubmitOutcome::Kind::Vanish, 0, 0}, true},
        {"gone before the prompt", SubmitOutcome{SubmitOutcome::Kind::VanishAtCommand, 0, 0}, false},
        {"gone while idle", std::nullopt, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        ModemOnFake line;
        ASSERT_EQ(line.init(), SmsInitOk);
        QSignalSpy lost(&line.modem, &SmsModem::portLost);
        if (!row.outcome) {
            // With nothing to send, the loss must still be noticed within 2000 ms, and later sends
            // are answered SmsNotActive.
            line.fake.disappear();
            ASSERT_TRUE(lost.wait(2000)) << "noticed without a message to send";
            EXPECT_FALSE(line.modem.isActive());
            EXPECT_EQ(line.send(QStringLiteral("13800138000"), QStringLiteral("一")), SmsNotActive);
            continue;
        }
        line.fake.queueOutcome(*row.outcome);
        // Two messages held: the one in flight and one behind it.
        line.modem.sendSms(QStringLiteral("13800138000"), QStringLiteral("一"));
        line.modem.sendSms(QStringLiteral("13800138001"), QStringLiteral("二"));
        // Long before any time-out of quick() would answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return line.results.size() == 2; }, 1500));
        EXPECT_EQ(lost.size(), 1);
        // Results arrive in send order: index 0 is the message in flight, 1 the one queued behind
        // it.
        const SmsOutcome inFlight = line.results.at(0).at(2).value<SmsOutcome>();
        const SmsOutcome behind = line.results.at(1).at(2).value<SmsOutcome>();
        EXPECT_EQ(inFlight.result, SmsPortLost);
        EXPECT_EQ(inFlight.uncertain, row.uncertain);
        EXPECT_EQ(behind.result, SmsPortLost);
        EXPECT_FALSE(behind.uncertain);
        EXPECT_FALSE(line.modem.isActive());
    }
}

TEST(SerialSmsModem, GarbageOnTheLineIsSkippedAndALineThatNeverEndsIsDropped)
{
    TempHome home;
    ModemOnFake line;
    ASSERT_EQ(line.init(), SmsInitOk);
    // Lines that look like answers ("OK?", a bare "+CMGS") sit among binary bytes; neither may be
    // taken as a result.
    QByteArray garbage = QByteArrayLiteral("\xff\xfe\x00\x13@#%\r\n\x80\x81OK?\r\n+CMGS\r\n");
    // 100000 bytes without a line end must be dropped rather than buffered, and the CRLF
    // afterwards ends it.
    garbage.append(QByteArray(100000, 'x'));   // no line end at all
    garbage.append("\r\n");
    line.fake.setGarbage(garbage);
    // The second send shows the modem is still in step with the fake after the garbage.
    for (const QString& text : {Greeting, QStringLiteral("第二条")}) {
        EXPECT_EQ(line.send(QStringLiteral("13800138000"), text), SmsSent);
        EXPECT_EQ(line.fake.messages().last().text, text);
    }
}

TEST(SerialSmsModem, SkipsEchoAndUnsolicitedLines)
{
    TempHome home;
    ModemOnFake line;
    // The echo stays on, and the modem reports messages, rings and its signal before each answer.
    line.fake.setReply(QStringLiteral("ATE0"), {QStringLiteral("OK")});
    line.fake.setUnsolicited({QStringLiteral("+CMTI: \"SM\",3"), QStringLiteral("RING"), QStringLiteral("^RSSI:12"),
                              QStringLiteral("+CREG: 1")});
    ASSERT_EQ(line.init(), SmsInitOk);
    EXPECT_EQ(line.send(QStringLiteral("13800138000"), Greeting), SmsSent);
    ASSERT_EQ(line.fake.messages().size(), 1);
    EXPECT_EQ(line.fake.messages().first().text, Greeting);
}

TEST(SerialSmsModem, RefusesAnUnsafeNumberBeforeAnyByte)
{
    TempHome home;
    ModemOnFake line;
    ASSERT_EQ(line.init(), SmsInitOk);
    const qsizetype commands = line.fake.commands().size();
    // Each number has a quote, a line break, an appended command, letters, too few digits or
    // nothing. None may produce a command.
    for (const char* number : {"13800138000\"", "1380013800\r", "13800138000\";AT+CMGD=1", "abc", "12", ""}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(line.send(QString::fromLatin1(number), QStringLiteral("hi")), SmsInvalidNumber);
    }
    // Unchanged since init: nothing was written for any of the refused numbers.
    EXPECT_EQ(line.fake.commands().size(), commands);
}

TEST(SerialSmsModem, AnswersEveryMessageEvenWhenNotActive)
{
    TempHome home;
    // Never initialised, so the modem is inactive.
    SerialSmsModem modem(quick());
    QSignalSpy results(&modem, &SmsModem::sendMessageResult);
    modem.sendSms(QStringLiteral("13800138000"), QStringLiteral("hi"));
    EXPECT_TRUE(results.isEmpty());   // never from inside sendSms
    // The answer comes from the event loop, within 1000 ms.
    ASSERT_TRUE(results.wait(1000));
    EXPECT_EQ(results.first().at(2).value<SmsOutcome>().result, SmsNotActive);
}

TEST(SerialSmsModem, TextModeCarriesChineseWithUcs2AndRefusesItWithout)
{
    TempHome home;
    QString long71;
    // Three characters in turn make 71 units, one more than a single text-mode message holds.
    for (int i = 0; i < 71; ++i)
        long71 += QChar(u'喜' + i % 3);
    const struct {
        const char* intent;
        QStringList characterSets;
        QString text;
        int result;
        QStringList received;   // the texts the fake took, one per part
        QString command;        // the AT+CMGS line of the message
    } cases[] = {
        {"UCS2: Chinese arrives intact", {"IRA", "GSM", "UCS2"}, Greeting, SmsSent, {Greeting},
         "AT+CMGS=\"002B0038003600310033003800300030003100330038003000300030\",145"},
        {"UCS2: 71 characters go as two messages", {"GSM", "UCS2"}, long71, SmsSent, {long71.left(70), long71.mid(70)},
         "AT+CMGS=\"002B0038003600310033003800300030003100330038003000300030\",145"},
        {"without UCS2: Chinese is refused before a byte", {"IRA", "GSM"}, Greeting, SmsTextUnsupported, {}, {}},
        {"no character sets at all: the same", {}, Greeting, SmsTextUnsupported, {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        ModemOnFake line;
        line.fake.setPduMode(false);
        line.fake.setCharacterSets(row.characterSets);
        ASSERT_EQ(line.init(), SmsInitOk);
        EXPECT_TRUE(line.modem.inTextMode());
        EXPECT_EQ(line.modem.messageMode(),
                  row.characterSets.contains(QStringLiteral("UCS2")) ? SmsMessageMode::TextUcs2 : SmsMessageMode::TextAscii);
        // The dashed number is normalised to +8613800138000 before it is sent.
        const SmsOutcome outcome = line.sendAndWait(QStringLiteral("138-0013-8000"), row.text);
        EXPECT_EQ(outcome.result, row.result);
        // A refused message still reports one part, hence the minimum of 1.
        EXPECT_EQ(outcome.parts, std::max<int>(1, int(row.received.size())));
        QStringList received;
        for (const ReceivedMessage& message : line.fake.messages()) {
            EXPECT_TRUE(message.textMode);
            EXPECT_EQ(message.number, QStringLiteral("+8613800138000"));
            received << message.text;
        }
        EXPECT_EQ(received, row.received);
        // One AT+CMGS per part; none when the text was refused.
        const QStringList sent = line.fake.commands().filter(QStringLiteral("AT+CMGS="));
        EXPECT_EQ(sent.size(), row.received.size());
        if (!row.command.isEmpty()) {
            EXPECT_EQ(sent.value(0), row.command);
        }
        EXPECT_TRUE(line.fake.problems().isEmpty()) << line.fake.problems().join(u'\n').toStdString();
    }
}

TEST(SerialSmsModem, UsesTextModeWhenTheModemHasNoPduMode)
{
    TempHome home;
    ModemOnFake line;
    line.fake.setPduMode(false);
    ASSERT_EQ(line.init(), SmsInitOk);
    EXPECT_TRUE(line.modem.inTextMode());
    // Ctrl-Z would end the text early and ESC cancel it.
    EXPECT_EQ(line.send(QStringLiteral("13800138000"), QStringLiteral("Happy\x1a birthday\x1b!")), SmsSent);
    // The national number goes out as +86 with type 145.
    EXPECT_TRUE(line.fake.commands().contains(QStringLiteral("AT+CMGS=\"+8613800138000\",145")));
    ASSERT_EQ(line.fake.messages().size(), 1);
    EXPECT_TRUE(line.fake.messages().first().textMode);
    EXPECT_EQ(line.fake.messages().first().text, QStringLiteral("Happy birthday!"));
}

TEST(SerialSmsModem, SendsNumbersAsPeopleWriteThem)
{
    TempHome home;
    ModemOnFake line;
    ASSERT_EQ(line.init(), SmsInitOk);
    // The rows fix the normalisation rule. Spaces, dashes, brackets, a 00 or 86 prefix and
    // fullwidth digits are accepted. Mobile numbers get +86 and service numbers go as written
    // without spaces. Wrong lengths, landlines, a doubled country code and "110" are refused,
    // though isDialableNumber accepts "110".
    const struct {
        const char* written;
        const char* sent;   // the number the modem was given; nullptr: refused
    } cases[] = {
        {"13800138000", "+8613800138000"},
        {"138 0013 8000", "+8613800138000"},
        {"138-0013-8000", "+8613800138000"},
        {"(+86) 138-0013-8000", "+8613800138000"},
        {"8613800138000", "+8613800138000"},
        {"+86 13800138000", "+8613800138000"},
        {"0086-138-0013-8000", "+8613800138000"},
        {"１３８ ００１３ ８０００", "+8613800138000"},
        {"19912345678", "+8619912345678"},
        {"10086", "10086"},
        {"95555", "95555"},
        {"12315", "12315"},
        {"955 88", "95588"},
        {"106900", "106900"},
        {"+852 9123 4567", "+85291234567"},
        {"1380013800", nullptr},            // 10 digits
        {"138001380001", nullptr},          // 12 digits
        {"12345678901", nullptr},           // no mobile prefix
        {"+868613800138000", nullptr},      // the country code twice
        {"+86 10 6552 9988", nullptr},      // a landline
        {"010-65529988", nullptr},
        {"23456", nullptr},
        {"110", nullptr},
        {"", nullptr},
        {"13800138000\"", nullptr},
        {"13800138000\";AT+CMGD=1", nullptr},
        {"1380013800\r", nullptr},
        {"1+3800138000", nullptr},
        {"138OO138000", nullptr},           // letters O for zeros
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.written);
        // Counted before each row, since messages and commands accumulate across rows on one
        // modem.
        const qsizetype before = line.fake.messages().size();
        const qsizetype commands = line.fake.commands().size();
        const int result = line.send(QString::fromUtf8(row.written), QStringLiteral("你好"));
        if (!row.sent) {
            EXPECT_EQ(result, SmsInvalidNumber);
            // A refused number must not have written a single command.
            EXPECT_EQ(line.fake.commands().size(), commands) << "refused before a byte was written";
            continue;
        }
        EXPECT_EQ(result, SmsSent);
        ASSERT_EQ(line.fake.messages().size(), before + 1);
        EXPECT_EQ(line.fake.messages().last().number, QString::fromLatin1(row.sent));
    }
}
