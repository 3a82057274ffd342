// The quantity on hand as the server computes it from stock documents and bill lines, the alarms
// over the maximum and under the minimum, and the window that shows both.
#include "stock/StockOnHand.h"
#include "stock/StockTestSupport.h"
#include "stock/UFindStoreSum.h"

#include "framework/grids/ExcelExchange.h"

#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Builds stock documents, bill lines and member sales straight in the server tables and reads the
// statements of stock::stockListStatement and stock::stockAlarmStatement back through the client
// connection as "branch|code|on hand" strings. On hand is the sum of document amounts times their
// direction, less the amounts of bill lines marked as stock goods, grouped by the bill's branch;
// member sales in D_YW and goods no longer in B_Goods do not count. SetUp adds a stock kind with
// direction 0, and the window test drives TFrmFindStoreSum through its tree, groupings, alarm
// buttons and Excel export.
class StockOnHand : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Stock kinds by direction; the seed's kinds already give +1 and -1.
        serverSql(QStringLiteral("insert into S_Dit(FieldName,FieldTitle,IOType) values('Stock','盘点调整',0)"));
    }

    void document(const QString& goods, double amount, int direction, const QString& branch = Branch)
    {
        // AG_ID comes from B_Goods, so an unknown code inserts nothing; the direction goes
        // straight into IOType rather than through a kind, and number and kind are the same for
        // every call.
        serverSql(QStringLiteral("insert into D_YWStore(AG_ID,G_ID,YID,BillType,IOType,Amount,EFD,BID) "
                                 "select AG_ID,G_ID,'JH1','x',?,?,?,0 from B_Goods where G_ID=?"),
                  {direction, amount, branch, goods});
    }

    // A bill line of a stock goods on bill number of branch; the bill is open unless settled.
    void billLine(const QString& goods, double amount, const QString& bill = QStringLiteral("XF1"),
                  const QString& branch = Branch, bool stock = true)
    {
        // The bill master is inserted only when its number is new, so several lines can share one
        // bill; the master's EFD is the branch the line counts for.
        serverSql(QStringLiteral("insert into D_XFMaster(BNo,EFD,isFinish) select ?,?,0 where not exists "
                                 "(select 1 from D_XFMaster where BNo=?)"),
                  {bill, branch, bill});
        // The line's own EFD is always '别处', so the branches in the results come from the bill
        // master; isStore -1 marks a stock goods, 0 one without stock control.
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,AG_ID,G_ID,Amount,isStore,EFD) "
                                 "select ?,AG_ID,G_ID,?,?,'别处' from B_Goods where G_ID=?"),
                  {bill, amount, stock ? -1 : 0, goods});
    }

    void memberSale(const QString& goods, double amount)
    {
        // A member sale goes to D_YW with direction -1 and BID 1; the on-hand expected in the
        // cases ignores it.
        serverSql(QStringLiteral("insert into D_YW(AG_ID,G_ID,Amount,IOType,EFD,BID) select AG_ID,G_ID,?,-1,?,1 "
                                 "from B_Goods where G_ID=?"),
                  {amount, Branch, goods});
    }

    // "branch|code|on hand" of every row the statement gives, in code and branch order.
    QStringList through(const QString& statement)
    {
        ClientDataset rows;
        rows.setConnection(&client.dm.SocketCon());
        rows.open(statement);
        QStringList values;
        for (rows.first(); !rows.eof(); rows.next())
            values << rows.field(QStringLiteral("EFD")).asString() + u'|' + rows.field(QStringLiteral("G_ID")).asString()
                          + u'|' + rows.field(QStringLiteral("Amount")).asMoney().toString();
        // Sorting the joined strings orders rows by branch first, then code, whatever order the
        // statement returns.
        values.sort();
        return values;
    }
};

