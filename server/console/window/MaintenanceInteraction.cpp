#include "MaintenanceInteraction.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>

namespace kv::server {

QString DialogFileChooser::saveFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter);
}

QString DialogFileChooser::openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

void runModally(QDialog& dialog)
{
    dialog.exec();
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace kv::server
