// KVSms, the SMS broadcaster: the main window over the modem on its serial port, and the event
// loop. The window stays alive behind its tray icon until it is closed.
#include "devices/SerialSmsModem.h"
#include "framework/session/ProgramOptions.h"
#include "sms/PostgresLink.h"
#include "sms/SmsTexts.h"
#include "sms/windows/UMian.h"
#include "text/ProcessTuning.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    kv::tuneProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf16(kv::sms::texts::ApplicationTitle));
    kv::installChineseDesktop(app);
    app.setQuitOnLastWindowClosed(false);

    QString error;
    const std::optional<kv::StartLocations> options = kv::parseStartOptions(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "kvsms: %s\nusage: kvsms [--home DIR] [--settings FILE]\n", qPrintable(error));
        return 2;
    }
    kv::applyStartLocations(*options);

    kv::devices::SerialSmsModem modem;
    kv::sms::SmsProgramOptions program;
    program.mainDatabase.connectPostgres = &kv::sms::connectPostgres;
    kv::sms::TFrMian frMian(modem, program);
    QObject::connect(&frMian, &kv::sms::TFrMian::ended, &app, [&app](int code) { app.exit(code); }, Qt::QueuedConnection);
    frMian.show();
    QTimer::singleShot(0, &frMian, [&frMian] { frMian.firstShow(); });
    return app.exec();
}
