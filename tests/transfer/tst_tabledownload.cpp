// The table-driven download of base data: downupTable's rows against the head office and the
// branch's tables.
#include "StepTestSupport.h"

#include "transfer/core/HeadOfficeLink.h"
#include "transfer/core/TableDownload.h"
#include "transfer/core/TransferTexts.h"

#include "db/Database.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <QRegularExpression>

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;

namespace {

// Defaults describe a goods table downloaded by G_ID. Each field pairs a column with its DataType
// code: 1 for text, 2 for true or false, 3 for currency. isTime with timeField switches on the
// changed-since window, and updown 1 marks the table for downloadNewRows.
struct Definition {
    int order = 1;
    int updown = 0;
    QString serverSql = QStringLiteral("select * from B_Goods");
    QString clientSql = QStringLiteral("select * from B_Goods");
    QString keyField = QStringLiteral("G_ID");
    QString title = QStringLiteral("货品");
    int isTime = 0;
    QString timeField;
    QString identity;
    QString trigger;
    QList<std::pair<QString, int>> fields = {{QStringLiteral("G_ID"), 1}, {QStringLiteral("G_Name"), 1},
                                             {QStringLiteral("G_Price"), 3}};
};

class TableDownloadTest : public StepsTest {
protected:
    // Writes one downupTable row and then its fields. The fields are linked by the id
    // lastInsertRowId returns, so that id has to be read before any other insert on the branch.
    void define(const Definition& definition)
    {
        branchExecute(QStringLiteral("INSERT INTO sysinit.downupTable (iorder, updown, serverSQL, ClientSQL, keyField, "
                                     "showTitle, isTime, TimeField, IDENTITY_INSERT, TRIGGER_Table) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {definition.order, definition.updown, definition.serverSql, definition.clientSql, definition.keyField,
                       definition.title, definition.isTime, definition.timeField, definition.identity, definition.trigger});
        const qint64 id = branch().lastInsertRowId();
        for (const auto& [field, type] : definition.fields)
            branchExecute(QStringLiteral("INSERT INTO sysinit.downupTableField (downupTableAut_ID, Field, DataType) "
                                         "VALUES (?, ?, ?)"),
                          {id, field, type});
    }

    // The price goes through Money::parse. The default change stamp is a fixed morning time.
    void headOfficeGoods(const QString& code, const QString& name, const QString& price,
                         const QVariant& changed = QDateTime(QDate(2024, 5, 1), QTime(8, 0)))
    {
        headOfficeExecute(QStringLiteral("INSERT INTO b_goods (g_id, g_name, g_price, updatedate) VALUES ($1, $2, $3, $4)"),
                          {code, name, QVariant::fromValue(*Money::parse(price)), changed});
    }

    void branchGoods(const QString& code, const QString& name)
    {
        branchExecute(QStringLiteral("INSERT INTO B_Goods (G_ID, G_Name) VALUES (?, ?)"), {code, name});
    }

    QString branchName(const QString& code)
    {
        // COLLATE NOCASE finds the row whatever letter case the download left on the key.
        return branchValue(QStringLiteral("SELECT G_Name FROM B_Goods WHERE G_ID = ? COLLATE NOCASE"), {code}).toString();
    }

