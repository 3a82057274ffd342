// The GSM modem: PDUs as the encoder builds them, and the serial modem against the fake modem on
// a pseudo-terminal (initialisation, messages, errors, time-outs, echo and unsolicited lines).
#include "common/TempHome.h"
#include "devices/SerialSmsModem.h"
#include "devices/SmsPdu.h"
#include "modemfake/FakeModem.h"
#include "modemfake/PduDecoder.h"
#include "settings/SettingsStore.h"
#include "devices/DevicePorts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::devices;
using namespace kv::modemfake;
using kv::test::TempHome;

namespace {

const QString Centre = QStringLiteral("+8613800100500");
const QString Greeting = QStringLiteral("你好，张先生");

// Short time-outs: the fake answers at once unless told not to.
SmsModemTimings quick()
{
    return {300, 2, 500, 500};
}

struct ModemOnFake {
    FakeModem fake;
    SerialSmsModem modem{quick()};
    QSignalSpy results{&modem, &SmsModem::sendMessageResult};

    int init(const QString& centre = Centre) { return modem.init(fake.devicePath(), QStringLiteral("9600"), centre); }

    // Sends and waits for the one result; -100 when none came.
    int send(const QString& phone, const QString& text)
    {
        const qsizetype before = results.size();
        modem.sendSms(phone, text);
        if (results.size() == before && !results.wait(3000))
            return -100;
        const QList<QVariant> arguments = results.last();
        EXPECT_EQ(arguments.at(0).toString(), phone);
        EXPECT_EQ(arguments.at(1).toString(), text);
        return arguments.at(2).toInt();
    }
};

QStringList initCommands()
{
    return {QStringLiteral("AT"),        QStringLiteral("ATE0"),      QStringLiteral("AT+CMEE=1"),
            QStringLiteral("AT+CPIN?"), QStringLiteral("AT+CMGF=0"), QStringLiteral("AT+CSCA=\"+8613800100500\",145")};
}

} // namespace

TEST(SmsPdu, EncodesTheGreetingAsTheKnownVector)
{
    const struct {
        const char* intent;
        const char* number;
        const char* country;
        int length;
        const char* hex;
    } cases[] = {
        {"home number gets the country code", "13800138000", "86", 27,
         "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"with +", "+8613800138000", "86", 27, "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"with 00", "008613800138000", "86", 27, "0011000D91683108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"no country code: as typed", "13800138000", "", 26, "0011000B813108108300F00008AA0C4F60597DFF0C5F205148751F"},
        {"trunk zero: as typed", "013800138000", "86", 26 + 0, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        const QList<SmsSubmitPart> parts =
            encodeSmsSubmit(smsAddress(QString::fromLatin1(row.number), QString::fromLatin1(row.country)), Greeting, 7);
        ASSERT_EQ(parts.size(), 1);
        if (row.hex) {
            EXPECT_EQ(parts.first().hex, QByteArray(row.hex));
            EXPECT_EQ(parts.first().tpduLength, row.length);
        }
        const DecodedSubmit decoded = decodeSubmitPdu(parts.first().hex);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        EXPECT_EQ(decoded.text, Greeting);
        EXPECT_EQ(decoded.tpduLength, parts.first().tpduLength);
    }
    EXPECT_EQ(smsAddress(QStringLiteral("013800138000"), QStringLiteral("86")).international, false);
}

TEST(SmsPdu, SplitsLongTextsIntoPartsOfOneReference)
{
    QString hundred;
    for (int i = 0; i < 100; ++i)
        hundred += QChar(u'一' + i);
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
        const QList<SmsSubmitPart> parts = encodeSmsSubmit(smsAddress(QStringLiteral("13800138000"), QStringLiteral("86")), row.text, 42);
        ASSERT_EQ(parts.size(), row.partLengths.size());
        QString joined;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const DecodedSubmit decoded = decodeSubmitPdu(parts.at(i).hex);
            ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
            EXPECT_EQ(decoded.text.size(), row.partLengths.at(i));
            EXPECT_EQ(decoded.tpduLength, parts.at(i).tpduLength);
            if (parts.size() > 1) {
                EXPECT_EQ(decoded.reference, 42);
                EXPECT_EQ(decoded.total, parts.size());
                EXPECT_EQ(decoded.sequence, i + 1);
            }
            joined += decoded.text;
        }
        EXPECT_EQ(joined, row.text);
    }
}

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
    TempHome home;
    ModemOnFake line;
    ASSERT_TRUE(line.fake.isOpen());
    EXPECT_EQ(line.init(), SmsInitOk);
    EXPECT_TRUE(line.modem.isActive());
    EXPECT_FALSE(line.modem.inTextMode());
    EXPECT_EQ(line.fake.commands(), initCommands());

    // A national centre number goes with type 129; a port name maps through the settings.
    SettingsKey::open(QString::fromLatin1(PortSettingsKey)).writeString(QStringLiteral("COM3"), line.fake.devicePath());
    EXPECT_EQ(line.modem.init(QStringLiteral("COM3"), QStringLiteral("9600"), QStringLiteral("13800100500")), SmsInitOk);
    EXPECT_EQ(line.fake.commands().last(), QStringLiteral("AT+CSCA=\"13800100500\",129"));
}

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
        const QString port = row.port.isEmpty() ? line.fake.devicePath() : row.port;
        EXPECT_EQ(line.modem.init(port, row.baud, row.centre), row.result);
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
    EXPECT_TRUE(line.fake.commands().contains(QStringLiteral("AT+CMGS=27")));
    ASSERT_EQ(line.fake.messages().size(), 1);
    const ReceivedMessage message = line.fake.messages().first();
    EXPECT_EQ(message.number, QStringLiteral("+8613800138000"));
    EXPECT_EQ(message.text, Greeting);
    EXPECT_EQ(message.parts, 1);
    EXPECT_TRUE(line.fake.problems().isEmpty()) << line.fake.problems().join(u'\n').toStdString();
}

