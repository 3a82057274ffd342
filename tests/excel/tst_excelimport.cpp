// The import of sheet rows into a server table through a template, over the in-process data
// module: where each value comes from, how cells become column values, where the data ends, and
// that a failing row keeps nothing and is named.
#include "excel/ExcelTestSupport.h"
#include "grids/GridTestSupport.h"

#include "framework/excel/ExcelImport.h"
#include "text/JetDate.h"

#include <QTemporaryDir>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

// Default table for import(); goodsCount and goodsValue name B_Goods in their own SQL.
const QString Goods = QStringLiteral("B_Goods");

// Each test writes its sheets into a temporary folder, runs the importer against the server's
// table, then reads that table back to see what was kept.
class ExcelImportTest : public GridSessionTest {
protected:
    // Writes the rows as an .xlsx file and reads them back, so the importer gets a Sheet as the
    // reader builds it from a file.
    Sheet sheet(const QList<QVariantList>& rows)
    {
        // The counter gives each call its own file (sheet1.xlsx, sheet2.xlsx and so on), so a test
        // that builds several sheets never overwrites one it has already read.
        const QString path = folder.filePath(QStringLiteral("sheet%1.xlsx").arg(++m_sheets));
        writeRows(path, rows);
        return readFirstSheet(path);
    }

    // A new ExcelImporter is built for each call. The default is the value for a column that has
    // neither a sheet column nor a fixed value, and it is empty unless a test passes one.
    ImportResult import(const Sheet& rows, const QList<TemplateColumn>& columns, const QString& table = Goods,
                        const QString& defaultValue = {})
    {
        return ExcelImporter(client.dm.SocketCon(), table, defaultValue).run(rows, columns);
    }

    // Counts every goods row, including those the test database holds before the test, so tests
    // compare against a count taken at their start.
    qint64 goodsCount() { return serverValue(QStringLiteral("select count(*) from B_Goods")).toLongLong(); }

    QVariant goodsValue(const QString& column, const QString& code)
    {
        // The column name goes into the SQL text and the code is bound as a parameter. The tests
        // read an invalid QVariant both as a missing row and as a NULL value.
        return serverValue(QStringLiteral("select %1 from B_Goods where G_ID=?").arg(column), {code});
    }

    QTemporaryDir folder;

private:
    int m_sheets = 0;
};

// Code, name, price and "stopped" from sheet columns 1, 2, 4 and 3.
const QList<TemplateColumn> GoodsColumns = {
    {QStringLiteral("G_ID"), QStringLiteral("编号"), 1, {}},
    {QStringLiteral("G_Name"), QStringLiteral("名称"), 2, {}},
    {QStringLiteral("S_Price"), QStringLiteral("售价"), 4, {}},
    {QStringLiteral("isCH"), QStringLiteral("停用"), 3, {}},
};

// Title row in sheet order: code, name, stopped, price. Data rows below it list a code text, a
// name text, a boolean, then a number, matching sheet columns 1 to 4 of GoodsColumns.
const QVariantList GoodsTitles = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("停用"),
                                  QStringLiteral("售价")};

TEST_F(ExcelImportTest, EachColumnTakesItsCellElseItsFixedValueElseTheCallersDefault)
{
    // TName comes from sheet column 1. TID has no sheet column (0) but has a fixed value. BType
    // has neither, so it takes the default passed to import(). TRemark has both a sheet column and
    // a fixed value, and its cell wins.
    const QList<TemplateColumn> columns = {
        {QStringLiteral("TName"), QStringLiteral("名称"), 1, {}},
        {QStringLiteral("TID"), QString(), 0, QStringLiteral("固定编号")},
        {QStringLiteral("BType"), QString(), 0, {}},
        {QStringLiteral("TRemark"), QStringLiteral("说明"), 2, QStringLiteral("不用")},
    };
    // Two data rows sit under one title row: the first fills both cells, the second leaves its
    // remark cell empty.
    const ImportResult result = import(sheet({{QStringLiteral("名称"), QStringLiteral("说明")},
                                              {QStringLiteral("花茶"), QStringLiteral("新品")},
                                              {QStringLiteral("果汁"), QVariant()}}),
                                       columns, QStringLiteral("B_BaseType"), QStringLiteral("商品类别"));
    // gtest streams the message only when the assertion fails, so failure is dereferenced only for
    // an import that did not commit.
    ASSERT_TRUE(result.committed()) << result.failure->reason.toStdString();
    EXPECT_EQ(result.rows, 2);
    // Reads straight from the database file. coalesce turns a NULL remark into '<null>' so it
    // cannot be confused with empty text, and a name with no row gives an empty list.
    const auto row = [this](const char* name) {
        db::Database database = db::Database::open(databasePath());
        db::Statement statement =
            database.prepare(u"select TID, BType, coalesce(TRemark, '<null>') from B_BaseType where TName=?");
        statement.bind(1, QString::fromUtf8(name));
        return statement.step() ? QStringList{statement.value(0).toString(), statement.value(1).toString(),
                                              statement.value(2).toString()}
                                : QStringList();
    };
    EXPECT_EQ(row("花茶"), (QStringList{"固定编号", "商品类别", "新品"}));
    EXPECT_EQ(row("果汁"), (QStringList{"固定编号", "商品类别", "<null>"})) << "an empty cell is no value, not the fixed value";
}

