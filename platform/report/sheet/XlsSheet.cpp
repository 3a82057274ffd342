/*
 * Reads the first worksheet of a legacy .xls workbook through freexl. XlsHandle owns the freexl
 * handle and refuses workbooks that fail to open or that carry a password. readXlsSheet then
 * selects worksheet 0 and rejects sizes over the format's limits. It visits every cell of the
 * reported rectangle, turns each freexl value into a SheetCell, and stores it 1-based. Any failing
 * freexl call throws SheetError, and the handle is closed on the way out.
 */
#include "report/sheet/XlsSheet.h"

#include "text/JetDate.h"

#include <QFile>

#include <freexl.h>

namespace kv::report {

namespace {

class XlsHandle {
public:
    explicit XlsHandle(const QString& path)
    {
        // freexl takes a C path in the file system's encoding.
        const QByteArray name = QFile::encodeName(path);
        const int result = freexl_open(name.constData(), &m_handle);
        if (result != FREEXL_OK)
            fail(QStringLiteral("%1 is not a readable .xls workbook (freexl %2)").arg(path).arg(result));
        unsigned int protection = 0;
        // Protection is only checked when the info query succeeds; a failed query lets the
        // workbook through.
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK
            && protection == FREEXL_BIFF_OBFUSCATED)
            fail(QStringLiteral("%1 is protected by a password").arg(path));
    }
    // Closes the handle on every exit after a successful construction, including exceptions thrown
    // while cells are read.
    ~XlsHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsHandle(const XlsHandle&) = delete;
    XlsHandle& operator=(const XlsHandle&) = delete;

    const void* get() const { return m_handle; }

private:
    // freexl wants its handle closed after a failed open too.
    [[noreturn]] void fail(const QString& detail)
    {
        // A constructor that throws never runs the destructor, so the handle has to be closed
        // here.
        if (m_handle)
            freexl_close(m_handle);
        throw SheetError(SheetError::Kind::Unreadable, detail);
    }

    const void* m_handle = nullptr;
};

// Turns any freexl status other than FREEXL_OK into SheetError and names the step that failed.
void check(int result, const char* step)
{
    if (result != FREEXL_OK)
        throw SheetError(SheetError::Kind::Unreadable, QStringLiteral("%1 failed (freexl %2)").arg(QLatin1String(step)).arg(result));
}

// freexl reports dates and times as text. When parseJetDateTime rejects that text, the cell keeps
// it as written, as a Text cell.
SheetCell dateCell(const char* text)
{
    const QString written = QString::fromUtf8(text);
    const auto moment = parseJetDateTime(written);
    if (!moment)
        return {SheetCellKind::Text, written, written};
    return {SheetCellKind::DateTime, sheetDateText(*moment), *moment};
}

SheetCell cellOf(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        // Integers print exactly, but the value is stored as a double like every other number.
        return {SheetCellKind::Number, QString::number(value.value.int_value), double(value.value.int_value)};
    case FREEXL_CELL_DOUBLE:
        return {SheetCellKind::Number, sheetNumberText(value.value.double_value), value.value.double_value};
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const QString text = QString::fromUtf8(value.value.text_value);
        // Empty strings become Empty cells, so setCell drops them.
        if (text.isEmpty())
            return {};
        return {SheetCellKind::Text, text, text};
    }
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return dateCell(value.value.text_value);
    // Any other type, blank cells included, gives an Empty cell.
    default:
        return {};
    }
}

} // namespace

Sheet readXlsSheet(const QString& path)
{
    XlsHandle xls(path);
    check(freexl_select_active_worksheet(xls.get(), 0), "selecting the first worksheet");
    unsigned int rows = 0;
    unsigned short columns = 0;
    check(freexl_worksheet_dimensions(xls.get(), &rows, &columns), "reading the sheet's size");
    // The size is checked before any cell is read, so an oversized sheet fails at once.
    if (rows > unsigned(XlsMaxRows) || columns > XlsMaxColumns)
        throw SheetError(SheetError::Kind::TooLarge, QStringLiteral("%1 rows and %2 columns").arg(rows).arg(columns));
    Sheet sheet;
    // freexl counts from 0 and Sheet counts from 1; empty positions in the rectangle are dropped
    // by setCell.
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue value;
            check(freexl_get_cell_value(xls.get(), row, column, &value), "reading a cell");
            sheet.setCell(int(row) + 1, int(column) + 1, cellOf(value));
        }
    }
    return sheet;
}

} // namespace kv::report
