/*
 * Converts item-model cells into values of their column's kind and formats those values as the
 * text the grid, its printout and its exports show. value maps the grid column to its model column
 * and calls cellValue, which prefers the check state for Boolean columns and otherwise converts
 * the EditRole data; text passes that value on to cellText, which chooses money, date-time, tick
 * or number formatting by the column's type.
 */
#include "report/grid/GridContent.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QDateTime>

namespace kv::report {

namespace {

const QString MoneyPattern = QStringLiteral("0.00");
const QString CurrencyPattern = QStringLiteral("￥#0.00");

// A Money passes through; a string is parsed, and one that does not parse gives a default Money;
// anything else goes through its double value.
Money toMoney(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    if (value.metaType().id() == QMetaType::QString)
        return Money::parse(value.toString()).value_or(Money());
    return Money::fromDouble(value.toDouble());
}

QVariant typed(const QVariant& value, CellType type)
{
    // Invalid and null values stay invalid, so an empty cell does not become 0, false or an empty
    // string.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case CellType::Text:
        return value.toString();
    case CellType::Integer:
        return value.toLongLong();
    case CellType::Number:
        return value.toDouble();
    case CellType::Money:
        return QVariant::fromValue(toMoney(value));
    case CellType::DateTime:
        return value.toDateTime();
    case CellType::Boolean:
        return value.toBool();
    }
    return value;
}

} // namespace

QVariant cellValue(const QAbstractItemModel& model, const QModelIndex& index, CellType type)
{
    if (type == CellType::Boolean) {
        // Check-box columns answer only with their check state.
        const QVariant state = model.data(index, Qt::CheckStateRole);
        // Without a check state for the cell, the EditRole data converted to bool is used instead.
        if (state.isValid())
            return state.toInt() == Qt::Checked;
    }
    return typed(model.data(index, Qt::EditRole), type);
}

QVariant GridContent::value(int row, int column) const
{
    const GridColumn& gridColumn = columns.at(column);
    // The grid column names its model column, so the grid's column order need not match the
    // model's.
    return cellValue(*model, model->index(row, gridColumn.modelColumn), gridColumn.type);
}

QString GridContent::text(int row, int column) const
{
    return cellText(value(row, column), columns.at(column));
}

QString cellText(const QVariant& value, const GridColumn& column)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.type) {
    case CellType::Money:
        return toMoney(value).format(column.moneyFormat ? CurrencyPattern : MoneyPattern);
    case CellType::DateTime: {
        const QDateTime moment = value.toDateTime();
        // A column's own pattern takes precedence over every rule below.
        if (!column.dateFormat.isEmpty())
            return moment.toString(column.dateFormat);
        // Day 0 holds a time without a date (an arrival time): only the time is shown.
        if (moment.date() == QDate(1899, 12, 30))
            return moment.time().toString(moment.time().second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
        // A value at exactly midnight is shown as its date alone; any other time shows date and
        // time.
        return moment.time() == QTime(0, 0) ? dateText(moment.date()) : dateTimeText(moment);
    }
    case CellType::Boolean:
        // False shows as an empty cell, not as a mark.
        return value.toBool() ? QStringLiteral("√") : QString();
    case CellType::Number:
        // Fifteen significant digits, so 0.1 prints as 0.1 rather than with the binary remainder
        // of the double.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace kv::report
