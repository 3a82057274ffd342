// The session object's helpers for grids, filter panels and dictionary trees.
#include "framework/session/UCanYinPublic.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DictTree.h"
#include "framework/grids/FilterPanel.h"
#include "framework/grids/GridSettings.h"
#include "framework/grids/UBaseGridCol.h"
#include "framework/grids/UFrmFind.h"
#include "text/SqlText.h"
#include "ui/WaitCursor.h"

namespace kv {

void TCanYinPublic::ApplyGridSettings(DataGrid& grid, const QString& key)
{
    // The wait cursor object lives until either branch returns, so it spans the read and the write
    // or apply.
    WaitCursor wait;
    db::Database& settings = dm().DBDitCon();
    const QList<GridColumnSetting> rows = readGridSettings(settings, key);
    // When a key is first seen, its rows are written from the grid's design and the grid is left
    // as designed; the next call finds rows and applies them.
    if (rows.isEmpty()) {
        writeDefaultGridSettings(settings, key, grid);
        return;
    }
    applyGridSettings(grid, rows);
}

void TCanYinPublic::SaveGridSettings(DataGrid& grid, const QString& key)
{
    // Writes into the same local store that ApplyGridSettings reads, so the next window opened
    // with this key gets these columns.
    saveGridSettings(dm().DBDitCon(), key, grid);
}

bool TCanYinPublic::EditGridColumns(const QString& key)
{
    if (key.isEmpty())
        return false;
    TFrmBaseGridCol editor(*this, dm());
    editor.setTableName(key);
    runModal(editor);
    // Read only after the modal run has returned.
    return editor.Saved();
}

void TCanYinPublic::BuildFilterPanel(QWidget& box, const QString& key)
{
    ClientDataset rows;
    rows.setConnection(&dm().SocketCon());
    // The window's key is bound as a parameter, not spliced into the SQL, and the lists are read
    // over the same server connection.
    rows.open(QStringLiteral("Select * from S_FrmFilter where RID=? order by iOrder"), {key});
    buildFilterEditors(box, filterFieldsFrom(rows), filterListsFrom(dm().SocketCon()));
}

QString TCanYinPublic::BuildFilterWhere(const QWidget& box)
{
    return filterCondition(box);
}

void TCanYinPublic::FillDictTree(QTreeWidget& tree, int mode, const QString& prefix, const QString& table,
                                 const QString& hint, const QString& textColumn, const QString& value,
                                 const QString& keyColumn)
{
    ClientDataset rows;
    rows.setConnection(&dm().SocketCon());
    rows.open(dictTreeStatement(mode, prefix, table, textColumn, value, keyColumn));
    QStringList texts;
    // When textColumn is not in the result, fieldIndex is below 0 and every row adds an empty
    // text, so there is still one node per row.
    const int textField = rows.fieldIndex(textColumn);
    for (rows.first(); !rows.eof(); rows.next())
        texts << (textField >= 0 ? rows.field(textField).asString() : QString());
    fillDictTree(tree, dm().CDS_Dit().rootTitle(), texts, hint);
}

void TCanYinPublic::EditFilterFields(const QString& key)
{
    if (!UserIsSys) {
        ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    TFrmFrmFind editor(*this, dm());
    editor.setFormRID(key);
    runModal(editor);
}

} // namespace kv
