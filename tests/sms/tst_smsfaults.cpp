// KVSms over the fake modem when things go wrong, as the staff would meet it: a device that
// disappears mid-message, a part refused, answers that come late, garbage on the line, a modem
// with text mode only (with or without UCS2), numbers as people write them. Each run is judged by
// the send log's rows, the contacts left selected and a program that keeps running; a run stopped
// by a lost modem goes on once the modem is back, without sending anything twice.
#include "SmsTestSupport.h"

#include "devices/DevicePorts.h"
#include "devices/SerialSmsModem.h"
#include "modemfake/FakeModem.h"
#include "settings/SettingsStore.h"
#include "sms/SmsTexts.h"
#include "sms/windows/USend.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace kv;
using namespace kv::sms;
using namespace kv::test;
using modemfake::FakeModem;
using modemfake::SubmitOutcome;

namespace {

const QString Greeting = QStringLiteral("周年店庆，会员消费八折");
constexpr int LateMs = 1200;   // after the answer's time-out, well inside the late window

// Builds 100 characters by cycling i % 9 through the nine code points from 庆 onward, so the text
// holds no Latin letter; the "ERROR on part 2" case expects it to go as two parts, and since every
// call builds the same string, its expected lists can compare against fresh calls.
QString longText()
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QChar(u'庆' + i % 9);
    return text;
}

// All three are selected (the last field) and differ only in the phone's last digit, so the log
// and selection lists, ordered by Aut_ID, follow this order.
const QList<Contact> ThreeContacts{{QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("13800138000"), true},
                                   {QStringLiteral("李四"), QStringLiteral("女"), QStringLiteral("13800138001"), true},
                                   {QStringLiteral("王五"), QStringLiteral("女"), QStringLiteral("13800138002"), true}};

// Stores the fake's device path under the name COM3 in the port settings, so the serial modem,
// asked for COM3, opens this fake; the reconnect test calls it again to move COM3 to a second
// fake.
void pointPortAt(const FakeModem& fake)
{
    SettingsKey::open(QString::fromLatin1(devices::PortSettingsKey)).writeString(QStringLiteral("COM3"), fake.devicePath());
}

// KVSms started on kind 7 over the serial modem, which talks to the fake on COM3.
struct ProgramOnFake {
    // The script runs before the port is pointed and before firstShow connects the modem, so
    // queued outcomes and modes are in place for the first command; the members are built before
    // the body runs, so *fake already exists here.
    explicit ProgramOnFake(const std::function<void(FakeModem&)>& script, const QList<Contact>& contacts = ThreeContacts)
    {
        // The numbers case and the idle test pass an empty script, hence the check.
        if (script)
            script(*fake);
        pointPortAt(*fake);
        // Kind 7 starts without a main database, so no server is needed.
        writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
        SmsProgramOptions options;
        options.interaction = desktop.interaction();
        // A one-millisecond pause between messages keeps each run well inside send's 30-second
        // wait.
        options.pauseMs = 1;
        main = std::make_unique<TFrMian>(modem, options);
        // endedWith stays empty unless the program ends, which the tests assert it does not.
        QObject::connect(main.get(), &TFrMian::ended, main.get(), [this](int code) { endedWith = code; });
        EXPECT_TRUE(main->firstShow());
        EXPECT_TRUE(main->modemConnected());
        addContacts(main->local(), contacts);
    }

    // Sends the text to the selected contacts; false when the run did not end.
    bool send(const QString& text)
    {
        TFrmSend& window = *main->openSendWindow();
        // Refreshed so the list shows the rows addContacts wrote into the local database.
        window.contacts().refresh();
        window.messageEditor()->setPlainText(text);
        window.findChild<QPushButton*>(QStringLiteral("btnSend"))->click();
        // Returns false if isSending is still true after 30 seconds; callers assert on it before
        // reading the log.
        return QTest::qWaitFor([&] { return !main->isSending(); }, 30000);
    }

    QStringList log() const
    {
        // The SQL & operator joins phone and status with one space, the same form row() builds, in
        // insertion order.
        return kv::test::texts(main->local(), QStringLiteral("select STel & ' ' & SStatus from MSendLog order by Aut_ID"));
    }
    QStringList selected() const
    {
        // Phones still marked isSel after a run, which are the contacts a later run sends to.
        return kv::test::texts(main->local(), QStringLiteral("select CTel from MClient where isSel=true order by Aut_ID"));
    }

