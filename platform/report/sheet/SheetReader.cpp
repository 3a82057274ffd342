/*
 * Holds the sheet model and the helpers both readers share. A Sheet stores cells as ragged rows
 * that grow as cells are set. readFirstSheet picks the reader from the file's first bytes and
 * passes it the path. The number and date helpers turn raw cell values into the text and the value
 * a SheetCell carries.
 */
#include "report/sheet/SheetReader.h"

#include "report/sheet/XlsSheet.h"
#include "report/sheet/XlsxSheet.h"
#include "text/JetDate.h"

#include <QFile>

#include <cmath>

namespace kv::report {

namespace {

// cell() returns this by reference for any position outside the filled area, so it has to outlive
// every call.
const SheetCell EmptyCell;

// Days from 1899-12-30 to 1904-01-01, where workbooks of the 1904 system count from.
constexpr double Days1904 = 1462;
// Excel counts 1900-02-29, its day 60; day numbers before it are one day early against the
// calendar.
constexpr double FirstTrueSerial = 61;

const QByteArray ZipSignature("PK\x03\x04", 4);
const QByteArray CompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

} // namespace

const SheetCell& Sheet::cell(int row, int column) const
{
    // Rows can be shorter than columnCount, so the column is checked against this row's own
    // length.
    if (row < 1 || row > m_rows.size())
        return EmptyCell;
    const QList<SheetCell>& cells = m_rows[row - 1];
    if (column < 1 || column > cells.size())
        return EmptyCell;
    return cells[column - 1];
}

void Sheet::setCell(int row, int column, SheetCell cell)
{
    // Dropping empty cells keeps rowCount and columnCount at the last cell that holds a value.
    // Resizing pads with default Empty cells, and setting the same position twice keeps the later
    // cell.
    if (cell.kind == SheetCellKind::Empty || row < 1 || column < 1)
        return;
    if (row > m_rows.size())
        m_rows.resize(row);
    QList<SheetCell>& cells = m_rows[row - 1];
    if (column > cells.size())
        cells.resize(column);
    cells[column - 1] = std::move(cell);
    m_columnCount = std::max(m_columnCount, column);
}

SheetError::SheetError(Kind kind, const QString& detail) : std::runtime_error(detail.toStdString()), m_kind(kind) {}

Sheet readFirstSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(SheetError::Kind::Unreadable, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // Eight bytes cover both signatures; the file is closed before the chosen reader reopens it by
    // path.
    const QByteArray head = file.read(8);
    file.close();
    if (head.startsWith(ZipSignature))
        return readXlsxSheet(path);
    if (head == CompoundFileSignature)
        return readXlsSheet(path);
    throw SheetError(SheetError::Kind::Unreadable, QStringLiteral("%1 is not a workbook").arg(path));
}

QString sheetNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    // Whole values under 10^15 print every digit through qint64, such as 123456789012345.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // Other values get 15 significant digits. When that gives an exponent for a magnitude between
    // 1e-9 and 1e16, the text is rewritten: 1.5e-05 gives decimals 14 − (−5) = 19, which prints as
    // "0.0000150000000000000" and is trimmed to "0.000015"; 1e15 gives decimals 0 and prints as
    // "1000000000000000".
    const QString text = QString::number(value, 'g', 15);
    const double magnitude = std::fabs(value);
    if (!text.contains(u'e') || magnitude < 1e-9 || magnitude >= 1e16)
        return text;
    // 15 significant digits written out in full, trailing zeros dropped.
    const int decimals = std::max(0, 14 - int(std::floor(std::log10(magnitude))));
    QString fixed = QString::number(value, 'f', decimals);
    if (fixed.contains(u'.')) {
        while (fixed.endsWith(u'0'))
            fixed.chop(1);
        if (fixed.endsWith(u'.'))
            fixed.chop(1);
    }
    return fixed;
}

QString sheetDateText(const QDateTime& moment)
{
    if (!moment.isValid())
        return QString();
    // A serial below 1 lands on day 0, so it shows as a time alone.
    if (moment.date() == QDate(1899, 12, 30) && moment.time() != QTime(0, 0))
        return moment.time().toString(QStringLiteral("HH:mm:ss"));
    return moment.time() == QTime(0, 0) ? dateText(moment.date()) : dateTimeText(moment);
}

SheetCell sheetDateCell(double serial, bool date1904)
{
    double days = serial;
    // In the 1900 system, serials from 1 up to 60 move one day on, so serial 1 becomes day 2,
    // which is 1900-01-01 counted from 1899-12-30. Serial 0 and fractions below 1 stay as times on
    // day 0.
    if (date1904)
        days += Days1904;
    else if (days >= 1 && days < FirstTrueSerial)
        days += 1;
    const QDateTime moment = fromJetDays(days);
    // A day count that the date conversion rejects leaves the cell as a plain number.
    if (!moment.isValid())
        return {SheetCellKind::Number, sheetNumberText(serial), serial};
    return {SheetCellKind::DateTime, sheetDateText(moment), moment};
}

} // namespace kv::report
