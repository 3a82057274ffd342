// KVDesk, the front desk program: the data module, the main window with its background page, and
// the event loop.
#include "catalogues/CatalogueWindows.h"
#include "catalogues/UBaseEmpEdit.h"
#include "journals/JournalWindows.h"
#include "stock/StockWindows.h"
#include "devices/CardReader.h"
#include "framework/session/ExceptionHandler.h"
#include "framework/session/ProgramOptions.h"
#include "framework/shell/UBG.h"
#include "framework/session/UDM.h"
#include "framework/shell/UMain.h"
#include "framework/excel/UExcelInOut.h"
#include "framework/lookup/LookupDialogs.h"
#include "framework/printing/PrintWithTemplate.h"
#include "framework/printing/SeedTemplates.h"
#include "frontdesk/BillWindows.h"
#include "frontdesk/FrontDeskWindows.h"
#include "frontdesk/checkout/CheckoutWindows.h"
#include "framework/shell/ReportWindows.h"
#include "members/MemberWindows.h"
#include "members/UBaseVIPPWD.h"
#include "sales/SaleWindows.h"
#include "text/ProcessTuning.h"
#include "ui/ChineseDesktop.h"

#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// The windows of the numbered commands and the report bar. Each library of windows adds its
// registration here; every command of the command table needs its window.
void registerWindows(kv::TFrmMain& frmMain)
{
    kv::registerFrameworkWindows(frmMain);
    kv::TileWindows& tiles = kv::registerFrontDeskWindows(frmMain);
    kv::frontdesk::registerCheckoutWindow(tiles, frmMain.session(), frmMain.dm());
    kv::registerBillWindows(frmMain, tiles);
    kv::registerReportWindows(frmMain);
    // The member lookup of the member commands, and the member dialogs the front desk asks for.
    kv::members::registerMemberWindows(frmMain);
    kv::registerCatalogueWindows(frmMain);
    kv::sales::registerSaleWindows(frmMain);
    // The employee editor's password button asks through the member password entry.
    kv::installEmployeePasswordPrompt(
        [&session = frmMain.session()](QWidget* owner) { return kv::members::askPassword(session, owner); });
    kv::registerStockWindows(frmMain);
    kv::registerJournalWindows(frmMain);
    // The lists' "Excel" command.
    kv::installExcelExchange(frmMain.session(), kv::TDM::current());
}

// The shared dialogs (finders, change window, keypad, reasons, print templates) are installed
// into frmMain.session().dialogs() by the libraries of their windows; a dialog not installed yet
// tells the operator that it is not available.
void registerSessionDialogs(kv::TFrmMain& frmMain)
{
    kv::lookup::registerLookupDialogs(frmMain.session(), kv::TDM::current());
    kv::installTemplatePrinting(frmMain.session());
    kv::frontdesk::registerCheckoutDialogs(frmMain.session());
}

// The card reader of the workstation options, opened by the start sequence and closed at the end.
void connectCardReader(kv::TFrmMain& frmMain)
{
    kv::TCanYinPublic& session = frmMain.session();
    frmMain.seams().openCardReader = [&session](int port) { return session.cardReader().InitCardDev(port, 0); };
    frmMain.seams().closeCardReader = [&session](int handle) { session.cardReader().closeCardDev(handle, 0); };
}

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    kv::ClientApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Client System"));
    kv::installChineseDesktop(app);

    QString error;
    const std::optional<kv::StartLocations> options = kv::parseStartOptions(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "kvdesk: %s\nusage: kvdesk [--home DIR] [--settings FILE]\n", qPrintable(error));
        return 2;
    }
    kv::applyStartLocations(*options);

    kv::TDM dm;
    dm.makeCurrent();
    kv::SessionFiles files;
    files.seedTemplates = kv::installSeedTemplates;
    kv::TFrmMain frmMain(dm, std::move(files));
    registerWindows(frmMain);
    registerSessionDialogs(frmMain);
    connectCardReader(frmMain);
    app.setExceptionHandler(&frmMain.exceptionHandler());
    QObject::connect(&frmMain, &kv::TFrmMain::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Without a window manager (a virtual screen) maximising does nothing: take the screen's size.
    frmMain.setGeometry(frmMain.screen()->availableGeometry());
    frmMain.showMaximized();
    auto* background = new kv::TFrmBG(frmMain);
    background->showInBackground(*frmMain.mdiArea());
    QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.FormShow(); });
    return app.exec();
}
