// The SMS program's send loop against the fake modem pacing its line at 115 200 baud: 10 000
// contacts, each sent a two-part Chinese message with no pause between contacts, through the
// send window, the serial modem and the send log, as the program runs it. The figure is the
// run's time against the time the line needs for the same bytes, as the fake measures both; and
// the memory of the process after 1 000 and after every message.
//   kv_bench_sms [--messages N] [--baud N]
#include "common/ScriptedInteraction.h"
#include "common/TempHome.h"
#include "dataset/ClientDataset.h"
#include "devices/DevicePorts.h"
#include "devices/SerialSmsModem.h"
#include "modemfake/FakeModem.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"
#include "sms/MobileData.h"
#include "sms/SendQueue.h"
#include "sms/SmsSettings.h"
#include "sms/windows/UMian.h"
#include "sms/windows/USend.h"
#include "text/IniFile.h"
#include "text/ProcessTuning.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Parses the kilobytes after the six-character VmRSS: prefix of /proc/self/status; stoll skips the
// spaces and stops at " kB". Returns 0 when no such line is read.
qint64 residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return 0;
}

// 100 Chinese characters: two parts of 67 and 33.
QString twoPartText()
{
    // Repeated until at least 100 characters, then cut to exactly 100.
    const QString sentence = QStringLiteral("尊敬的会员，感谢您一直以来的支持！本店周末推出会员专享优惠，欢迎您携家人朋友光临。");
    QString text;
    while (text.size() < 100)
        text += sentence;
    return text.left(100);
}

void addContacts(kv::remote::Connection& local, int count)
{
    // One local transaction for all contacts. Each is selected for sending (isSel true) and gets
    // 139 plus its index in eight digits, e.g. contact 7 gets 13900000007.
    local.dbTran();
    for (int i = 0; i < count; ++i)
        local.execute(QStringLiteral("DPSQL"),
                      QStringLiteral("insert into MClient (CName,CSex,CTel,isSel) values (?,?,?,true)"),
                      {QStringLiteral("会员%1").arg(i), i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                       QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'))});
    local.dbComit();
}

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    // Falls back to the offscreen platform unless the caller chose one, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("messages"), QStringLiteral("Contacts to send to."), QStringLiteral("N"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("baud"), QStringLiteral("The fake's line speed."), QStringLiteral("N"), QStringLiteral("115200")});
    parser.process(app);
    // Values that are not numbers give 0.
    const int messages = parser.value(QStringLiteral("messages")).toInt();
    const int baud = parser.value(QStringLiteral("baud")).toInt();

    kv::test::TempHome home;
    kv::modemfake::FakeModem fake;
    // The fake needs a pseudo-terminal; without one the run ends with code 1.
    if (!fake.isOpen()) {
        std::fprintf(stderr, "bench_sms: no pseudo-terminal\n");
        return 1;
    }
    // The port settings map COM3 to the fake's device, and the program's settings pick COM3 at the
    // chosen baud, so the program opens the fake as its modem.
    kv::SettingsKey::open(QString::fromLatin1(kv::devices::PortSettingsKey)).writeString(QStringLiteral("COM3"), fake.devicePath());
    kv::IniFile settings(kv::Home::pathForWriting(QString::fromUtf16(kv::sms::SettingsFileName)));
    settings.writeString(QStringLiteral("Set"), QStringLiteral("Com"), QStringLiteral("COM3"));
    settings.writeString(QStringLiteral("Set"), QStringLiteral("BoTe"), QString::number(baud));
    settings.writeString(QStringLiteral("Set"), QStringLiteral("SMSZX"), QStringLiteral("+8613800100500"));
    settings.writeString(QStringLiteral("DBType"), QStringLiteral("Type"), QStringLiteral("7"));

    kv::devices::SerialSmsModem modem;
    kv::test::ScriptedInteraction desktop;
    kv::sms::SmsProgramOptions options;
    options.interaction = desktop.interaction();
    // No pause between contacts, as the header describes.
    options.pauseMs = 0;
    kv::sms::TFrMian main(modem, options);
    // On failure, prints what the program would have shown the user, joined with `|`.
    if (!main.firstShow() || !main.modemConnected()) {
        std::fprintf(stderr, "bench_sms: the program did not start: %s\n",
                     qPrintable(desktop.prompter->texts().join(u'|')));
        return 1;
    }
    addContacts(main.local(), messages);
    kv::sms::TFrmSend& send = *main.openSendWindow();
    // Refreshed after addContacts so the send window lists the new rows.
    send.contacts().refresh();
    send.messageEditor()->setPlainText(twoPartText());

    // Measured after the contacts are loaded and the text is set, so it excludes the sending.
    const qint64 before = residentKb();
    qint64 atThousand = 0;
    // Records memory at the thousandth message; with fewer than 1 000 messages it stays 0.
    QObject::connect(&send.queue(), &kv::sms::SendQueue::progressed, [&](int done, int) {
        if (done == 1000)
            atThousand = residentKb();
    });
    // Queued, so `quit` is posted to the event loop instead of being called inside the queue's
    // signal.
    QObject::connect(&send.queue(), &kv::sms::SendQueue::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Line speed and statistics are reset just before sending, so the fake's figures cover only
    // the send loop.
    fake.setLineSpeed(baud);
    fake.resetStats();
    QElapsedTimer wall;
    wall.start();
    // Clicking the send button starts the queue as a user would; `app.exec` returns after the
    // queued `quit`.
    send.findChild<QPushButton*>(QStringLiteral("btnSend"))->click();
    app.exec();
    const double seconds = wall.elapsed() / 1000.0;
    const qint64 after = residentKb();

    const kv::modemfake::LineStats line = fake.stats();
    kv::ClientDataset log;
    log.setConnection(&main.local());
    // Counts only the log entries marked as sent successfully.
    log.open(QStringLiteral("select count(*) from MSendLog where SStatus='成功'"));
    std::printf("messages sent: %lld of %d (%d messages taken by the fake, %s)\n", log.field(0).asInteger(), messages,
                int(fake.messages().size()), fake.problems().isEmpty() ? "no problems" : qPrintable(fake.problems().first()));
    std::printf("bytes: %lld to the modem, %lld from it, at %d baud\n", line.bytesIn, line.bytesOut, baud);
    // A figure of 1.0 means the run kept the line busy all the time, e.g. 120 s seen by the fake
    // against 100 s of line time prints 1.200x.
    std::printf("line time %.1f s, the run as the fake saw it %.1f s (wall %.1f s): %.3fx\n", line.lineSeconds(),
                line.elapsedSeconds, seconds, line.elapsedSeconds / line.lineSeconds());
    std::printf("resident memory: %lld KiB before, %lld KiB after 1 000 messages, %lld KiB after %d\n", before,
                atThousand, after, messages);
    return 0;
}
