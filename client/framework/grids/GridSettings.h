#pragma once
// The workstation's column settings of grids (dit_Grid in Report/dit.mdb, one row per column of a
// grid key): reading them, writing the first rows from a grid's design, showing a grid by them and
// keeping its column order and widths.
#include <QList>
#include <QString>

namespace kv::db {
class Database;
}

namespace kv {

class DataGrid;

// The columns of a dit_Grid row that grids use.
struct GridColumnSetting {
    qint64 id = 0;            // D_ID
    QString fileName;         // the field of the column
    QString fileTitle;
    QString userTitle;        // wins over fileTitle when not empty
    int showOrder = 0;
    int width = 0;            // GridWidth1
    int dataType = 1;         // 2: numeric
    bool show = true;         // isShow1
    bool edit = true;         // isEdit: offered by the column editor
    bool money = false;       // "￥#0.00"
    bool gridMoney = false;   // ledger boxes
    bool footer = false;
    bool sum = false;
    bool count = false;
    bool cursor = true;       // takes the cursor on Tab
    bool readOnly = false;
};

// The rows of key in ShowOrder order.
QList<GridColumnSetting> readGridSettings(db::Database& database, const QString& key);

// One row per column of the grid, in its screen order, describing the grid as it is shown: so the
// next opening shows it alike and the column editor offers every column.
void writeDefaultGridSettings(db::Database& database, const QString& key, const DataGrid& grid);

// Shows the grid by the rows: a hidden row hides its column and sets nothing else; a shown row
// sets title, formats, footer, tab stop, width (when above 0), position and read-only. Rows of
// fields the grid does not show are skipped; columns without a row keep their design.
void applyGridSettings(DataGrid& grid, const QList<GridColumnSetting>& settings);

// Stores each row's column position and width; rows without a column are left alone.
void saveGridSettings(db::Database& database, const QString& key, const DataGrid& grid);

} // namespace kv