TEST_F(StockOnHand, DocumentsAddByTheirKindsDirectionAndEveryBillLineOfAStockGoodsTakesAway)
{
    const struct {
        const char* intent;
        std::function<void()> arrange;
        QStringList expected;
    } cases[] = {
        {"in 10, out 3, 2 sold on bills",
         [this] {
             // 10 in, 3 out, 2 sold: 10 − 3 − 2 = 5.
             document(QStringLiteral("G001"), 10, 1);
             document(QStringLiteral("G001"), 3, -1);
             billLine(QStringLiteral("G001"), 2);
         },
         {"总店|G001|5"}},
        {"a member sale changes nothing",
         [this] {
             document(QStringLiteral("G001"), 10, 1);
             document(QStringLiteral("G001"), 3, -1);
             billLine(QStringLiteral("G001"), 2);
             memberSale(QStringLiteral("G001"), 4);
         },
         {"总店|G001|5"}},
        {"documents net -2 and bills 2: two equal partial rows both count",
         [this] {
             // Documents 1 − 3 = −2 and bills −2 are equal partial sums; the expected −4 needs
             // both, so the two parts must not be merged as duplicate rows.
             document(QStringLiteral("G001"), 1, 1);
             document(QStringLiteral("G001"), 3, -1);
             billLine(QStringLiteral("G001"), 2);
         },
         {"总店|G001|-4"}},
        {"a kind without a direction changes nothing",
         [this] {
             document(QStringLiteral("G002"), 10, 1);
             document(QStringLiteral("G002"), 7, 0);
         },
         {"总店|G002|10"}},
        {"a return on a bill adds back; bills of any state and of each branch",
         [this] {
             // At the main branch 10 − 3 + 1 = 8, the −1 line being a return; XF2 belongs to 一分店,
             // which shows −1.5 without any document.
             document(QStringLiteral("G002"), 10, 1);
             billLine(QStringLiteral("G002"), 3, QStringLiteral("XF1"));
             billLine(QStringLiteral("G002"), -1, QStringLiteral("XF1"));
             billLine(QStringLiteral("G002"), 1.5, QStringLiteral("XF2"), QStringLiteral("一分店"));
         },
         {"一分店|G002|-1.5", "总店|G002|8"}},
        {"a line whose goods had no stock control when sold does not count",
         [this] {
             document(QStringLiteral("G001"), 6, 1);
             billLine(QStringLiteral("G001"), 2, QStringLiteral("XF1"), Branch, false);
         },
         {"总店|G001|6"}},
        {"goods no longer in the catalogue are not listed",
         [this] {
             document(QStringLiteral("G001"), 6, 1);
             document(QStringLiteral("G002"), 6, 1);
             // Deleting G002 from the catalogue hides its documented stock.
             serverSql(QStringLiteral("delete from B_Goods where G_ID='G002'"));
         },
         {"总店|G001|6"}},
    };
    for (const auto& row : cases) {
        // Each case starts from empty document, bill and sales tables, so cases do not add up.
        for (const char* table : {"D_YWStore", "D_XFDetail", "D_XFMaster", "D_YW"})
            serverSql(QStringLiteral("delete from ") + QLatin1String(table));
        row.arrange();
        EXPECT_EQ(through(stock::stockListStatement({})), row.expected) << row.intent;
    }
}

TEST_F(StockOnHand, AlarmsComeAboveTheMaximumAndBelowTheMinimumNeverAtALimitOfZero)
{
    // The fourth and fifth arguments are the maximum and minimum; per limit one goods stays at it
    // and one goes past it.
    addStockGoods(QStringLiteral("M20"), QStringLiteral("上限二十甲"), 1, 20, 0);
    addStockGoods(QStringLiteral("M21"), QStringLiteral("上限二十乙"), 1, 20, 0);
    addStockGoods(QStringLiteral("N09"), QStringLiteral("下限十甲"), 1, 0, 10);
    addStockGoods(QStringLiteral("N10"), QStringLiteral("下限十乙"), 1, 0, 10);
    document(QStringLiteral("M20"), 20, 1);
    document(QStringLiteral("M21"), 21, 1);
    document(QStringLiteral("N09"), 9, 1);
    document(QStringLiteral("N10"), 10, 1);
    document(QStringLiteral("G001"), 5, -1);   // no minimum: never an alarm, even below zero
    document(QStringLiteral("G002"), 500, 1);  // no maximum
    // Only M21 at 21 is over its maximum of 20 and only N09 at 9 under its minimum of 10; values
    // equal to a limit, and limits of 0, raise none.
    EXPECT_EQ(through(stock::stockAlarmStatement(stock::StockAlarm::OverMaximum)), QStringList{"总店|M21|21"});
    EXPECT_EQ(through(stock::stockAlarmStatement(stock::StockAlarm::UnderMinimum)), QStringList{"总店|N09|9"});
}

