#include "ui/Interaction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace kv {

namespace {

void showBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void MessageBoxPrompter::inform(const QString& caption, const QString& text)
{
    showBox(QMessageBox::Information, caption, text);
}

void MessageBoxPrompter::warn(const QString& caption, const QString& text)
{
    showBox(QMessageBox::Warning, caption, text);
}

void MessageBoxPrompter::error(const QString& caption, const QString& text)
{
    showBox(QMessageBox::Critical, caption, text);
}

bool MessageBoxPrompter::askYesNo(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(m_preselected == Preselected::Yes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString FileDialogs::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString FileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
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
