#pragma once
// What makes a program's windows speak Chinese and look like one program: Qt's own texts (the
// buttons of message boxes, the standard dialogs) and dates in Chinese whatever the machine's
// locale, and the program's icon on every window, MDI children included.
#include <QIcon>
#include <QLocale>

class QApplication;
class QWidget;

namespace kv {

// The locale every date and number the programs show is written in.
QLocale chineseLocale();

// Loads Qt's Chinese translations, makes the Chinese locale the default and gives the application
// the program's icon. False when Qt's translations are not installed: the buttons then keep
// Qt's English texts, and the rest still applies.
bool installChineseDesktop(QApplication& app);

// The program's icon, drawn at the sizes window frames and task bars ask for.
QIcon programIcon();

// A dialog's frame: a title, a close button, and no minimise or maximise button.
void useDialogFrame(QWidget& dialog);

// Widens a window that is too narrow for its title to be read whole in its frame.
void fitTitle(QWidget& window);

} // namespace kv
