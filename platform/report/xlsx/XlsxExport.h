#pragma once
// Grids to Excel workbooks (.xlsx): a bold caption row, then every row of the grid with typed
// cells - numbers as numbers, money as numbers with a money format, date-times as dates, yes/no as
// booleans, everything else as text - whatever part of the grid is on screen. The one export path
// of the list windows, the report viewer and the Excel exchange window.
#include "report/grid/GridContent.h"

#include <stdexcept>

namespace kv::report {

class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cell formats of the exported sheet.
inline const QString XlsxMoneyFormat = QStringLiteral("#,##0.00");
inline const QString XlsxCurrencyFormat = QStringLiteral("\"￥\"#0.00");
inline const QString XlsxDateFormat = QStringLiteral("yyyy-mm-dd");
inline const QString XlsxDateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");

// Writes the workbook, replacing the file. Throws ExportError with the library's reason when the
// file cannot be written.
void exportToXlsx(const GridContent& content, const QString& fileName, const QString& sheetName = {});

// The name an export is written under: a name ending in ".xlsx" (any letter case) as chosen, one
// ending in ".xls" with that extension made ".xlsx", any other name with ".xlsx" appended.
QString xlsxExportName(const QString& chosen);

} // namespace kv::report
