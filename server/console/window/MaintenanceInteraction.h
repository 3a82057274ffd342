#pragma once
// What the console's database tools ask of the desktop beyond message boxes - choosing a file,
// showing a dialog until it closes, the hourglass - behind seams that tests replace.
#include "ConsoleInteraction.h"

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace kv::server {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen name, or empty when the operator cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
};

// QFileDialog.
class DialogFileChooser : public FileChooser {
public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& filter) override;
};

// Shows a dialog and returns when it has closed; its result() tells how.
using DialogRunner = std::function<void(QDialog& dialog)>;

// Runs the dialog modally.
void runModally(QDialog& dialog);

struct MaintenanceInteraction {
    std::shared_ptr<Prompter> prompter = std::make_shared<MessageBoxPrompter>();
    std::shared_ptr<FileChooser> files = std::make_shared<DialogFileChooser>();
    DialogRunner runDialog = runModally;
};

// The hourglass for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The result of work done under the hourglass, which is gone again before the result is shown.
template<typename Work>
auto withWaitCursor(Work&& work)
{
    WaitCursor wait;
    return work();
}

} // namespace kv::server
