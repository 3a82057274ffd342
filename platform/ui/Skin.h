#pragma once
// The skin a workstation can choose in the main window's status bar: a calm blue palette on
// Qt's Fusion style, the same on every desktop, or the desktop's own look.
class QApplication;

namespace kv {

void applySkin(QApplication& app, bool on);

} // namespace kv
