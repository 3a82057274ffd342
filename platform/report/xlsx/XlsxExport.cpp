/*
 * Writes a grid to an .xlsx file through libxlsxwriter. exportToXlsx opens the workbook and one
 * sheet, and SheetWriter makes its formats once. The writer then puts the captions in sheet row 0
 * and grid row r in sheet row r + 1, choosing how to write each cell from its column's type.
 * Nothing reaches the disk until workbook_close, whose error is turned into ExportError.
 */
#include "report/xlsx/XlsxExport.h"

#include "text/Money.h"

#include <QDateTime>
#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>

namespace kv::report {

namespace {

// Excel's column width unit is about seven screen pixels of its default font.
constexpr double PixelsPerCharacter = 7.0;
// The sheet's dates start in 1900; earlier values (times of day without a date) go as text.
constexpr int FirstSheetYear = 1900;

// The formats belong to the workbook and must be made before it is closed. The writer only keeps
// pointers to them.
class SheetWriter {
public:
    SheetWriter(lxw_workbook* workbook, lxw_worksheet* sheet) : m_sheet(sheet)
    {
        m_caption = workbook_add_format(workbook);
        format_set_bold(m_caption);
        m_money = numberFormat(workbook, XlsxMoneyFormat);
        m_currency = numberFormat(workbook, XlsxCurrencyFormat);
        m_date = numberFormat(workbook, XlsxDateFormat);
        m_dateTime = numberFormat(workbook, XlsxDateTimeFormat);
    }

    void writeCaptions(const GridContent& content)
    {
        for (int column = 0; column < content.columns.size(); ++column) {
            const GridColumn& gridColumn = content.columns[column];
            // The grid's pixel width is divided by 7 and given at least 8 characters: 140 px gives
            // 20, while 35 px gives 5, raised to 8.
            worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column),
                                 std::max(8.0, gridColumn.width / PixelsPerCharacter), nullptr);
            // The caption goes with the bold format, so even an empty caption is written.
            writeText(0, column, gridColumn.caption, m_caption);
        }
    }

    void writeCell(int row, int column, const QVariant& value, const GridColumn& gridColumn)
    {
        // A null or invalid value leaves the cell blank, whatever the column type.
        if (!value.isValid() || value.isNull())
            return;
        switch (gridColumn.type) {
        case CellType::Integer:
            // Sheet numbers are doubles, so the integer is converted after toLongLong.
            worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), double(value.toLongLong()), nullptr);
            return;
        case CellType::Number:
            worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toDouble(), nullptr);
            return;
        case CellType::Money:
            // Columns with moneyFormat set get the currency pattern; others get the plain
            // thousands pattern.
            worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value.value<Money>().toDouble(),
                                   gridColumn.moneyFormat ? m_currency : m_money);
            return;
        case CellType::Boolean:
            worksheet_write_boolean(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toBool(), nullptr);
            return;
        case CellType::DateTime:
            writeDateTime(row, column, value.toDateTime(), gridColumn);
            return;
        case CellType::Text:
            writeText(row, column, value.toString(), nullptr);
            return;
        }
    }

private:
    static lxw_format* numberFormat(lxw_workbook* workbook, const QString& pattern)
    {
        lxw_format* format = workbook_add_format(workbook);
        format_set_num_format(format, pattern.toUtf8().constData());
        return format;
    }

    void writeText(int row, int column, const QString& text, lxw_format* format)
    {
        // An empty text with no format writes nothing, which leaves the cell blank rather than
        // holding an empty string.
        if (text.isEmpty() && !format)
            return;
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), format);
    }

    void writeDateTime(int row, int column, const QDateTime& moment, const GridColumn& gridColumn)
    {
        // Invalid moments and years before 1900 cannot be sheet dates, so they go in as the
        // column's text from cellText.
        if (!moment.isValid() || moment.date().year() < FirstSheetYear) {
            writeText(row, column, cellText(moment, gridColumn), nullptr);
            return;
        }
        const QDate date = moment.date();
        const QTime time = moment.time();
        // Only whole seconds are kept; any milliseconds are dropped.
        lxw_datetime cell{date.year(), date.month(), date.day(), time.hour(), time.minute(), double(time.second())};
        worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(column), &cell,
                                 time == QTime(0, 0) ? m_date : m_dateTime);
    }

    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_caption = nullptr;
    lxw_format* m_money = nullptr;
    lxw_format* m_currency = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
};

} // namespace

void exportToXlsx(const GridContent& content, const QString& fileName, const QString& sheetName)
{
    // encodeName gives the file name in the local file-system encoding that the C library's path
    // expects.
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* workbook = workbook_new(path.constData());
    if (!workbook)
        throw ExportError("the workbook cannot be created: " + fileName.toStdString());
    // Excel sheet names hold at most 31 characters. An empty name passes nullptr, so the library
    // chooses its default name.
    const QByteArray name = sheetName.left(31).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.isEmpty() ? nullptr : name.constData());
    if (!sheet) {
        // The workbook is closed before throwing, so its handle is not left open.
        workbook_close(workbook);
        throw ExportError("the sheet name cannot be used: " + sheetName.toStdString());
    }
    SheetWriter writer(workbook, sheet);
    writer.writeCaptions(content);
    for (int row = 0; row < content.rowCount(); ++row) {
        for (int column = 0; column < content.columns.size(); ++column)
            writer.writeCell(row + 1, column, content.value(row, column), content.columns[column]);
    }
    // Write failures only show here, because closing is what writes the file.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw ExportError(std::string("the workbook was not written (") + lxw_strerror(error) + "): " + fileName.toStdString());
}

QString xlsxExportName(const QString& chosen)
{
    if (chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    // "Report.XLS" becomes "Report.xlsx" (chopped(4) drops ".XLS"), and "data.csv" becomes
    // "data.csv.xlsx".
    if (chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return chosen.chopped(4) + QStringLiteral(".xlsx");
    return chosen + QStringLiteral(".xlsx");
}

} // namespace kv::report
