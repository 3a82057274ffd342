/*
 * Provides the desktop versions of the interaction interfaces: message boxes over the active
 * window, file dialogs with Chinese columns, opening URLs through the desktop, and plain modal
 * execution. Every message box runs through runCounted, which keeps the prompter's count of open
 * boxes that isShowing reports.
 */
#include "ui/Interaction.h"

#include "ui/ChineseFileDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopedValueRollback>

namespace kv {

namespace {

int runCounted(QMessageBox& box, int& open)
{
    // The count rises for exactly the duration of exec and falls back even if exec throws. A box
    // opened from another box's event loop makes it 2.
    const QScopedValueRollback counted(open, open + 1);
    return box.exec();
}

void showBox(QMessageBox::Icon icon, const QString& caption, const QString& text, int& open)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    runCounted(box, open);
}

QString chooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                   QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(mode);
    // Opening requires an existing file; saving accepts any name, including a new one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    useChineseFileColumns(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // A cancelled dialog and an empty selection both give an empty string.
    return dialog.selectedFiles().value(0);
}

} // namespace

void MessageBoxPrompter::inform(const QString& caption, const QString& text)
{
    showBox(QMessageBox::Information, caption, text, m_open);
}

void MessageBoxPrompter::warn(const QString& caption, const QString& text)
{
    showBox(QMessageBox::Warning, caption, text, m_open);
}

void MessageBoxPrompter::error(const QString& caption, const QString& text)
{
    showBox(QMessageBox::Critical, caption, text, m_open);
}

bool MessageBoxPrompter::askYesNo(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Enter takes the preselected button. Any answer other than Yes, closing the box included,
    // reads as false.
    box.setDefaultButton(m_preselected == Preselected::Yes ? QMessageBox::Yes : QMessageBox::No);
    return runCounted(box, m_open) == QMessageBox::Yes;
}

QString FileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter)
{
    return chooseFile(parent, caption, folder, filter, QFileDialog::AcceptOpen);
}

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter)
{
    return chooseFile(parent, caption, folder, filter, QFileDialog::AcceptSave);
}

bool DesktopOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

int ModalRunner::run(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace kv
