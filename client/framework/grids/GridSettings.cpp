/*
 * Keeps a grid's column layout in the local dit_Grid table, one row per column under a grid key.
 * readGridSettings loads the rows in ShowOrder order, writeDefaultGridSettings seeds them from the
 * grid as shown, applyGridSettings puts loaded rows onto the grid, and saveGridSettings writes
 * back only position and width. Rows find their column by field name through columnOfField, so a
 * row whose field the grid lacks is skipped. Each writer commits its rows in one transaction.
 */
#include "framework/grids/GridSettings.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"

#include <QHeaderView>

namespace kv {

namespace {

// The DataType written for numeric fields; every other field is stored as 1, the struct's default.
constexpr int NumericDataType = 2;

// These helpers read a named field of the dataset's current row.
bool flag(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asBoolean();
}

QString text(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asString();
}

int integer(const ClientDataset& rows, const char* field)
{
    return int(rows.field(QString::fromLatin1(field)).asInteger());
}

bool isNumericField(const DataGrid& grid, int column)
{
    return report::isNumeric(grid.contentColumn(column).type);
}

} // namespace

// key is bound to the placeholder rather than spliced into the text. An unknown key gives an empty
// list.
QList<GridColumnSetting> readGridSettings(db::Database& database, const QString& key)
{
    ClientDataset rows;
    rows.loadPacket(TDM::openLocal(database, QStringLiteral("Select * from dit_Grid where TableName=? order by ShowOrder"),
                                   {key}));
    QList<GridColumnSetting> settings;
    for (rows.first(); !rows.eof(); rows.next()) {
        GridColumnSetting setting;
        setting.id = rows.field(QStringLiteral("D_ID")).asInteger();
        setting.fileName = text(rows, "FileName");
        setting.fileTitle = text(rows, "FileTitle");
        setting.userTitle = text(rows, "UserTitle");
        setting.showOrder = integer(rows, "ShowOrder");
        setting.width = integer(rows, "GridWidth1");
        setting.dataType = integer(rows, "DataType");
        setting.show = flag(rows, "isShow1");
        setting.edit = flag(rows, "isEdit");
        setting.money = flag(rows, "isMoney");
        setting.gridMoney = flag(rows, "isGridMoney");
        setting.footer = flag(rows, "isFooter");
        setting.sum = flag(rows, "isSum");
        setting.count = flag(rows, "isCount");
        setting.cursor = flag(rows, "isCursor");
        setting.readOnly = flag(rows, "ReadOnly");
        settings << setting;
    }
    return settings;
}

void writeDefaultGridSettings(db::Database& database, const QString& key, const DataGrid& grid)
{
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(
        u"insert into dit_Grid(TableName,FileName,FileTitle,ShowOrder,GridWidth1,DataType,isShow1,isEdit,isMoney,"
        u"isGridMoney,isFooter,isSum,isCount,isCursor,ReadOnly) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Columns are walked by screen position and mapped to their logical index through the header,
    // so a dragged column is stored at its shown place: if logical column 3 sits at position 0,
    // the first row written carries column 3's field with ShowOrder 0.
    const QTableView& view = *grid.view();
    for (int position = 0; position < grid.columnCount(); ++position) {
        const int index = view.horizontalHeader()->logicalIndex(position);
        const DataGridColumn column = grid.column(index);
        insert.reset();
        // An empty title falls back to the field name, and a width of 0 or less to the content
        // column's width. isEdit is always true, and isFooter is set for any footer kind, with
        // isSum or isCount telling which.
        insert.bindAll({key, column.field, column.title.isEmpty() ? column.field : column.title, position,
                        column.width > 0 ? column.width : grid.contentColumn(index).width,
                        isNumericField(grid, index) ? NumericDataType : 1, column.visible, true, column.money,
                        column.ledgerMoney, column.footer != FooterKind::None, column.footer == FooterKind::Sum,
                        column.footer == FooterKind::Count, column.tabStop, column.readOnly});
        insert.execute();
    }
    transaction.commit();
}

void applyGridSettings(DataGrid& grid, const QList<GridColumnSetting>& settings)
{
    // Properties go into a copy installed by one setColumns call. Moves run after it, in the
    // settings' order.
    QList<DataGridColumn> columns = grid.columns();
    QList<std::pair<int, int>> moves;   // column, position
    for (const GridColumnSetting& setting : settings) {
        const int index = grid.columnOfField(setting.fileName);
        if (index < 0)
            continue;
        DataGridColumn& column = columns[index];
        column.visible = setting.show;
        // A hidden column keeps its other design properties and is not moved.
        if (!setting.show)
            continue;
        column.title = setting.userTitle.isEmpty() ? setting.fileTitle : setting.userTitle;
        column.money = setting.money;
        column.ledgerMoney = setting.gridMoney;
        // isFooter off gives None. With isFooter on, isSum gives Sum even when isCount is also
        // set, isCount alone gives Count, and neither gives None.
        column.footer = !setting.footer ? FooterKind::None
                        : setting.sum   ? FooterKind::Sum
                        : setting.count ? FooterKind::Count
                                        : FooterKind::None;
        column.tabStop = setting.cursor;
        if (setting.width > 0)
            column.width = setting.width;
        column.readOnly = setting.readOnly;
        moves << std::pair{index, setting.showOrder};
    }
    grid.setColumns(columns);
    for (const auto& [index, position] : moves)
        grid.moveColumn(index, position);
}

void saveGridSettings(db::Database& database, const QString& key, const DataGrid& grid)
{
    // The rows are read first for each field's D_ID. Only ShowOrder and GridWidth1 change, so a
    // Name column now at position 2 with width 120 gets 2 and 120, and its other columns stay as
    // stored.
    const QList<GridColumnSetting> settings = readGridSettings(database, key);
    db::Transaction transaction(database);
    db::Statement update = database.prepare(u"update dit_Grid set ShowOrder=?,GridWidth1=? where D_ID=?");
    for (const GridColumnSetting& setting : settings) {
        const int index = grid.columnOfField(setting.fileName);
        if (index < 0)
            continue;
        update.reset();
        update.bindAll({grid.columnPosition(index), grid.column(index).width, setting.id});
        update.execute();
    }
    transaction.commit();
}

} // namespace kv