TEST(SerialSmsModem, SendsALongTextAsPartsSharingAReference)
{
    TempHome home;
    ModemOnFake line;
    ASSERT_EQ(line.init(), SmsInitOk);
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QChar(u'祝' + i % 7);
    EXPECT_EQ(line.send(QStringLiteral("13912345678"), text), SmsSent);
    ASSERT_EQ(line.fake.messages().size(), 1);
    EXPECT_EQ(line.fake.messages().first().parts, 2);
    EXPECT_EQ(line.fake.messages().first().text, text);
    EXPECT_GE(line.fake.messages().first().reference, 0);
    EXPECT_EQ(line.fake.commands().filter(QStringLiteral("AT+CMGS=")).size(), 2);
    EXPECT_TRUE(line.fake.problems().isEmpty()) << line.fake.problems().join(u'\n').toStdString();
}

TEST(SerialSmsModem, ErrorsAndTimeOutsFailOneMessageAndTheNextGoesOut)
{
    TempHome home;
    const struct {
        const char* intent;
        SubmitOutcome outcome;
        int result;
        bool escape;
    } cases[] = {
        {"network error", {SubmitOutcome::Kind::CmsError, 500, 0}, 500, false},
        {"plain error", {SubmitOutcome::Kind::Error, 0, 0}, SmsModemError, false},
        {"no prompt", {SubmitOutcome::Kind::NoPrompt, 0, 0}, SmsTimedOut, true},
        {"no answer after the text", {SubmitOutcome::Kind::NoResult, 0, 0}, SmsTimedOut, true},
        {"an answer after the time-out", {SubmitOutcome::Kind::Accept, 0, 900}, SmsTimedOut, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        ModemOnFake line;
        ASSERT_EQ(line.init(), SmsInitOk);
        line.fake.queueOutcome(row.outcome);
        EXPECT_EQ(line.send(QStringLiteral("13800138000"), QStringLiteral("一")), row.result);
        EXPECT_EQ(line.fake.waitForCommand(QStringLiteral("<ESC>"), row.escape ? 1000 : 50), row.escape);
        // A late answer of the cancelled message is no answer to the next one.
        EXPECT_EQ(line.send(QStringLiteral("13800138001"), QStringLiteral("二")), SmsSent);
        EXPECT_TRUE(line.fake.waitForMessages(1, 1000));
        EXPECT_EQ(line.fake.messages().last().text, QStringLiteral("二"));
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
    for (const char* number : {"13800138000\"", "1380013800\r", "13800138000\";AT+CMGD=1", "abc", "12", ""}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(line.send(QString::fromLatin1(number), QStringLiteral("hi")), SmsInvalidNumber);
    }
    EXPECT_EQ(line.fake.commands().size(), commands);
}

TEST(SerialSmsModem, AnswersEveryMessageEvenWhenNotActive)
{
    TempHome home;
    SerialSmsModem modem(quick());
    QSignalSpy results(&modem, &SmsModem::sendMessageResult);
    modem.sendSms(QStringLiteral("13800138000"), QStringLiteral("hi"));
    EXPECT_TRUE(results.isEmpty());   // never from inside sendSms
    ASSERT_TRUE(results.wait(1000));
    EXPECT_EQ(results.first().at(2).toInt(), SmsNotActive);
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
    EXPECT_TRUE(line.fake.commands().contains(QStringLiteral("AT+CMGS=\"13800138000\"")));
    ASSERT_EQ(line.fake.messages().size(), 1);
    EXPECT_TRUE(line.fake.messages().first().textMode);
    EXPECT_EQ(line.fake.messages().first().text, QStringLiteral("Happy birthday!"));
}