TEST_F(ExcelImportTest, CellsBecomeValuesOfTheColumnTypes)
{
    // G_ID and G_BarCode take text, S_Price and I_Price prices, XNum a whole number, and isCH and
    // isStore yes/no values.
    const QList<TemplateColumn> columns = {
        {QStringLiteral("G_ID"), QStringLiteral("编号"), 1, {}},      {QStringLiteral("G_BarCode"), QStringLiteral("条码"), 2, {}},
        {QStringLiteral("S_Price"), QStringLiteral("售价"), 3, {}},   {QStringLiteral("XNum"), QStringLiteral("数量"), 4, {}},
        {QStringLiteral("isCH"), QStringLiteral("停用"), 5, {}},      {QStringLiteral("isStore"), QStringLiteral("库存"), 6, {}},
        {QStringLiteral("I_Price"), QStringLiteral("进价"), 7, {}},
    };
    // In the second data row, "00123" must keep its leading zeros, "￥1234.5" must read as 1234.5
    // without the currency sign, "7" as text becomes an integer, and the empty last cell gives no
    // price.
    const ImportResult result = import(
        sheet({{QStringLiteral("编号"), QStringLiteral("条码"), QStringLiteral("售价"), QStringLiteral("数量"),
                QStringLiteral("停用"), QStringLiteral("库存"), QStringLiteral("进价")},
               // numbers typed into text columns keep every digit; a truth word and a number as booleans
               {690123456789012.0, 6901234567892.0, 12.5, 3.0, true, QStringLiteral("true"), QStringLiteral("8.75")},
               {QStringLiteral("T2"), QStringLiteral("00123"), QStringLiteral("￥1234.5"), QStringLiteral("7"), false, 0.0,
                QVariant()}}),
        columns);
    ASSERT_TRUE(result.committed()) << result.failure->reason.toStdString();
    // Rows are looked up by the code as stored: 690123456789012.0 in a text column must come back
    // as "690123456789012", with no decimal part or exponent.
    EXPECT_EQ(goodsValue(QStringLiteral("G_BarCode"), QStringLiteral("690123456789012")), QVariant(QStringLiteral("6901234567892")));
    EXPECT_EQ(goodsValue(QStringLiteral("S_Price"), QStringLiteral("690123456789012")).toDouble(), 12.5);
    EXPECT_EQ(goodsValue(QStringLiteral("XNum"), QStringLiteral("690123456789012")).toLongLong(), 3);
    // Yes/no columns store -1 for true and 0 for false; a boolean cell and the text "true" both
    // give -1.
    EXPECT_EQ(goodsValue(QStringLiteral("isCH"), QStringLiteral("690123456789012")).toLongLong(), -1) << "Jet's true";
    EXPECT_EQ(goodsValue(QStringLiteral("isStore"), QStringLiteral("690123456789012")).toLongLong(), -1);
    EXPECT_EQ(goodsValue(QStringLiteral("I_Price"), QStringLiteral("690123456789012")).toDouble(), 8.75);
    EXPECT_EQ(goodsValue(QStringLiteral("G_BarCode"), QStringLiteral("T2")), QVariant(QStringLiteral("00123")));
    EXPECT_EQ(goodsValue(QStringLiteral("S_Price"), QStringLiteral("T2")).toDouble(), 1234.5);
    EXPECT_EQ(goodsValue(QStringLiteral("isCH"), QStringLiteral("T2")).toLongLong(), 0);
    EXPECT_EQ(goodsValue(QStringLiteral("isStore"), QStringLiteral("T2")).toLongLong(), 0);
    EXPECT_FALSE(goodsValue(QStringLiteral("I_Price"), QStringLiteral("T2")).isValid()) << "an empty cell is no price";
}

