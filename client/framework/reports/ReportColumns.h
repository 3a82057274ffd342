#pragma once
// The columns of a report's grid: the workstation's dit_Grid rows of the report's FrmName, copied
// down from the server's master rows the first time, or made from the result's fields when neither
// has any; which columns the chart offers as labels (X) and as values (Y).
#include "framework/grids/DataGrid.h"
#include "framework/grids/GridSettings.h"
#include "remote/Protocol.h"

#include <QStringList>

namespace kv::db {
class Database;
}
namespace kv::remote {
class Connection;
}

namespace kv {

struct ReportColumnLayout {
    QList<DataGridColumn> columns;   // shown rows in ShowOrder order
    QStringList labelTitles;         // X axis: FileTitle of the other shown rows
    QStringList valueTitles;         // Y axis: FileTitle of the shown numeric rows (DataType 2)
};

// One column per shown row: its field, UserTitle (else FileTitle), GridWidth1; isSum makes the
// footer a sum, isCount then a count.
ReportColumnLayout reportColumnLayout(const QList<GridColumnSetting>& settings);

// Appends the server's master rows of key (every column but the key) to the local dit_Grid, in
// their ShowOrder; returns how many. Throws remote::RemoteError and db::DbError.
int copyServerGridSettings(remote::Connection& server, db::Database& local, const QString& key);

// One local row per result field, in field order (ShowOrder from 0), shown, numeric fields marked
// with DataType 2.
void writeResultColumnRows(db::Database& local, const QString& key, const QList<remote::FieldDef>& fields);

// A crosstab's pivot columns come and go with its data (a branch opens, a month begins): each
// result field no row names gets a row for this showing, never stored, after the others, titled
// by its name, a number with a sum in the footer. Rows stay as they are when there are none.
void addPivotColumnSettings(QList<GridColumnSetting>& settings, const QList<remote::FieldDef>& fields);

// The field of the row whose FileTitle is title; empty when no row has it.
QString fieldOfTitle(const QList<GridColumnSetting>& settings, const QString& title);

} // namespace kv
