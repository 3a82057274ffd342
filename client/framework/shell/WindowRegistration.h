#pragma once
// The registration most windows of a numbered command need: the window made over the main
// window's session and data module each time its command opens it.
#include "framework/shell/CommandDispatcher.h"
#include "framework/shell/UMain.h"

namespace kv {

template <typename Window>
void registerSessionWindow(TFrmMain& frmMain, int tag)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    frmMain.commands().registerWindow(tag, [&session, &dm](QWidget*) -> TFrmBase* { return new Window(session, dm); });
}

} // namespace kv