TEST_F(StockOnHand, TheWindowListsNothingUntilAskedAndShowsTheOverMaximumAlarmsAtOnce)
{
    addType(schema::TypeKind::GoodsCategory, QStringLiteral("酒水"));
    addStockGoods(QStringLiteral("M01"), QStringLiteral("啤酒"), 3, 20, 0);
    addStockGoods(QStringLiteral("N01"), QStringLiteral("牛肉干"), 12, 0, 10);
    document(QStringLiteral("M01"), 30, 1);
    document(QStringLiteral("N01"), 4, 1);
    document(QStringLiteral("G001"), 8, 1);
    document(QStringLiteral("G001"), 2, 1, QStringLiteral("一分店"));

    TFrmFindStoreSum window(session(), client.dm);
    window.show();
    // Nothing is listed until a node is chosen, yet the over-maximum alarm shows at once: M01 at
    // 30 over its limit, with Num holding the 20.
    EXPECT_EQ(window.TCD().recordCount(), 0);
    EXPECT_EQ(window.findChild<QTabWidget*>(QStringLiteral("PCSearch"))->currentIndex(), 1) << "the filter page";
    EXPECT_TRUE(window.RBMax().isChecked());
    ASSERT_EQ(window.CDDetail().recordCount(), 1);
    EXPECT_EQ(window.CDDetail().field(QStringLiteral("G_ID")).asString(), QStringLiteral("M01"));
    EXPECT_EQ(window.CDDetail().field(QStringLiteral("Num")).asInteger(), 20);

    window.RBMin().setChecked(true);
    ASSERT_EQ(window.CDDetail().recordCount(), 1);
    EXPECT_EQ(window.CDDetail().field(QStringLiteral("G_ID")).asString(), QStringLiteral("N01"));

    // The branch node 一分店 lists its single G001 row with the 2 documented there.
    chooseNode(window, QStringLiteral("一分店"));
    EXPECT_EQ(shown(window, QStringLiteral("G_ID")), QStringList{"G001"});
    EXPECT_EQ(window.TCD().field(QStringLiteral("Amount")).asMoney(), Money::fromWhole(2));
    chooseNode(window, QStringLiteral("全部"));
    EXPECT_EQ(window.TCD().recordCount(), 4) << "every goods of every branch";

    // Switching grouping rebuilds the tree; the category 酒水 lists the same four rows, and the item
    // kind 服务项目 lists none.
    window.chooseGrouping(2);   // categories
    chooseNode(window, QStringLiteral("酒水"));
    EXPECT_EQ(window.TCD().recordCount(), 4);
    window.chooseGrouping(1);   // item kinds, of the field dictionary
    chooseNode(window, QStringLiteral("服务项目"));
    EXPECT_EQ(window.TCD().recordCount(), 0);

    ExcelExchangeRequest seen;
    // The handler captures the request instead of opening the exchange and is cleared right after,
    // so later tests do not get it.
    registerExcelExchange([&](const ExcelExchangeRequest& request) { seen = request; });
    window.exportExcel();
    registerExcelExchange({});
    // No table name and no import: the on-hand window only exports its grid.
    EXPECT_TRUE(seen.tableName.isEmpty());
    EXPECT_FALSE(seen.allowImport);
    EXPECT_EQ(seen.sourceGrid, &window.Grid());
}

} // namespace
