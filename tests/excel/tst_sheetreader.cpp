// The sheet reader on workbooks the tests write: what each kind of cell reads as in .xlsx files
// from libxlsxwriter and from hand-made parts, the same sheet as a legacy .xls, the limits of the
// formats, and files that are no workbook or are damaged.
#include "excel/ExcelTestSupport.h"

#include "common/TempHome.h"
#include "report/sheet/SheetReader.h"

#include <QTemporaryDir>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

// Each test writes its workbooks into a temporary folder that is removed with the fixture.
class SheetReaderTest : public ::testing::Test {
protected:
    QString file(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder;
};

// The cells Excel users put into lists, as text and kind; row 3 has an empty first cell.
const QList<QVariantList> Goods = {
    {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("售价"), QStringLiteral("入库日期"), QStringLiteral("停用"),
     QStringLiteral("条码")},
    {QStringLiteral("G001"), QStringLiteral("矿泉水"), 2.5, QDate(2024, 5, 1), true, 690123456789012.0},
    {QVariant(), QStringLiteral("只有名称"), 0.1 + 0.2, QDateTime(QDate(2024, 5, 1), QTime(10, 30, 15)), false, -12.0},
};

// A cell to check: 1-based row and column, the kind the reader gives it, and its text as shown.
struct ExpectedCell {
    int row;
    int column;
    SheetCellKind kind;
    const char* text;
};

// 0.1 + 0.2 must show as 0.3, a 15-digit number in full, a date without a time as the date alone,
// and booleans as TRUE and FALSE. Cell 3,2 is not checked.
const ExpectedCell GoodsCells[] = {
    {1, 1, SheetCellKind::Text, "编号"},
    {2, 1, SheetCellKind::Text, "G001"},
    {2, 2, SheetCellKind::Text, "矿泉水"},
    {2, 3, SheetCellKind::Number, "2.5"},
    {2, 4, SheetCellKind::DateTime, "2024-05-01"},
    {2, 5, SheetCellKind::Boolean, "TRUE"},
    {2, 6, SheetCellKind::Number, "690123456789012"},
    {3, 1, SheetCellKind::Empty, ""},
    {3, 3, SheetCellKind::Number, "0.3"},
    {3, 4, SheetCellKind::DateTime, "2024-05-01 10:30:15"},
    {3, 5, SheetCellKind::Boolean, "FALSE"},
    {3, 6, SheetCellKind::Number, "-12"},
};

// Used by the .xlsx test; the .xls test checks its own subset.
void expectGoods(const Sheet& sheet)
{
    EXPECT_EQ(sheet.rowCount(), 3);
    // Six columns come from the title row; row 3's empty first cell does not shorten the count.
    EXPECT_EQ(sheet.columnCount(), 6);
    for (const ExpectedCell& expected : GoodsCells) {
        const SheetCell& cell = sheet.cell(expected.row, expected.column);
        EXPECT_EQ(cell.text, QString::fromUtf8(expected.text)) << expected.row << "," << expected.column;
        EXPECT_EQ(cell.kind, expected.kind) << expected.row << "," << expected.column;
    }
    // Besides its text, a date-only cell holds a QDateTime at midnight as its value.
    EXPECT_EQ(sheet.cell(2, 4).value.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_EQ(sheet.cell(2, 5).value, QVariant(true));
    // Reading outside the sheet gives an empty cell instead of failing.
    EXPECT_EQ(sheet.cell(9, 9).kind, SheetCellKind::Empty) << "outside the sheet";
}

TEST_F(SheetReaderTest, XlsxFromLibxlsxwriterGivesTextsAndValuesOfEachKind)
{
    writeRows(file("goods.xlsx"), Goods);
    expectGoods(readFirstSheet(file("goods.xlsx")));
}

TEST_F(SheetReaderTest, LegacyXlsOfTheSameSheetReadsAlike)
{
    // Builds the .xls with a Python script using xlwt. The third row starts writing at index 1,
    // leaving A3 empty as in Goods.
    writeXls(file("goods.xls"), QStringLiteral(R"(
titles = ['编号', '名称', '售价', '入库日期', '停用', '条码']
for c, t in enumerate(titles): ws.write(0, c, t)
day = xlwt.easyxf(num_format_str='yyyy-mm-dd')
moment = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss')
ws.write(1, 0, 'G001'); ws.write(1, 1, '矿泉水'); ws.write(1, 2, 2.5)
ws.write(1, 3, datetime.date(2024, 5, 1), day); ws.write(1, 4, True); ws.write(1, 5, 690123456789012)
ws.write(2, 1, '只有名称'); ws.write(2, 2, 0.1 + 0.2)
ws.write(2, 3, datetime.datetime(2024, 5, 1, 10, 30, 15), moment); ws.write(2, 4, False); ws.write(2, 5, -12)
)"));
    // Old workbooks keep booleans as numbers for libfreexl; everything else reads as from .xlsx.
    const Sheet sheet = readFirstSheet(file("goods.xls"));
    for (const ExpectedCell& expected : GoodsCells) {
        // Booleans in the data rows read as numbers from .xls, so column 5 is checked only in the
        // title row.
        if (expected.column == 5 && expected.row > 1)
            continue;
        EXPECT_EQ(sheet.text(expected.row, expected.column), QString::fromUtf8(expected.text))
            << expected.row << "," << expected.column;
    }
    EXPECT_EQ(sheet.cell(2, 4).value.toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_EQ(sheet.rowCount(), 3);
}

TEST_F(SheetReaderTest, HandMadePartsInlineRichAndPhoneticStringsCustomDatesAndMissingReferences)
{
    // Four shared strings: plain text; two formatted runs that join into "粗 体" with the preserved
    // space; a text whose phonetic run is left out; and an _x000D_ escape that must become a
    // carriage return.
    const QByteArray strings = "<si><t>普通</t></si>"
                               "<si><r><rPr><b/></rPr><t>粗</t></r><r><t xml:space=\"preserve\"> 体</t></r></si>"
                               "<si><t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh></si>"
                               "<si><t>a_x000D_b</t></si>";
    // Style 1: a Chinese date format with quoted words; style 2: money with a quoted unit, no date;
    // style 3: built-in 58 (a Chinese month-day date); style 4: elapsed hours.
    const QByteArray styles = "<numFmts count=\"3\">"
                              "<numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00&quot;元&quot;;[Red]-#,##0.00\"/>"
                              "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm\"/></numFmts>"
                              "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
                              "<xf numFmtId=\"58\"/><xf numFmtId=\"166\"/></cellXfs>";
    // Row 2 mixes an inline string, numbers under each style, a formula with its cached text and
    // an error cell. Row 3 gives neither row nor cell references.
    const QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>行内</t></is></c>"
                            "<c r=\"B2\" s=\"1\"><v>45413</v></c><c r=\"C2\" s=\"2\"><v>1234.5</v></c>"
                            "<c r=\"D2\" s=\"3\"><v>45413.5</v></c><c r=\"E2\" s=\"4\"><v>0.75</v></c>"
                            "<c r=\"F2\" t=\"str\"><f>A2</f><v>公式</v></c><c r=\"G2\" t=\"e\"><v>#N/A</v></c></row>"
                            "<row><c><v>1.23456789012345E+14</v></c><c t=\"b\"><v>1</v></c><c s=\"1\"/></row>";
    writeHandMadeXlsx(file("parts.xlsx"), data, strings, styles);
    const Sheet sheet = readFirstSheet(file("parts.xlsx"));
    const QStringList row1 = {sheet.text(1, 1), sheet.text(1, 2), sheet.text(1, 3), sheet.text(1, 4)};
    EXPECT_EQ(row1, (QStringList{"普通", "粗 体", "東京", "a\rb"}));
    const QStringList row2 = {sheet.text(2, 1), sheet.text(2, 2), sheet.text(2, 3), sheet.text(2, 4),
                              sheet.text(2, 5), sheet.text(2, 6), sheet.text(2, 7)};
    // 45413.5 is noon on 2024-05-01, and 0.75 of a day under [h]:mm shows as 18 hours. The money
    // style is no date, so 1234.5 stays a number.
    EXPECT_EQ(row2, (QStringList{"行内", "2024-05-01", "1234.5", "2024-05-01 12:00:00", "18:00:00", "公式", "#N/A"}));
    EXPECT_EQ(sheet.cell(2, 7).kind, SheetCellKind::Error);
    EXPECT_EQ(sheet.text(3, 1), QStringLiteral("123456789012345")) << "a row and cells without references follow on";
    EXPECT_EQ(sheet.text(3, 2), QStringLiteral("TRUE"));
    // The count of seven comes from row 2's column G. Row 3's third cell has a style but no value
    // and is not counted.
    EXPECT_EQ(sheet.columnCount(), 7) << "a cell with a format only holds nothing";
}

TEST_F(SheetReaderTest, WorkbooksCountingFrom1904)
{
    const QByteArray styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    // Both cells use built-in format 14, a date, under the 1904 day count.
    writeHandMadeXlsx(file("mac.xlsx"), "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>43951</v></c></row>",
                      {}, styles, "<workbookPr date1904=\"1\"/>");
    const Sheet sheet = readFirstSheet(file("mac.xlsx"));
    // In this count serial 0 is 1904-01-01. 43951 plus the 1462 days between the two systems is
    // 45413, the 1900 serial of 2024-05-01.
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral("1904-01-01"));
    EXPECT_EQ(sheet.text(1, 2), QStringLiteral("2024-05-01"));
}

TEST_F(SheetReaderTest, CellsBeyondTheLimitsOfTheFormatAreRefused)
{
    // Row 1048577 is one past the last row, and XFE is one past the last column, XFD. The third
    // case shows that an empty row beyond the limit is refused too.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"row", "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>"},
        {"column", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"},
        {"row without cells", "<row r=\"2000000\"/>"},
    };
    for (const auto& c : cases) {
        writeHandMadeXlsx(file("big.xlsx"), c.data);
        try {
            readFirstSheet(file("big.xlsx"));
            ADD_FAILURE() << c.name << " was read";
        } catch (const SheetError& error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::TooLarge) << c.name << ": " << error.what();
        }
        QFile::remove(file("big.xlsx"));
    }
    // The check reads the cell at XlsxMaxRows, XlsxMaxColumns, so it holds only if those name row
    // 1048576 and column XFD (16384).
    writeHandMadeXlsx(file("edge.xlsx"), "<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>");
    const Sheet edge = readFirstSheet(file("edge.xlsx"));
    EXPECT_EQ(edge.text(XlsxMaxRows, XlsxMaxColumns), QStringLiteral("7")) << "the last cell of the format is fine";
}

TEST_F(SheetReaderTest, FilesThatAreNoReadableWorkbookAreRefused)
{
    writeRows(file("good.xlsx"), Goods);
    // A real workbook whose bytes serve for the truncated and damaged cases.
    QFile good(file("good.xlsx"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    // The sheet's compressed data changed behind its local header: inflating or the checksum fails.
    QByteArray flipped = bytes;
    const QByteArray sheetPart = "xl/worksheets/sheet1.xml";
    // Starts 8 bytes past the first place the sheet part's name appears; the 24 bytes from there
    // are XORed with 0x5a.
    const qsizetype data = bytes.indexOf(sheetPart) + sheetPart.size() + 8;
    ASSERT_GT(data, sheetPart.size());
    for (qsizetype i = data; i < data + 24; ++i)
        flipped[i] = char(flipped[i] ^ 0x5a);

    // Writes the bytes and returns the path; the file closes when the lambda returns, before
    // anything reads it.
    const auto write = [this](const char* name, const QByteArray& content) {
        QFile out(file(name));
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return file(name);
    };
    // Every case here must fail with Unreadable, not TooLarge.
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing file", file("none.xlsx")},
        {"empty file", write("empty.xlsx", {})},
        {"text with a workbook's name", write("text.xlsx", "编号,名称\nG001,矿泉水\n")},
        {"first half of a workbook", write("half.xlsx", bytes.left(bytes.size() / 2))},
        {"damaged compressed data", write("flipped.xlsx", flipped)},
        {"compound file that is no workbook", write("ole.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'))},
    };
    for (const auto& c : cases) {
        try {
            readFirstSheet(c.path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const SheetError& error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::Unreadable) << c.name;
        }
    }

    const struct {
        const char* name;
        std::map<QString, QByteArray> parts;
    } zips[] = {
        {"zip without a workbook", {{"hello.txt", "hello"}}},
    };
    // A zip with no workbook inside must throw a SheetError; its kind is not checked.
    for (const auto& z : zips) {
        writeZip(file("zip.xlsx"), z.parts);
        EXPECT_THROW(readFirstSheet(file("zip.xlsx")), SheetError) << z.name;
    }
    // Sheets that break in the XML, in a shared-string index, in a cell reference and in a number.
    const QByteArray brokenSheets[] = {
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c>",              // unclosed row
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", // no such shared string
        "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>",         // no reference
        "<row r=\"1\"><c r=\"A1\"><v>abc</v></c></row>",       // no number
    };
    for (const QByteArray& data : brokenSheets) {
        // The file is removed first, so each broken sheet is written to a new file.
        QFile::remove(file("broken.xlsx"));
        writeHandMadeXlsx(file("broken.xlsx"), data);
        try {
            readFirstSheet(file("broken.xlsx"));
            ADD_FAILURE() << data.constData() << " was read";
        } catch (const SheetError& error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::Unreadable) << data.constData();
        }
    }
}

TEST(SheetTexts, NumbersShowEveryDigitWithoutBinaryNoise)
{
    // -0.0 must print without its sign, and whole numbers up to 15 digits print in full without a
    // decimal point. 0.000012345 stays in fixed form, while 1e20 and 1.5e-12 use exponent form.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12, "12"},
        {-12.5, "-12.5"},
        {0.1 + 0.2, "0.3"},
        {690123456789012, "690123456789012"},
        {999999999999999, "999999999999999"},
        {1234567.891, "1234567.891"},
        {0.000012345, "0.000012345"},
        {1e20, "1e+20"},
        {1.5e-12, "1.5e-12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(SheetTexts, SerialDaysAsExcelCountsThem)
{
    // Serial 0.5 has no day part and shows only a time. 60 is left out because Excel counts a 29
    // February 1900 there, so 59 is 28 February and 61 is 1 March.
    const struct {
        double serial;
        bool date1904;
        const char* text;
    } cases[] = {
        {45413, false, "2024-05-01"},
        {45413.4375, false, "2024-05-01 10:30:00"},
        {0.5, false, "12:00:00"},
        {1, false, "1900-01-01"},
        {59, false, "1900-02-28"},
        {61, false, "1900-03-01"},
        {0, true, "1904-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetDateCell(c.serial, c.date1904).text, QString::fromLatin1(c.text)) << c.serial;
}

} // namespace
