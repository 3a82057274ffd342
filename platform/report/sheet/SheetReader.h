#pragma once
// The first worksheet of a workbook as plain cells, read straight from the file: Excel 2007 and
// later (.xlsx, a zip of XML parts) and the older binary format (.xls). The kind is told by the
// file's contents, not by its name. Every cell has the text the sheet shows in a plain column
// (numbers without exponent and without binary noise, so a 15-digit code keeps every digit;
// dates as "yyyy-MM-dd", with " HH:mm:ss" when they carry a time; booleans TRUE/FALSE) and its
// value as the type the cell holds.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace kv::report {

enum class SheetCellKind { Empty, Text, Number, DateTime, Boolean, Error };

struct SheetCell {
    SheetCellKind kind = SheetCellKind::Empty;
    QString text;
    // double, QDateTime (naive local, whole seconds), bool or QString; invalid when empty.
    QVariant value;
};

// The limits of the two formats.
inline constexpr int XlsxMaxRows = 1048576;
inline constexpr int XlsxMaxColumns = 16384;
inline constexpr int XlsMaxRows = 65536;
inline constexpr int XlsMaxColumns = 256;

class Sheet {
public:
    // Rows and columns are counted from 1, as the sheet numbers them. The counts reach the last
    // row and column that hold a value; cells with only a format do not count.
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_columnCount; }
    // An empty cell outside the filled area.
    const SheetCell& cell(int row, int column) const;
    QString text(int row, int column) const { return cell(row, column).text; }

    // For the readers: a cell that holds nothing is ignored.
    void setCell(int row, int column, SheetCell cell);

private:
    QList<QList<SheetCell>> m_rows;
    int m_columnCount = 0;
};

class SheetError : public std::runtime_error {
public:
    enum class Kind {
        Unreadable,   // missing, not a workbook, damaged or protected by a password
        TooLarge,     // cells beyond the rows or columns the format allows
    };
    SheetError(Kind kind, const QString& detail);
    Kind kind() const { return m_kind; }
    QString detail() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Reads the first worksheet. Throws SheetError.
Sheet readFirstSheet(const QString& path);

// ---- shared by the readers -----------------------------------------------------------------------
// The text of a number cell: whole numbers below 10^15 with every digit, others with at most 15
// significant digits, an exponent only for the very small and the very large.
QString sheetNumberText(double value);
// A date cell from the sheet's serial day number (days since 1899-12-30 with the time as the
// fraction, Excel's count from 1900 with its leap day 1900-02-29 that never was); date1904 for
// workbooks that count from 1904-01-01.
SheetCell sheetDateCell(double serial, bool date1904 = false);
// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", or "HH:mm:ss" for a time alone (day 0).
QString sheetDateText(const QDateTime& moment);

} // namespace kv::report
