#pragma once
// The filter panel of list windows and reports: one labelled editor per filter definition row
// (S_FrmFilter, S_RepFilter), and the condition built from what was filled in. Every typed value
// reaches the condition as a quoted literal or a checked number, so a quote or a keyword typed
// into a field never changes the statement; the field names come from the definitions, which only
// system operators edit.
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace kv {

class ClientDataset;
namespace remote {
class Connection;
}

enum class FilterKind { Text = 1, Number = 2, Date = 3, Lookup = 4, Choice = 5, Check = 6 };

// One row of a filter definition table.
struct FilterFieldDef {
    QString fieldName;    // the column of the list's SQL the field filters
    QString fieldTitle;
    int dataType = 1;     // a FilterKind
    int width = 120;
    QString tableName;    // kinds 4 and 5: where the value list comes from
    QString keyField;
    QString listField;
    QString where;
};

// The rows of a definition dataset (any order it was opened in).
QList<FilterFieldDef> filterFieldsFrom(ClientDataset& rows);

// One entry of a value list: the key a lookup filters by and the text it shows.
struct FilterChoice {
    QString key;
    QString text;
};
using FilterListSource = std::function<QList<FilterChoice>(const FilterFieldDef&)>;

// "Select distinct key,list from table[ where condition]": the value list of kinds 4 and 5.
QString filterListStatement(const FilterFieldDef& field);
// The value lists read through the connection: key and shown text of each row.
FilterListSource filterListsFrom(remote::Connection& connection);

// Places of the panel's rows: titles end at the title edge, editors start 10 pixels right of it,
// the first row at 35 and one row every 28 pixels.
inline constexpr int FilterTitleEdge = 60;
inline constexpr int FilterFirstRow = 35;
inline constexpr int FilterRowStep = 28;

// Replaces the filter editors of box by one per field, in the given order. The value lists of
// kinds 4 and 5 are asked of lists (which may throw; the panel then keeps what was built).
void buildFilterEditors(QWidget& box, const QList<FilterFieldDef>& fields, const FilterListSource& lists);

// The condition of the filled editors of box, in panel order, joined by " and "; empty when
// nothing takes part. A check box always takes part; a number field takes part only with a
// number, a date field only with a date that exists.
QString filterCondition(const QWidget& box);

// The editor of a field in box (by its field name), or null.
QWidget* filterEditor(const QWidget& box, const QString& fieldName);

} // namespace kv
