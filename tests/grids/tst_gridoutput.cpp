// A grid on paper and in a workbook: the display rules shared with the screen, the pages of a
// grid printed to PDF (read back with pdftotext) and the typed cells of an .xlsx export (read
// back from the sheet's XML).
#include "grids/GridTestSupport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/GridPreview.h"
#include "report/grid/GridPrinter.h"
#include "report/xlsx/XlsxExport.h"

#include <QPdfWriter>
#include <QRegularExpression>

using namespace kv;
using namespace kv::test;
using report::CellType;
using report::GridColumn;

namespace {

// Tests grid output on paper and in a workbook. A table pins cellText, the display rules a
// column's type and money flag give a value, and another pins how xlsxExportName completes a file
// name. The GridOutput fixture builds an 80-row grid with one hidden column and a summed money
// column. Its content is printed to PDF with writePdf and read back with pdftotext, or exported
// with exportToXlsx and read back by unzipping the sheet, styles and shared strings and matching
// them with the cell and formatOf regexes. Each TextCase row holds a value, the column type and
// money flag to show it under, and the expected text.
struct TextCase {
    const char* name;
    QVariant value;
    CellType type;
    bool moneyFormat;
    QString text;
};

class CellTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(CellTextTable, ShowsTheValueAsTheGridDoes)
{
    const TextCase& row = GetParam();
    // Only type and moneyFormat are set; every other column setting keeps its default.
    GridColumn column;
    column.type = row.type;
    column.moneyFormat = row.moneyFormat;
    EXPECT_EQ(report::cellText(row.value, column), row.text);
}

// Money units are ten-thousandths: 125000 shows as 12.50 and 12345, which is 1.2345, as 1.23. Text
// "3.005" rounds half away from zero to 3.01. A midnight time shows only the date, and a date of
// 1899-12-30 shows only the time, with seconds only when they are nonzero. A null value is empty
// even under the money format.
INSTANTIATE_TEST_SUITE_P(
    Display, CellTextTable,
    ::testing::Values(
        TextCase{"MoneyTwoDecimals", QVariant::fromValue(Money::fromUnits(125000)), CellType::Money, false, "12.50"},
        TextCase{"MoneyWithYuanSign", QVariant::fromValue(Money::fromUnits(125000)), CellType::Money, true, "￥12.50"},
        TextCase{"NegativeMoneySignFirst", QVariant::fromValue(Money::fromUnits(-125000)), CellType::Money, true,
                 "-￥12.50"},
        TextCase{"MoneyRoundsHalfAwayFromZero", QVariant::fromValue(Money::fromUnits(12345)), CellType::Money, false,
                 "1.23"},
        TextCase{"MoneyFromModelText", QStringLiteral("3.005"), CellType::Money, false, "3.01"},
        TextCase{"MidnightIsADate", QDateTime(QDate(2024, 5, 1), QTime(0, 0)), CellType::DateTime, false,
                 "2024-05-01"},
        TextCase{"TimeIsKept", QDateTime(QDate(2024, 5, 1), QTime(10, 30)), CellType::DateTime, false,
                 "2024-05-01 10:30:00"},
        TextCase{"TimeOfDayAlone", QDateTime(QDate(1899, 12, 30), QTime(19, 30)), CellType::DateTime, false, "19:30"},
        TextCase{"TimeOfDayWithSeconds", QDateTime(QDate(1899, 12, 30), QTime(19, 30, 5)), CellType::DateTime, false,
                 "19:30:05"},
        TextCase{"TickForYes", true, CellType::Boolean, false, "√"},
        TextCase{"NothingForNo", false, CellType::Boolean, false, ""},
        TextCase{"NullIsEmpty", QVariant(), CellType::Money, true, ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct NameCase {
    const char* chosen;
    const char* written;
};

class ExportNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNameTable, AppendsTheExtensionWhenMissing)
{
    EXPECT_EQ(report::xlsxExportName(QString::fromUtf8(GetParam().chosen)), QString::fromUtf8(GetParam().written));
}

// Only a ".xlsx" ending, in any case, is kept as it is; ".xls" in either case is replaced, and
// anything else, even "a.xlsx.bak", gets ".xlsx" appended.
INSTANTIATE_TEST_SUITE_P(Names, ExportNameTable,
                         ::testing::Values(NameCase{"file1", "file1.xlsx"}, NameCase{"/tmp/收入.xlsx", "/tmp/收入.xlsx"},
                                           NameCase{"/tmp/a.XLSX", "/tmp/a.XLSX"}, NameCase{"/tmp/a.xls", "/tmp/a.xlsx"},
                                           NameCase{"/tmp/a.XLS", "/tmp/a.xlsx"},
                                           NameCase{"/tmp/a.xlsx.bak", "/tmp/a.xlsx.bak.xlsx"},
                                           NameCase{"/tmp/list.txt", "/tmp/list.txt.xlsx"}));

// A grid over the sample rows with the name column hidden and money in the yuan format.
class GridOutput : public ::testing::Test {
protected:
    // After hiding Name, the visible columns run Code, Qty, Rate, Amount, Day, Paid, which the
    // workbook test reads as columns A to F. Changes to a column take effect only when written
    // back with setColumn.
    void SetUp() override
    {
        rows.loadPacket(samplePacket(80));
        grid.setColumns({{QStringLiteral("Code"), QStringLiteral("单号"), 80},
                         {QStringLiteral("Name"), QStringLiteral("名称"), 120},
                         {QStringLiteral("Qty"), QStringLiteral("数量"), 60},
                         {QStringLiteral("Rate"), QStringLiteral("比率"), 60},
                         {QStringLiteral("Amount"), QStringLiteral("金额"), 90},
                         {QStringLiteral("Day"), QStringLiteral("日期"), 90},
                         {QStringLiteral("Paid"), QStringLiteral("已付"), 50}});
        grid.setDataset(&rows);
        DataGridColumn name = grid.column(1);
        name.visible = false;
        grid.setColumn(1, name);
        DataGridColumn amount = grid.column(4);
        amount.money = true;
        amount.footer = FooterKind::Sum;
        grid.setColumn(4, amount);
    }

    QString file(const QString& name) const { return home.path(name); }

    // Members are destroyed in reverse order, so grid goes before the rows it was given with
    // setDataset.
    TempHome home;
    ClientDataset rows;
    DataGrid grid;
};

TEST_F(GridOutput, PdfHoldsTheTitleTheVisibleColumnsAndEveryRowOnNumberedPages)
{
    report::GridPrintOptions options;
    options.title = QStringLiteral("收入支出一览");
    options.pageHeader = QStringLiteral("示范休闲会所");
    const report::GridPrinter printer(grid.content(), options);
    ASSERT_TRUE(GridPreviewDialog::writePdf(printer, report::GridPrinter::defaultPageLayout(), file("grid.pdf")));

    const QString text = programOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file("grid.pdf"), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("收入支出一览")));
    EXPECT_TRUE(text.contains(QStringLiteral("示范休闲会所")));
    for (const QString& caption : {QStringLiteral("No"), QStringLiteral("单号"), QStringLiteral("金额"), QStringLiteral("日期")})
        EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("名称"))) << "a hidden column is printed";
    EXPECT_FALSE(text.contains(QStringLiteral("项目1"))) << "a hidden column is printed";
    EXPECT_TRUE(text.contains(QStringLiteral("N0001")));
    EXPECT_TRUE(text.contains(QStringLiteral("N0080")));
    EXPECT_TRUE(text.contains(QStringLiteral("￥8.00")));          // the last row's amount
    EXPECT_TRUE(text.contains(QStringLiteral("2024-07-19")));      // and its date
    // Amount runs 0.1, 0.2 ... 8.0 over the 80 rows, so the sum is 0.1 × (80 × 81 / 2) = 0.1 ×
    // 3240 = 324.00.
    EXPECT_TRUE(text.contains(QStringLiteral("￥324.00")));        // the footer: 0.1 + ... + 8.0
    EXPECT_TRUE(text.contains(QStringLiteral("第 1 页")));
    // pdftotext ends each page with a form feed, so counting them counts pages; the "共 N 页" check
    // ties the printed total to that count.
    const int pages = int(text.count(u'\f'));
    EXPECT_GE(pages, 2) << "80 rows on one Letter page";
    EXPECT_TRUE(text.contains(QStringLiteral("共 %1 页").arg(pages)));
}