    QVariant lastRun(const QString& column)
    {
        return branchValue(QStringLiteral("SELECT %1 FROM sysinit.sysinf").arg(column));
    }
};

TEST_F(TableDownloadTest, InsertsAndUpdatesRowsFoundByTheirKeyInAnyLetterCase)
{
    Definition goods;
    goods.trigger = QStringLiteral("B_Goods");
    define(goods);
    branchGoods(QStringLiteral("ABC"), QStringLiteral("旧名"));
    // 'abc' meets the branch's 'ABC', so it is updated rather than added, which gives two rows.
    headOfficeGoods(QStringLiteral("abc"), QStringLiteral("新名"), QStringLiteral("3.5"));
    headOfficeGoods(QStringLiteral("G2"), QStringLiteral("可乐"), QStringLiteral("4"));

    run(downloadTables);

    EXPECT_EQ(branchCount(QStringLiteral("B_Goods")), 2);
    EXPECT_EQ(branchName(QStringLiteral("abc")), QStringLiteral("新名"));
    EXPECT_EQ(branchValue(QStringLiteral("SELECT G_Price FROM B_Goods WHERE G_ID = 'G2'")).toDouble(), 4.0);
    // The last-run time is stored as Jet days and is expected to equal the fixture's clock.
    EXPECT_EQ(fromJetDays(lastRun(QStringLiteral("downDataDate")).toDouble()), clock);
    EXPECT_TRUE(logged(QStringLiteral("正在下载....货品 资料")));
    EXPECT_TRUE(logged(QStringLiteral("在下载....货品abc 数据")));
    EXPECT_TRUE(logged(QStringLiteral("在下载....货品G2 数据")));
    // The trigger table named in the definition is reported as keeping its triggers on.
    EXPECT_TRUE(logged(texts::TriggersStayOn.arg(QStringLiteral("B_Goods"))));
    EXPECT_EQ(report_.lines.last(), texts::TablesDone);
    // One table gives one progress display.
    EXPECT_EQ(report_.progressShown, 1);
    EXPECT_GE(pauseChecks, 4);   // at the start, before the table and before each row
}

TEST_F(TableDownloadTest, CopiesEachFieldAsItsDataTypeSays)
{
    Definition bills;
    bills.serverSql = QStringLiteral("select * from L_SaleOut");
    bills.clientSql = QStringLiteral("select * from L_SaleOut");
    bills.keyField = QStringLiteral("O_ID");
    // The DataType code 7 is none of the known ones, so Way is expected to stay NULL.
    bills.fields = {{QStringLiteral("O_ID"), 1},  {QStringLiteral("Remark"), 1}, {QStringLiteral("O_Date"), 1},
                    {QStringLiteral("D_Num"), 1}, {QStringLiteral("Total"), 3},  {QStringLiteral("isPrint"), 2},
                    {QStringLiteral("Way"), 7}};
    define(bills);
    const QDateTime billed(QDate(2024, 5, 1), QTime(10, 30));
    headOfficeExecute(QStringLiteral("INSERT INTO l_saleout (o_id, remark, o_date, d_num, total, isprint, way) VALUES "
                                     "('B1', '备注', $1, 2, 12.5, 1, '付讫'), ('B2', NULL, NULL, NULL, NULL, 0, '欠款')"),
                      {billed});

    run(downloadTables);

    struct Case {
        const char* bill;
        const char* column;
        QVariant expected;
    };
    const Case cases[] = {
        {"B1", "Remark", QStringLiteral("备注")},   // 1: text
        {"B1", "O_Date", toJetDays(billed)},       // 1: a date through its text
        {"B1", "D_Num", 2.0},                      // 1: a number through its text
        {"B1", "Total", 12.5},                     // 3: currency
        {"B1", "isPrint", -1},                     // 2: true as the branch stores it
        {"B1", "Way", QVariant()},                 // an unknown type is not copied
        {"B2", "Remark", QVariant()},              // NULL as text stays NULL
        {"B2", "Total", 0.0},                      // NULL as currency is 0
        {"B2", "isPrint", 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.bill) + "." + row.column);
        const QVariant value =
            branchValue(QStringLiteral("SELECT %1 FROM L_SaleOut WHERE O_ID = ?").arg(QLatin1String(row.column)),
                        {QString::fromLatin1(row.bill)});
        // An invalid expected value means the column must be NULL.
        if (!row.expected.isValid())
            EXPECT_FALSE(value.isValid());
        else
            EXPECT_EQ(value.toDouble(), row.expected.toDouble()) << value.toString().toStdString();
        if (row.expected.metaType().id() == QMetaType::QString) {
            EXPECT_EQ(value.toString(), row.expected.toString());
        }
    }
}

TEST_F(TableDownloadTest, TheWindowTakesRowsChangedSinceTheLastRunAndRowsNeverStamped)
{
    const QDateTime lastRun(QDate(2024, 5, 1), QTime(12, 0));
    // With the last run at 12:00, OLD is stamped one second beyond the tolerance before it and is
    // left out. BEHIND, stamped four minutes before, is taken, as are NEW at 12:00 and NULL, which
    // has no stamp. X is excluded by the WHERE.
    branchExecute(QStringLiteral("UPDATE sysinit.sysinf SET downDataDate = ?"), {lastRun});
    // The window starts the clocks' tolerance before the last run: a price the head office
    // changed just after it, by a clock four minutes behind this branch's, still arrives.
    headOfficeGoods(QStringLiteral("OLD"), QStringLiteral("旧"), QStringLiteral("1"),
                    lastRun.addMSecs(-ClockToleranceMs - 1000));
    headOfficeGoods(QStringLiteral("BEHIND"), QStringLiteral("慢钟"), QStringLiteral("1"), lastRun.addSecs(-240));
    headOfficeGoods(QStringLiteral("NEW"), QStringLiteral("新"), QStringLiteral("1"), lastRun);
    headOfficeGoods(QStringLiteral("NULL"), QStringLiteral("无时间"), QStringLiteral("1"), QVariant());
    headOfficeGoods(QStringLiteral("X"), QStringLiteral("排除"), QStringLiteral("1"), lastRun.addDays(1));
    // A WHERE of its own, in any letter case, is joined by the window.
    const QString serverTexts[] = {QStringLiteral("select * from B_Goods where G_ID <> 'X'"),
                             QStringLiteral("select * from B_Goods WHERE G_ID <> 'X'")};
    for (const QString& serverSql : serverTexts) {
        SCOPED_TRACE(serverSql.toStdString());
        branchExecute(QStringLiteral("DELETE FROM B_Goods"));
        branchExecute(QStringLiteral("DELETE FROM sysinit.downupTable"));
        // Reset every pass, because the previous pass's run moved the last-run time.
        branchExecute(QStringLiteral("UPDATE sysinit.sysinf SET downDataDate = ?"), {lastRun});
        Definition goods;
        goods.serverSql = serverSql;
        goods.isTime = 1;
        goods.timeField = QStringLiteral("updateDate");
        define(goods);
        run(downloadTables);
        EXPECT_EQ(branchCount(QStringLiteral("B_Goods")), 3);
        // Each pass takes exactly BEHIND, NEW and NULL.
        EXPECT_EQ(branchCount(QStringLiteral("B_Goods"), QStringLiteral("G_ID IN ('NEW', 'NULL', 'BEHIND')")), 3);
    }
}

