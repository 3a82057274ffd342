#include "ConsoleInteraction.h"

#include "core/ServerTexts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace kv::server {

void MessageBoxPrompter::inform(const QString& text)
{
    QMessageBox::information(QApplication::activeWindow(), texts::ApplicationTitle, text);
}

void MessageBoxPrompter::error(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(), texts::ApplicationTitle, text);
}

bool MessageBoxPrompter::askYesNo(const QString& text)
{
    return QMessageBox::question(QApplication::activeWindow(), texts::ApplicationTitle, text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool DesktopOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace kv::server