    // Declared first, so it is built before the modem and destroyed after main, desktop and modem.
    std::unique_ptr<FakeModem> fake = std::make_unique<FakeModem>();
    devices::SerialSmsModem modem{{1000, 2, 3000, 500, 2500}};
    ScriptedInteraction desktop;
    std::unique_ptr<TFrMian> main;
    // Set only by the ended signal's handler.
    std::optional<int> endedWith;
};

// Builds one expected log line in the form log() returns.
QString row(const char* phone, const char16_t* status)
{
    return QString::fromLatin1(phone) + u' ' + QString::fromUtf16(status);
}

} // namespace

TEST(SmsFaults, TheSendLogSaysWhatTheModemTookAndTheProgramRunsOn)
{
    const QStringList allThree{QStringLiteral("13800138000"), QStringLiteral("13800138001"), QStringLiteral("13800138002")};
    const struct {
        const char* intent;
        std::function<void(FakeModem&)> script;
        QString text;
        QStringList log;
        // After a run that ends normally every contact keeps its selection; after a lost modem
        // only the unreached ones do.
        QStringList selected;      // after the run
        QStringList received;      // the texts the fake read (a refused one too)
        bool modemLost = false;
        QList<Contact> contacts = ThreeContacts;
    } cases[] = {
        {"device gone mid-message",
         [](FakeModem& fake) {
             // The first submission gets a default outcome, which the expected log shows as
             // success; the second loses the device, so the third contact never reaches the fake
             // and stays selected.
             fake.queueOutcome({});
             fake.queueOutcome({SubmitOutcome::Kind::Vanish, 0, 0});
         },
         Greeting,
         {row("13800138000", u"成功"), row("13800138001", u"失败：设备连接断开，无法确认是否已发出")},
         {QStringLiteral("13800138002")},
         {Greeting, Greeting},
         true},
        {"ERROR on part 2",
         [](FakeModem& fake) {
             // Part 1 of the first contact is accepted and part 2 refused, so that contact logs 1
             // of 2 parts sent, while the second and third contacts, past the queued outcomes,
             // succeed.
             fake.queueOutcome({});
             fake.queueOutcome({SubmitOutcome::Kind::Error, 0, 0});
         },
         longText(),
         {row("13800138000", u"失败：长短信共2条，只发出了前1条"), row("13800138001", u"成功"), row("13800138002", u"成功")},
         allThree,
         {longText(), longText(), longText()}},   // the fake reads every part it is given, refused or not
        {"a late confirmation", [](FakeModem& fake) { fake.queueOutcome({SubmitOutcome::Kind::Accept, 0, LateMs}); },
         Greeting,
         {row("13800138000", u"成功"), row("13800138001", u"成功"), row("13800138002", u"成功")},
         allThree,
         {Greeting, Greeting, Greeting}},
        {"a late error", [](FakeModem& fake) { fake.queueOutcome({SubmitOutcome::Kind::CmsError, 500, LateMs}); },
         Greeting,
         {row("13800138000", u"失败"), row("13800138001", u"成功"), row("13800138002", u"成功")},
         allThree,
         {Greeting, Greeting, Greeting}},
        {"garbage lines",
         [](FakeModem& fake) {
             // Noise bytes and 5000 '#' characters, plus unsolicited lines, must neither spoil any
             // of the three sends nor make the fake report problems.
             fake.setGarbage(QByteArrayLiteral("\xff\xfe\x00?!\r\n+CMGS\r\nERR\r\n") + QByteArray(5000, '#'));
             fake.setUnsolicited({QStringLiteral("+CMTI: \"SM\",1"), QStringLiteral("OK?")});
         },
         Greeting,
         {row("13800138000", u"成功"), row("13800138001", u"成功"), row("13800138002", u"成功")},
         allThree,
         {Greeting, Greeting, Greeting}},
        {"text mode with UCS2",
         [](FakeModem& fake) {
             // Text mode with UCS2 on offer still sends the Chinese greeting to all three.
             fake.setPduMode(false);
             fake.setCharacterSets({QStringLiteral("GSM"), QStringLiteral("UCS2")});
         },
         Greeting,
         {row("13800138000", u"成功"), row("13800138001", u"成功"), row("13800138002", u"成功")},
         allThree,
         {Greeting, Greeting, Greeting}},
        {"text mode without UCS2",
         [](FakeModem& fake) {
             // Without UCS2 each contact is refused as unsupported before anything is written, so
             // the fake receives nothing.
             fake.setPduMode(false);
             fake.setCharacterSets({QStringLiteral("IRA"), QStringLiteral("GSM")});
         },
         Greeting,
         {row("13800138000", u"失败：设备不支持中文短信，没有发送"), row("13800138001", u"失败：设备不支持中文短信，没有发送"),
          row("13800138002", u"失败：设备不支持中文短信，没有发送")},
         allThree,
         {}},
        {"numbers as people write them", {}, Greeting,
         {QStringLiteral("138 0013 8000 成功"), QStringLiteral("10086 成功"),
          QStringLiteral("1380013800 失败：号码不是有效的手机号码或短信服务号码，没有发送")},
         {QStringLiteral("138 0013 8000"), QStringLiteral("10086"), QStringLiteral("1380013800")},
         {Greeting, Greeting},
         false,
         {{QStringLiteral("甲"), QStringLiteral("男"), QStringLiteral("138 0013 8000"), true},
          {QStringLiteral("乙"), QStringLiteral("女"), QStringLiteral("10086"), true},
          {QStringLiteral("丙"), QStringLiteral("女"), QStringLiteral("1380013800"), true}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.intent);
        // Declared inside the loop and before program, so each case gets its own home and the
        // program is destroyed before it.
        TempHome home;
        ProgramOnFake program(test.script, test.contacts);
        ASSERT_TRUE(program.send(test.text));
        EXPECT_EQ(program.log(), test.log);
        EXPECT_EQ(program.selected(), test.selected);
        QStringList received;
        // Collects the text of each message the fake read, in the order it read them.
        for (const modemfake::ReceivedMessage& message : program.fake->messages())
            received << message.text;
        EXPECT_EQ(received, test.received);
        // modemLost picks which state text the main window must show.
        EXPECT_EQ(program.main->modemStateText(), QString::fromUtf16(test.modemLost ? texts::ModemLost : texts::ModemConnected));
        // The sending-stopped notice is the only prompt, and it appears only when the modem was
        // lost.
        EXPECT_EQ(program.desktop.prompter->messages(),
                  test.modemLost ? QStringList{QString::fromUtf16(texts::SendingStopped)} : QStringList{});
        // The program runs on: nothing ended it, and the send window takes the next run.
        EXPECT_FALSE(program.endedWith.has_value());
        EXPECT_TRUE(program.main->sendWindow()->findChild<QPushButton*>(QStringLiteral("btnSend"))->isEnabled());
        // On failure the fake's problems are printed one per line.
        EXPECT_TRUE(program.fake->problems().isEmpty()) << program.fake->problems().join(u'\n').toStdString();
    }
}

TEST(SmsFaults, OnceTheModemIsBackTheRunGoesOnWithoutSendingTwice)
{
    TempHome home;
    // The same script as the device-gone case: the second contact's message loses the device.
    ProgramOnFake program([](FakeModem& fake) {
        fake.queueOutcome({});
        fake.queueOutcome({SubmitOutcome::Kind::Vanish, 0, 0});
    });
    ASSERT_TRUE(program.send(Greeting));
    ASSERT_EQ(program.fake->messages().size(), 2);
    EXPECT_FALSE(program.main->modemConnected());

    // Sending is refused until the modem is connected again.
    program.desktop.prompter->prompts.clear();
    program.main->sendWindow()->sendMessages();
    EXPECT_EQ(program.desktop.prompter->messages(), QStringList{QString::fromUtf16(texts::CannotSend)});

    // Plugged in again (a new device); the settings' save initialises it.
    FakeModem again;
    pointPortAt(again);
    ASSERT_TRUE(program.main->initModem());
    EXPECT_EQ(program.main->modemStateText(), QString::fromUtf16(texts::ModemConnected));
    ASSERT_TRUE(program.send(Greeting));
    // The fake sees the number in +86 form.
    ASSERT_EQ(again.messages().size(), 1) << "only the contact the first run never reached";
    EXPECT_EQ(again.messages().first().number, QStringLiteral("+8613800138002"));
    EXPECT_EQ(program.log().last(), row("13800138002", u"成功"));
    // Two rows from the interrupted run plus this one, so nobody was sent to twice.
    EXPECT_EQ(program.log().size(), 3);
}

TEST(SmsFaults, AModemUnpluggedWhileIdleShowsAtOnce)
{
    TempHome home;
    ProgramOnFake program({});
    // The device vanishes with no send under way; the state must change on its own within three
    // seconds.
    program.fake->disappear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.main->modemConnected(); }, 3000));
    EXPECT_EQ(program.main->modemStateText(), QString::fromUtf16(texts::ModemLost));
    program.main->openSendWindow()->messageEditor()->setPlainText(Greeting);
    program.main->sendWindow()->sendMessages();
    EXPECT_EQ(program.desktop.prompter->messages(), QStringList{QString::fromUtf16(texts::CannotSend)});
    // The refusal comes before any log row is written.
    EXPECT_TRUE(program.log().isEmpty());
}