TEST_F(GridOutput, EveryPageRepeatsTheCaptions)
{
    const report::GridPrinter printer(grid.content(), {});
    ASSERT_TRUE(GridPreviewDialog::writePdf(printer, report::GridPrinter::defaultPageLayout(), file("pages.pdf")));
    // Splitting at form feeds gives one piece per page; blank pieces are skipped so only pages
    // with text are checked for the caption.
    const QStringList pages = programOutput(QStringLiteral("pdftotext"), {file("pages.pdf"), QStringLiteral("-")})
                                  .split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (const QString& page : pages) {
        if (page.trimmed().isEmpty())
            continue;
        EXPECT_TRUE(page.contains(QStringLiteral("单号")));
    }
}

TEST_F(GridOutput, PdfThatCannotBeWrittenIsReported)
{
    const report::GridPrinter printer(grid.content(), {});
    // A target in a folder that does not exist makes writePdf answer false.
    EXPECT_FALSE(GridPreviewDialog::writePdf(printer, report::GridPrinter::defaultPageLayout(),
                                             file("missing-folder/grid.pdf")));
}

// The XML of the first sheet and the styles of an exported workbook.
struct Workbook {
    // XML of the first worksheet, where the cells are.
    QString sheet;
    // styles.xml, holding the cellXfs entries and any custom number formats.
    QString styles;
    // sharedStrings.xml: text cells hold an index into it, so captions are looked for here rather
    // than in the sheet.
    QString strings;
};