TEST_F(ExcelImportTest, DatesFromDateCellsAndFromDateTexts)
{
    const QList<TemplateColumn> columns = {{QStringLiteral("P_VIP"), QStringLiteral("卡号"), 1, {}},
                                           {QStringLiteral("JoinDate"), QStringLiteral("入会"), 2, {}},
                                           {QStringLiteral("EndDate"), QStringLiteral("到期"), 3, {}}};
    // V1 holds real date cells, one with a time of day. V2 holds the same kind of values typed as
    // text in two layouts: slashes without a time, and dashes with hours and minutes.
    const ImportResult result = import(sheet({{QStringLiteral("卡号"), QStringLiteral("入会"), QStringLiteral("到期")},
                                              {QStringLiteral("V1"), QDate(2024, 5, 1), QDateTime(QDate(2025, 4, 30), QTime(23, 59, 59))},
                                              {QStringLiteral("V2"), QStringLiteral("2024/6/2"), QStringLiteral("2025-06-01 08:00")}}),
                                       columns, QStringLiteral("P_VIP"));
    ASSERT_TRUE(result.committed()) << result.failure->reason.toStdString();
    // Reads the stored column as a number of days, so a time of day shows as the fraction and must
    // equal what toJetDays gives for the same moment.
    const auto day = [this](const char* column, const char* card) {
        return serverValue(QStringLiteral("select %1 from P_VIP where P_VIP=?").arg(QLatin1String(column)),
                           {QString::fromLatin1(card)})
            .toDouble();
    };
    EXPECT_EQ(day("JoinDate", "V1"), toJetDays(QDate(2024, 5, 1)));
    EXPECT_EQ(day("EndDate", "V1"), toJetDays(QDateTime(QDate(2025, 4, 30), QTime(23, 59, 59))));
    EXPECT_EQ(day("JoinDate", "V2"), toJetDays(QDate(2024, 6, 2)));
    EXPECT_EQ(day("EndDate", "V2"), toJetDays(QDateTime(QDate(2025, 6, 1), QTime(8, 0))));
}

TEST_F(ExcelImportTest, DataEndsAtTheFirstEmptyFirstCellOrAtTheLastRow)
{
    // The goods table is not empty at the start, so counts are checked as growth from here.
    const qint64 before = goodsCount();
    const QVariantList a = {QStringLiteral("A1"), QStringLiteral("甲"), false, 1.0};
    const QVariantList b = {QStringLiteral("A2"), QStringLiteral("乙"), false, 2.0};
    // This row has no code, so it marks the end of the data wherever it stands.
    const QVariantList nameOnly = {QVariant(), QStringLiteral("无编号"), false, 3.0};
    const struct {
        const char* name;
        QList<QVariantList> rows;
        int imported;
    } cases[] = {
        {"titles only", {GoodsTitles}, 0},
        {"row 2 without a first cell", {GoodsTitles, nameOnly, a}, 0},
        {"rows up to the sheet's last row", {GoodsTitles, a, b}, 2},
        {"rows before an empty first cell", {GoodsTitles, a, nameOnly, b}, 1},
    };
    // Every committed case keeps its rows, so the expected count grows case by case. A1 and A2 are
    // imported again in the later cases, and the table takes them a second time.
    qint64 total = before;
    for (const auto& c : cases) {
        const ImportResult result = import(sheet(c.rows), GoodsColumns);
        // Even a sheet with no data rows commits, with a count of 0.
        EXPECT_TRUE(result.committed()) << c.name;
        EXPECT_EQ(result.rows, c.imported) << c.name;
        total += c.imported;
        EXPECT_EQ(goodsCount(), total) << c.name;
    }
}

