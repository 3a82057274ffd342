/*
 * Pushes Qt's wait override cursor on construction and pops it again on destruction.
 */
#include "ui/WaitCursor.h"

#include <QApplication>

namespace kv {

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace kv
