/*
 * Binds the command numbers 2011, 2013 and 2014 to their journal list classes, matching the
 * command field of each JournalKind factory.
 */
#include "journals/JournalWindows.h"

#include "framework/shell/WindowRegistration.h"
#include "journals/JournalList.h"

namespace kv {

void registerJournalWindows(TFrmMain& frmMain)
{
    registerSessionWindow<TFrmBaseVCInCome>(frmMain, 2011);
    registerSessionWindow<TFrmBaseInCome>(frmMain, 2013);
    registerSessionWindow<TFrmBaseVIPInCome>(frmMain, 2014);
}

} // namespace kv
