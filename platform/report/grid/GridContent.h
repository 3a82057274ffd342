#pragma once
// What the grid printer and the spreadsheet export know of a grid: its visible columns in screen
// order, each reading one column of an item model, with its caption, width and value kind, and the
// footer texts. One set of display rules, so paper, sheet and screen show a value alike.
#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv::report {

enum class CellType { Text, Integer, Number, Money, DateTime, Boolean };

struct GridColumn {
    int modelColumn = 0;
    QString caption;
    int width = 80;              // screen pixels
    CellType type = CellType::Text;
    bool moneyFormat = false;    // shown as "￥#0.00"
    QString dateFormat;          // date-times in this pattern of QDateTime::toString; empty: the rule below
};

struct GridContent {
    const QAbstractItemModel* model = nullptr;
    QList<GridColumn> columns;
    QStringList footer;          // one text per column; empty when the grid has no footer

    int rowCount() const { return model ? model->rowCount() : 0; }
    // The cell's value as its type: qint64, double, kv::Money, QDateTime, bool or QString;
    // invalid for NULL.
    QVariant value(int row, int column) const;
    QString text(int row, int column) const;
};

// A model cell's value as the type of its column (see GridContent::value).
QVariant cellValue(const QAbstractItemModel& model, const QModelIndex& index, CellType type);

// The text a grid shows for a value of the column: money with two decimals (and "￥" when the
// column has the money format), a date-time at midnight as its date (or in the column's date
// format), booleans as a tick.
QString cellText(const QVariant& value, const GridColumn& column);

// True for the kinds that line up on the right.
inline bool isNumeric(CellType type)
{
    return type == CellType::Integer || type == CellType::Number || type == CellType::Money;
}

} // namespace kv::report
