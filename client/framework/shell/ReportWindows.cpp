/*
 * Registers three factories that build the report windows from the main window's session and data
 * module. Each lambda captures frmMain by reference, so frmMain must outlive every viewer,
 * designer and exchange dialog built through them.
 */
#include "framework/shell/ReportWindows.h"

#include "framework/shell/UMain.h"
#include "framework/reports/URep.h"
#include "framework/reports/URepDesign.h"
#include "framework/reports/URepInOut.h"

namespace kv {

void registerReportWindows(TFrmMain& frmMain)
{
    frmMain.registerReportViewer([&frmMain](QWidget* owner, const ReportDefinition& report) {
        return new TFrmRep(frmMain.session(), frmMain.dm(), report, owner);
    });
    frmMain.registerReportDesigner(
        [&frmMain](QWidget* owner) { return new TFrmRepDesign(frmMain.session(), frmMain.dm(), owner); });
    TFrmRep::setExchangeOpener([&frmMain](TFrmRep& viewer) {
        // The exchange dialog lives on the stack and runs modally over its viewer, so it is gone
        // once runModal returns.
        TFrmRepInOut exchange(frmMain.session(), frmMain.dm(), viewer.report().rid, viewer.windowTitle(), &viewer);
        frmMain.session().runModal(exchange);
    });
}

} // namespace kv