Workbook unpack(const QString& path)
{
    // unzip -p prints one member to standard output; a member that is absent comes back as empty
    // text.
    return {programOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}),
            programOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/styles.xml")}),
            programOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")})};
}

// The <c> element of a cell reference ("B2"), or empty.
QString cell(const QString& sheet, const QString& reference)
{
    // The quote after the reference keeps "A2" from matching "A20"; the lazy ".*?" stops at the
    // first "</c>", and a self-closing cell matches on its own.
    const QRegularExpression pattern(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(reference));
    return pattern.match(sheet).captured(0);
}

// The number format code of the style a cell uses.
QString formatOf(const Workbook& book, const QString& cellXml)
{
    // A cell without an s attribute yields 0, the first style.
    const int style = QRegularExpression(QStringLiteral("s=\"(\\d+)\"")).match(cellXml).captured(1).toInt();
    const QString xfs = QRegularExpression(QStringLiteral("<cellXfs[^>]*>(.*?)</cellXfs>"),
                                           QRegularExpression::DotMatchesEverythingOption)
                            .match(book.styles)
                            .captured(1);
    // Splitting at "<xf " makes piece n the style with index n, as long as the block begins
    // directly with an xf entry.
    const QStringList entries = xfs.split(QStringLiteral("<xf "), Qt::SkipEmptyParts);
    const QString numberFormat = QRegularExpression(QStringLiteral("numFmtId=\"(\\d+)\""))
                                     .match(entries.value(style))
                                     .captured(1);
    // Format 4 is built in and has no numFmt element, so its code is returned here rather than
    // looked up.
    if (numberFormat == u"4")   // a format of Excel's own, written by its number alone
        return QStringLiteral("#,##0.00");
    return QRegularExpression(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(numberFormat))
        .match(book.styles)
        .captured(1);
}

