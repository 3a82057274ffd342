// kvmodemfake: a GSM modem on a pseudo-terminal for the demo and for trying KVSms by hand. It
// prints the device to give KVSms as its port and writes each message it takes to a log.
#include "modemfake/FakeModem.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes here and the event loop reads. The handler only calls write(), which
// POSIX allows inside a handler, so quitting happens later through the QSocketNotifier.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // The result is ignored because a handler has no way to act on a failed write.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void printLine(const QString& line, FILE* stream = stdout)
{
    std::fputs((line + u'\n').toUtf8().constData(), stream);
    // The stream is flushed at once, so a caller reading a pipe gets the device path before the
    // program blocks in the event loop.
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvmodemfake"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A GSM modem on a pseudo-terminal: prints its device and logs the "
                                                    "messages it takes."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("log"), QStringLiteral("Append each message to FILE."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("baud"), QStringLiteral("Take and give bytes at this line speed."), QStringLiteral("N")});
    parser.process(app);

    kv::modemfake::FakeModem modem;
    // Exit status 1 means no pseudo-terminal could be opened; 2 means a bad --baud.
    if (!modem.isOpen()) {
        printLine(QStringLiteral("kvmodemfake: no pseudo-terminal could be opened"), stderr);
        return 1;
    }
    if (parser.isSet(QStringLiteral("baud"))) {
        bool ok = false;
        const int baud = parser.value(QStringLiteral("baud")).toInt(&ok);
        // toInt leaves ok false for text such as "fast", and zero or negative speeds are refused
        // as well.
        if (!ok || baud <= 0) {
            printLine(QStringLiteral("kvmodemfake: --baud needs a positive number"), stderr);
            return 2;
        }
        modem.setLineSpeed(baud);
    }
    const QString logPath = parser.value(QStringLiteral("log"));
    // Called for each message the modem takes. The log file is opened, appended to and closed for
    // every line. Without --log the line goes to stdout instead.
    modem.setMessageHandler([logPath](const kv::modemfake::ReceivedMessage& message) {
        // One part prints as "(1 part)" and more add the plural, as in "(3 parts)".
        const QString line = QStringLiteral("%1 %2 (%3 part%4): %5")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                      message.number)
                                 .arg(message.parts)
                                 .arg(message.parts == 1 ? QString() : QStringLiteral("s"), message.text);
        if (logPath.isEmpty()) {
            printLine(line);
            return;
        }
        QFile log(logPath);
        if (log.open(QIODevice::Append | QIODevice::Text))
            log.write((line + u'\n').toUtf8());
    });

    // The pair exists before the handlers are installed, so a signal can never write to the -1
    // placeholders.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The caller reads this first stdout line to learn which port to give KVSms.
    printLine(modem.devicePath());
    return app.exec();
}
