#pragma once
// Rows of a sheet into a server table through an import template: row 1 holds the titles, the
// data runs from row 2 down to the first row whose first cell is empty (or to the sheet's last
// row). Each template column takes the cell of its sheet column, else its fixed value, else the
// caller's default value, converted to the table column's type. All rows are saved in one server
// transaction: either every row is kept or none, and a failure names the row, the column and why.
#include "framework/excel/ImportTemplate.h"
#include "report/sheet/SheetReader.h"

#include <QString>

#include <optional>

namespace kv::remote {
class Connection;
struct FieldDef;
}

namespace kv {

struct ImportFailure {
    int sheetRow = 0;      // 0 when no row is to blame
    int sheetColumn = 0;   // 0 when the value did not come from the sheet
    QString column;        // the sheet column's title, else the table column's name
    QString reason;        // for the operator
};

struct ImportResult {
    int rows = 0;          // the rows saved
    std::optional<ImportFailure> failure;
    bool committed() const { return !failure; }
};

class ExcelImporter {
public:
    // tableName is the server table (a name from the program, never from a user or a file).
    ExcelImporter(remote::Connection& connection, QString tableName, QString defaultValue);

    // Throws remote::RemoteError when the connection fails (not for the server's refusal of a
    // row or of the table, which is a failure of the result).
    ImportResult run(const report::Sheet& sheet, const QList<TemplateColumn>& columns);

    // The data rows of a sheet: from row 2 to the row before the first with an empty first cell.
    static int lastDataRow(const report::Sheet& sheet);

private:
    struct Target;

    std::optional<ImportFailure> prepareRows(const report::Sheet& sheet, const QList<TemplateColumn>& columns,
                                             Target& target) const;
    ImportFailure serverFailure(const QString& message, int sheetRow, const Target& target) const;

    remote::Connection& m_connection;
    QString m_tableName;
    QString m_defaultValue;
};

} // namespace kv