// windowedServerSql appends the window as a new where clause, or joins an existing WHERE with "and
// (...)" and keeps the keyword as written. The last case shows that "where" inside another word is
// not taken for the keyword.
TEST_F(TableDownloadTest, TheWindowClauseJoinsAWhereWrittenInAnyLetterCase)
{
    const struct {
        const char* serverSql;
        const char* expected;
    } cases[] = {
        {"select * from B_Goods", "select * from B_Goods where updateDate>=$1 or updateDate is null"},
        {"select * from B_Goods where a=1", "select * from B_Goods where a=1 and (updateDate>=$1 or updateDate is null)"},
        {"select * from B_Goods WHERE a=1", "select * from B_Goods WHERE a=1 and (updateDate>=$1 or updateDate is null)"},
        {"select elsewhere from nowhere_t", "select elsewhere from nowhere_t where updateDate>=$1 or updateDate is null"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(windowedServerSql(QString::fromLatin1(row.serverSql), QStringLiteral("updateDate")),
                  QString::fromLatin1(row.expected));
    // A time field that is not a plain name is refused rather than pasted into the SQL.
    EXPECT_THROW(windowedServerSql(QStringLiteral("select 1"), QStringLiteral("a; drop table x")), std::invalid_argument);
}

// Barcodes are matched by G_BarCode in any case. 'ab12' updates the branch's 'AB12' and keeps its
// spelling. The two head-office rows for '690001' leave one branch row, which ends with G3, the
// later one by Aut_ID. The quoted code is copied intact.
TEST_F(TableDownloadTest, BarCodesKeepTheirKeyAndAKeyMetTwiceIsInsertedOnce)
{
    Definition codes;
    codes.serverSql = QStringLiteral("select * from B_GoodsCodeBar order by Aut_ID");
    codes.clientSql = QStringLiteral("select * from B_GoodsCodeBar");
    codes.keyField = QStringLiteral("G_BarCode");
    codes.identity = QStringLiteral("B_GoodsCodeBar");
    codes.fields = {{QStringLiteral("G_ID"), 1}, {QStringLiteral("G_BarCode"), 1}};
    define(codes);
    branchExecute(QStringLiteral("INSERT INTO B_GoodsCodeBar (G_ID, G_BarCode) VALUES ('G9', 'AB12')"));
    headOfficeExecute(QStringLiteral("INSERT INTO b_goodscodebar (g_id, g_barcode) VALUES "
                                     "('G1', 'ab12'), ('G2', '690001'), ('G3', '690001'), ('G4', 'it''s')"));

    run(downloadTables);

    EXPECT_EQ(branchCount(QStringLiteral("B_GoodsCodeBar")), 3);
    // Found: the goods taken over, the key as the branch wrote it.
    EXPECT_EQ(branchValue(QStringLiteral("SELECT G_ID || '/' || G_BarCode FROM B_GoodsCodeBar WHERE G_BarCode = 'AB12'")),
              QStringLiteral("G1/AB12"));
    EXPECT_EQ(branchValue(QStringLiteral("SELECT G_ID FROM B_GoodsCodeBar WHERE G_BarCode = '690001'")), QStringLiteral("G3"));
    EXPECT_EQ(branchCount(QStringLiteral("B_GoodsCodeBar"), QStringLiteral("G_BarCode = 'it''s'")), 1);
}

TEST_F(TableDownloadTest, NewRowsOnlyAddsWhatTheBranchLacks)
{
    Definition goods;
    // updown 1 marks the table for downloadNewRows, which this test runs.
    goods.updown = 1;
    define(goods);
    branchGoods(QStringLiteral("G1"), QStringLiteral("分店的名字"));
    headOfficeGoods(QStringLiteral("g1"), QStringLiteral("总部的名字"), QStringLiteral("2"));
    headOfficeGoods(QStringLiteral("G2"), QStringLiteral("新货"), QStringLiteral("2"));

    run(downloadNewRows);

    EXPECT_EQ(branchCount(QStringLiteral("B_Goods")), 2);
    // g1 meets the branch's G1 in any case and leaves the branch's name untouched.
    EXPECT_EQ(branchName(QStringLiteral("G1")), QStringLiteral("分店的名字"));
    EXPECT_EQ(branchName(QStringLiteral("G2")), QStringLiteral("新货"));
    // Only G2, the one row added, is logged as downloaded.
    EXPECT_EQ(report_.lines.filter(QRegularExpression(QStringLiteral("^在下载"))).size(), 1);
    EXPECT_EQ(report_.lines.last(), texts::NewRowsDone);
    // This step stamps onedownDataDate and leaves downDataDate and the progress display alone.
    EXPECT_TRUE(lastRun(QStringLiteral("onedownDataDate")).isValid());
    EXPECT_FALSE(lastRun(QStringLiteral("downDataDate")).isValid());
    EXPECT_EQ(report_.progressShown, 0);
}

// L_FD comes first in order, then goods. BAD is refused after G1 was written, and G1 is rolled
// back with it while the L_FD row stays. The last-run time is not stamped, so a second run takes
// the same rows, updating L_FD's row rather than doubling it.
TEST_F(TableDownloadTest, AnErrorKeepsNothingOfItsTableAndLeavesTheLastRunTime)
{
    Definition branches;
    branches.serverSql = QStringLiteral("select L_ID, L_Name from L_FD");
    branches.clientSql = QStringLiteral("select * from L_FD");
    branches.keyField = QStringLiteral("L_ID");
    branches.fields = {{QStringLiteral("L_ID"), 1}, {QStringLiteral("L_Name"), 1}};
    define(branches);
    Definition goods;
    goods.order = 2;
    define(goods);
    headOfficeGoods(QStringLiteral("G1"), QStringLiteral("一"), QStringLiteral("1"));
    headOfficeGoods(QStringLiteral("BAD"), QStringLiteral("坏"), QStringLiteral("1"));
    headOfficeGoods(QStringLiteral("G3"), QStringLiteral("三"), QStringLiteral("1"));
    branchExecute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON B_Goods WHEN NEW.G_ID = 'BAD' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    EXPECT_THROW(run(downloadTables), db::DbError);

    EXPECT_EQ(branchCount(QStringLiteral("L_FD")), 1);      // the table before stays
    EXPECT_EQ(branchCount(QStringLiteral("B_Goods")), 0);   // nothing of the failing one
    EXPECT_FALSE(lastRun(QStringLiteral("downDataDate")).isValid());

    // Once the cause is gone the next run takes the same rows, none twice.
    branchExecute(QStringLiteral("DROP TRIGGER refuse"));
    run(downloadTables);
    EXPECT_EQ(branchCount(QStringLiteral("B_Goods")), 3);
    EXPECT_EQ(branchCount(QStringLiteral("L_FD")), 1);
}

TEST_F(TableDownloadTest, AFieldMissingOnEitherSideStopsTheTable)
{
    // NoSuchColumn is missing on both sides. G_Name exists at the branch but is not selected by
    // the head-office query. Either way the step is expected to stop with StepError and write no
    // goods.
    for (const QString& field : {QStringLiteral("NoSuchColumn"), QStringLiteral("G_Name")}) {
        branchExecute(QStringLiteral("DELETE FROM sysinit.downupTable"));
        Definition goods;
        goods.serverSql = field == QStringLiteral("G_Name") ? QStringLiteral("select G_ID from B_Goods") : goods.serverSql;
        goods.fields = {{QStringLiteral("G_ID"), 1}, {field, 1}};
        define(goods);
        // The code is built from the field so that each pass inserts a distinct head-office row.
        headOfficeGoods(QStringLiteral("G") + field, QStringLiteral("名"), QStringLiteral("1"));
        EXPECT_THROW(run(downloadTables), StepError) << field.toStdString();
        EXPECT_EQ(branchCount(QStringLiteral("B_Goods")), 0);
    }
}

} // namespace
