// KVTech, the technician board: the data module, the board's main window and the event loop.
#include "devices/CardReader.h"
#include "framework/session/ExceptionHandler.h"
#include "framework/session/ProgramOptions.h"
#include "framework/session/UDM.h"
#include "framework/lookup/LookupDialogs.h"
#include "techboard/UMain.h"
#include "text/ProcessTuning.h"
#include "ui/ChineseDesktop.h"

#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    kv::tuneProcess();
    kv::ClientApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("技师服务系统"));
    kv::installChineseDesktop(app);

    QString error;
    const std::optional<kv::StartLocations> options = kv::parseStartOptions(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "kvtech: %s\nusage: kvtech [--home DIR] [--settings FILE]\n", qPrintable(error));
        return 2;
    }
    kv::applyStartLocations(*options);

    kv::TDM dm;
    dm.makeCurrent();
    kv::techboard::TFrmMain frmMain(dm);
    // The keypad of the find button.
    kv::lookup::registerLookupDialogs(frmMain.session(), dm);
    kv::TCanYinPublic& session = frmMain.session();
    frmMain.seams().openCardReader = [&session](int port) { return session.cardReader().InitCardDev(port, 0); };
    frmMain.seams().closeCardReader = [&session](int handle) { session.cardReader().closeCardDev(handle, 0); };
    app.setExceptionHandler(&frmMain.exceptionHandler());
    QObject::connect(&frmMain, &kv::techboard::TFrmMain::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Without a window manager (a virtual screen) maximising does nothing: take the screen's size.
    frmMain.setGeometry(frmMain.screen()->availableGeometry());
    frmMain.showMaximized();
    QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.FormShow(); });
    return app.exec();
}