TEST_F(ExcelImportTest, RowThreeOfFiveBreakingAUniqueIndexKeepsNothingAndIsNamed)
{
    // A site that wants goods codes unique gives the table a unique index.
    serverSql(QStringLiteral("create unique index UX_TestGoodsCode on B_Goods(G_ID)"));
    const qint64 before = goodsCount();
    QList<QVariantList> rows = {GoodsTitles};
    // G001 is a code the table already holds, so with the index in place the third data row is
    // refused.
    for (const char* code : {"N1", "N2", "G001", "N4", "N5"})
        rows << QVariantList{QString::fromLatin1(code), QStringLiteral("新商品"), false, 9.0};
    const ImportResult result = import(sheet(rows), GoodsColumns);
    ASSERT_FALSE(result.committed());
    // rows reports 0 because the two rows before the failing one are not kept either.
    EXPECT_EQ(result.rows, 0);
    EXPECT_EQ(result.failure->sheetRow, 4) << "the third data row is the sheet's row 4";
    // The failure names the cell: sheet column 1, under the template title given for G_ID.
    EXPECT_EQ(result.failure->sheetColumn, 1);
    EXPECT_EQ(result.failure->column, QStringLiteral("编号"));
    EXPECT_EQ(result.failure->reason, QStringLiteral("与已有的记录重复"));
    EXPECT_EQ(goodsCount(), before);
    EXPECT_FALSE(goodsValue(QStringLiteral("G_ID"), QStringLiteral("N1")).isValid()) << "the rows before it are not kept";

    // A large sheet goes to the server in parts; a row of a later part undoes the earlier parts.
    QList<QVariantList> many = {GoodsTitles};
    // There are 5003 data rows, with the duplicate at data row 5002; counting the title row, that
    // is sheet row 5003.
    for (int row = 1; row <= 5003; ++row)
        many << QVariantList{row == 5002 ? QStringLiteral("G001") : QStringLiteral("M%1").arg(row), QStringLiteral("新"), false, 1.0};
    const ImportResult large = import(sheet(many), GoodsColumns);
    ASSERT_FALSE(large.committed());
    EXPECT_EQ(large.failure->sheetRow, 5003);
    // The count must match the start again, so no earlier part of this import remains.
    EXPECT_EQ(goodsCount(), before);
}

TEST_F(ExcelImportTest, ValuesAColumnCannotTakeAndTemplatesNamingUnknownColumnsKeepNothing)
{
    const qint64 before = goodsCount();
    // A row with acceptable cells. Where it comes before the refused row, the unchanged count
    // shows that it was not kept either.
    const QVariantList good = {QStringLiteral("B1"), QStringLiteral("好"), false, 1.0};
    // The expected row is the sheet row. A fixed value has no title, so it is named by its field.
    // A column missing from the table is reported at row 0 rather than at a data row, and is named
    // by its field even though it has a title.
    const struct {
        const char* name;
        QList<QVariantList> rows;
        QList<TemplateColumn> columns;
        int row;
        const char* column;
        const char* reason;
    } cases[] = {
        {"text in a money column",
         {GoodsTitles, good, {QStringLiteral("B2"), QStringLiteral("坏"), false, QStringLiteral("五元")}},
         GoodsColumns, 3, "售价", "“五元”不是有效的金额"},
        {"a word in a yes/no column",
         {GoodsTitles, {QStringLiteral("B3"), QStringLiteral("坏"), QStringLiteral("是的"), 1.0}},
         GoodsColumns, 2, "停用", "“是的”不是有效的是否值"},
        {"a fixed value that is no number",
         {GoodsTitles, good},
         GoodsColumns + QList<TemplateColumn>{{QStringLiteral("XNum"), QString(), 0, QStringLiteral("很多")}},
         2, "XNum", "“很多”不是有效的整数"},
        {"a column the table lacks",
         {GoodsTitles, good},
         GoodsColumns + QList<TemplateColumn>{{QStringLiteral("Colour"), QStringLiteral("颜色"), 5, {}}},
         0, "Colour", "数据表B_Goods中没有这个字段，请检查导入模版"},
    };
    for (const auto& c : cases) {
        // Each case gets its own sheet file, and the goods count must be back at the start after
        // every case.
        const ImportResult result = import(sheet(c.rows), c.columns);
        ASSERT_FALSE(result.committed()) << c.name;
        EXPECT_EQ(result.failure->sheetRow, c.row) << c.name;
        EXPECT_EQ(result.failure->column, QString::fromUtf8(c.column)) << c.name;
        EXPECT_EQ(result.failure->reason, QString::fromUtf8(c.reason)) << c.name;
        EXPECT_EQ(goodsCount(), before) << c.name;
    }
}

} // namespace
