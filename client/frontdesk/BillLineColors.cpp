/*
 * Returns a text colour for a bill line and leaves the background at its default. The negative
 * amount is tested first, so an unsaved return still comes out red.
 */
#include "frontdesk/BillLineColors.h"

#include "text/Money.h"

namespace kv {

DataGridRowColors billLineColors(const RowView& line)
{
    if (line.field(QStringLiteral("Amount")).asMoney().sign() < 0)
        return {QColor(Qt::red), {}};
    if (line.field(QStringLiteral("Aut_ID")).isNull())
        return {QColor(Qt::blue), {}};
    return {QColor(Qt::black), {}};
}

} // namespace kv
