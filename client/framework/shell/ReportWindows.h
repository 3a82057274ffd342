#pragma once
// Registers the report viewer, the report designer and the report file exchange with the main
// window; the program's main calls it with the registrations of the other window libraries.
namespace kv {

class TFrmMain;

void registerReportWindows(TFrmMain& frmMain);

} // namespace kv