TEST_F(GridOutput, WorkbookHoldsTypedCellsOfTheVisibleColumns)
{
    // Row 1 holds captions and rows 2 to 81 hold the 80 records.
    report::exportToXlsx(grid.content(), file("grid.xlsx"), QStringLiteral("收入支出"));
    const Workbook book = unpack(file("grid.xlsx"));
    ASSERT_FALSE(book.sheet.isEmpty());

    // Captions in row 1, the hidden name column left out: B is the count.
    EXPECT_TRUE(book.strings.contains(QStringLiteral("单号")));
    EXPECT_FALSE(book.strings.contains(QStringLiteral("名称")));
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("A2")).contains(QStringLiteral("t=\"s\"")));   // text
    const QString count = cell(book.sheet, QStringLiteral("B3"));
    EXPECT_FALSE(count.contains(QStringLiteral("t=\""))) << count.toStdString();
    EXPECT_TRUE(count.contains(QStringLiteral("<v>2</v>"))) << count.toStdString();
    // Rate × Qty is 0.5 × 2 = 1, stored as a number.
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("C3")).contains(QStringLiteral("<v>1</v>")));   // 0.5 * 2

    const QString money = cell(book.sheet, QStringLiteral("D3"));
    EXPECT_FALSE(money.contains(QStringLiteral("t=\"")));
    EXPECT_TRUE(money.contains(QStringLiteral("<v>0.2</v>"))) << money.toStdString();
    // The quotes around the currency sign appear escaped as &quot; because the code is read from
    // raw XML.
    EXPECT_EQ(formatOf(book, money), QStringLiteral("&quot;￥&quot;#0.00"));

    const QString day = cell(book.sheet, QStringLiteral("E2"));
    // 45413 is 2024-05-01 counted in days from 1899-12-30, the serial form a date takes when its
    // cell gets a date format.
    EXPECT_TRUE(day.contains(QStringLiteral("<v>45413</v>"))) << day.toStdString();   // 2024-05-01
    EXPECT_EQ(formatOf(book, day), QStringLiteral("yyyy-mm-dd"));

    // Booleans are written as t="b" cells holding 1 or 0, not as the tick text shown on screen.
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("F2")).contains(QStringLiteral("t=\"b\"")));
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("F2")).contains(QStringLiteral("<v>1</v>")));
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("F3")).contains(QStringLiteral("<v>0</v>")));
    EXPECT_FALSE(cell(book.sheet, QStringLiteral("A81")).isEmpty()) << "every row is exported";
    // Nothing is written below row 81.
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("A82")).isEmpty());
}

TEST_F(GridOutput, PlainMoneyUsesTheNumberFormatAndNullsStayEmpty)
{
    DataGridColumn amount = grid.column(4);
    amount.money = false;
    grid.setColumn(4, amount);
    rows.first();
    rows.edit();
    // The first row's Amount is cleared and posted, so D2 must have no cell element at all rather
    // than an empty or zero one.
    rows.field(QStringLiteral("Amount")).clear();
    rows.post();
    report::exportToXlsx(grid.content(), file("plain.xlsx"));
    const Workbook book = unpack(file("plain.xlsx"));
    EXPECT_TRUE(cell(book.sheet, QStringLiteral("D2")).isEmpty()) << cell(book.sheet, QStringLiteral("D2")).toStdString();
    // Without the money flag, Amount uses built-in format 4.
    EXPECT_EQ(formatOf(book, cell(book.sheet, QStringLiteral("D3"))), QStringLiteral("#,##0.00"));
}

TEST_F(GridOutput, WorkbookThatCannotBeWrittenThrows)
{
    // Unlike writePdf, which answers false, the export reports a path it cannot write by throwing
    // ExportError.
    EXPECT_THROW(report::exportToXlsx(grid.content(), file("missing-folder/grid.xlsx")), report::ExportError);
}

} // namespace
