/*
 * Checks the lookup finders, first the query-building functions on their own and then the goods,
 * employee, partner and surname dialogs against a TestServer with demo rows. The fixture writes
 * extra goods, a customer and an employee straight into the server database, and only then
 * connects the client session and opens the grid settings. Expected code lists are compared after
 * codes() sorts them, so the order in which the server returns rows does not matter. Several tests
 * queue scripts on s.ui.runner; each script acts on the next dialog a session helper shows, and
 * runner->shown records those dialogs' names in order.
 */
#include "framework/grids/GridSettings.h"
#include "framework/lookup/FinderQuery.h"
#include "framework/lookup/LookupDialogs.h"
#include "framework/lookup/UFrmFindEmp.h"
#include "framework/lookup/UFrmFindGoods.h"
#include "framework/lookup/UFrmFindVC.h"
#include "framework/lookup/UFrmFindXSName.h"

#include "client/ClientTestSupport.h"
#include "common/server/TestServer.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::lookup;
using namespace kv::test;

// searchCondition ORs one like '%text%' per field. Quotes in the text are doubled, so everything
// after a quote stays inside the string literal instead of ending it. An empty search text gives
// an empty condition.
TEST(FinderQuery, SearchTextBecomesQuotedLikeConditions)
{
    const QStringList goods = {QStringLiteral("G_ID"), QStringLiteral("G_Name"), QStringLiteral("G_PY"), QStringLiteral("G_BarCode")};
    EXPECT_EQ(searchCondition(goods, QStringLiteral("ab")),
              QStringLiteral("G_ID like '%ab%' or G_Name like '%ab%' or G_PY like '%ab%' or G_BarCode like '%ab%'"));
    EXPECT_EQ(searchCondition({QStringLiteral("VCName")}, QStringLiteral("O'Brien'; delete from B_VC --")),
              QStringLiteral("VCName like '%O''Brien''; delete from B_VC --%'"));
    EXPECT_EQ(searchCondition(goods, QString()), QString());
    EXPECT_EQ(groupingCondition(QStringLiteral("TypeName"), QStringLiteral("O'Neil")), QStringLiteral("TypeName='O''Neil'"));
    // withFixedCondition puts the search in parentheses so its ors cannot get past the fixed
    // condition's and; with no search, only the fixed part is left.
    EXPECT_EQ(withFixedCondition(QStringLiteral("isStore=true"), QStringLiteral("a=1 or b=2")),
              QStringLiteral("isStore=true and (a=1 or b=2)"));
    EXPECT_EQ(withFixedCondition(QStringLiteral("isStore=true"), QString()), QStringLiteral("isStore=true"));
    // The kind "all" gives 1=1 whatever kind is passed; any other value excludes the given kind
    // with VCType<>, doubling its quotes as well.
    EXPECT_EQ(partnerKindCondition(QStringLiteral("all"), QStringLiteral("客户")), QStringLiteral("1=1"));
    EXPECT_EQ(partnerKindCondition(QString(), QStringLiteral("客'户")), QStringLiteral("VCType<>'客''户'"));
    // Both parts are put in parentheses only when there is a search; without one, the kind
    // condition follows where bare.
    EXPECT_EQ(partnerFinderQuery(QStringLiteral("select * from B_VC"), QStringLiteral("1=1"), QStringLiteral("a=1 or b=2")),
              QStringLiteral("select * from B_VC where (1=1) and (a=1 or b=2)"));
    EXPECT_EQ(partnerFinderQuery(QStringLiteral("select * from B_VC"), QStringLiteral("1=1"), QString()),
              QStringLiteral("select * from B_VC where 1=1"));
}

namespace {

// The demonstration's goods, and its stock items among them: drinks (kind 酒水饮料) and others.
constexpr int DemoGoods = 31;
// These are the demo goods with isStore set, split by GType. Together with the inserted AB9 and
// T01 (isStore -1) they are exactly what the stock-only finder lists.
const QStringList DemoStockDrinks = {"G001", "G002", "G003", "G004", "G005", "G006", "G007", "G008"};
const QStringList DemoStockGoods = {"G013", "G014", "G015", "G016", "G020", "G021"};

// Without demoRows the server would hold none of the DemoGoods rows that the counts below rely on.
TestServerOptions withDemoRows()
{
    TestServerOptions options;
    options.demoRows = true;
    return options;
}

class FinderTest : public ::testing::Test {
protected:
    // The four goods are chosen so that "ab" hits AB9 by code, T02 by name and T03 by barcode,
    // while T01's name holds a quote. Only T01 and AB9 are stock items. VC002 adds a customer with
    // a contact name, and E009 adds an employee with isJS 0.
    void SetUp() override
    {
        store(u"insert into B_Goods(G_ID,G_Name,GType,TypeName,G_PY,G_BarCode,isStore) "
              u"values('T01','O''Brien 啤酒','酒水饮料','酒水','OBPJ',null,-1)");
        store(u"insert into B_Goods(G_ID,G_Name,GType,TypeName,G_PY,G_BarCode,isStore) "
              u"values('T02','abc 套餐','商品','套餐','ABCTC',null,0)");
        store(u"insert into B_Goods(G_ID,G_Name,GType,TypeName,G_PY,G_BarCode,isStore) "
              u"values('AB9','毛巾','商品','日用','MJ',null,-1)");
        store(u"insert into B_Goods(G_ID,G_Name,GType,TypeName,G_PY,G_BarCode,isStore) "
              u"values('T03','纸巾','商品','日用','ZJ','690ab',0)");
        store(u"insert into B_VC(VCID,VCName,VCType,TypeName,Man) values('VC002','老客户','客户','散客','王女士')");
        store(u"insert into B_Emp(EID,EName,EType,isJS) values('E009','收银员小陈','收银',0)");
        s.dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        s.dm.openGridSettings();
    }

    // Each statement opens its own database on the server and bypasses the client session
    // entirely.
    void store(const char16_t* sql)
    {
        db::Database database = server.openDatabase();
        database.exec(QString::fromUtf16(sql));
    }

    // Takes the column from every row the finder currently holds and sorts the result, so tests
    // compare sets of codes rather than query order.
    static QStringList codes(TFrmFindBase& finder, const char* column)
    {
        QStringList result;
        for (int row = 0; row < finder.rows().recordCount(); ++row)
            result.append(finder.rows().row(row).field(QString::fromLatin1(column)).asString());
        result.sort();
        return result;
    }

    // Returns null when no item matches exactly, so callers can ASSERT_NE before clicking.
    static QTreeWidgetItem* node(TFrmFindBase& finder, const QString& text)
    {
        const QList<QTreeWidgetItem*> found = finder.tree()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Declared before s, so the server is built before the session connects to it and destroyed
    // after it.
    TestServer server{withDemoRows()};
    ClientSession s;
};

} // namespace

TEST_F(FinderTest, GoodsSearchAsYouTypeMatchesCodeNameInitialsAndBarcode)
{
    TFrmFindGoods finder(s.session, s.dm);
    finder.show();
    // The 35 rows are the 31 demo goods plus the 4 inserted in SetUp.
    EXPECT_EQ(finder.rows().recordCount(), DemoGoods + 4);
    QTest::keyClicks(finder.searchBox(), QStringLiteral("ab"));
    EXPECT_EQ(codes(finder, "G_ID"), QStringList({QStringLiteral("AB9"), QStringLiteral("T02"), QStringLiteral("T03")}));
    finder.searchBox()->clear();
    EXPECT_EQ(finder.rows().recordCount(), DemoGoods + 4);

    // A quote in the search text is searched for, not run.
    QTest::keyClicks(finder.searchBox(), QStringLiteral("O'Brien"));
    EXPECT_EQ(codes(finder, "G_ID"), QStringList({QStringLiteral("T01")}));
    QTest::keyClick(finder.searchBox(), Qt::Key_Down);
    // Focus is checked only when the finder is the active window, because an inactive window is
    // given no focus.
    EXPECT_TRUE(finder.grid()->hasFocus() || !finder.isActiveWindow());
    QTest::keyClick(finder.grid(), Qt::Key_Return);
    EXPECT_TRUE(finder.Chosen);
    EXPECT_EQ(finder.ChosenCode, QStringLiteral("T01"));
}

TEST_F(FinderTest, SearchOnDemandWaitsForSpaceAndRemembersTheChoice)
{
    // The setting is written before the finder is built so that the finder starts in
    // search-on-demand mode. Typing then leaves all 35 rows until Space runs the search, which
    // gives 3 rows, and the space is not left in the box.
    s.session.WriteClientSetting(QStringLiteral("KVFindGoodsPlace"), QStringLiteral("true"));
    TFrmFindGoods finder(s.session, s.dm);
    finder.show();
    ASSERT_TRUE(finder.searchOnDemand()->isChecked());
    QTest::keyClicks(finder.searchBox(), QStringLiteral("ab"));
    EXPECT_EQ(finder.rows().recordCount(), DemoGoods + 4);
    QTest::keyClick(finder.searchBox(), Qt::Key_Space);
    EXPECT_EQ(finder.rows().recordCount(), 3);
    EXPECT_EQ(finder.searchBox()->text(), QStringLiteral("ab"));

    // Each click toggles the mode and writes the new state back to KVFindGoodsPlace at once.
    finder.searchOnDemand()->click();
    EXPECT_EQ(s.session.ReadClientSetting(QStringLiteral("KVFindGoodsPlace")), QStringLiteral("false"));
    finder.searchOnDemand()->click();
    EXPECT_EQ(s.session.ReadClientSetting(QStringLiteral("KVFindGoodsPlace")), QStringLiteral("true"));
}

TEST_F(FinderTest, StockItemsOnlyHoldsWithinTreeNodesAndSearches)
{
    TFrmFindGoods finder(s.session, s.dm);
    // RGStore is checked before show, so the first load is already stock-only: AB9, T01 and the 14
    // demo stock codes.
    finder.RGStore->setChecked(true);
    finder.show();
    EXPECT_EQ(codes(finder, "G_ID"), QStringList({"AB9"}) + DemoStockDrinks + DemoStockGoods + QStringList{"T01"});
    QTreeWidgetItem* drinks = node(finder, QStringLiteral("酒水饮料"));
    ASSERT_NE(drinks, nullptr);
    finder.treeNodeClicked(drinks);
    // The node's Gtype condition is ANDed onto the fixed isStore=true, as the last query shows.
    EXPECT_EQ(finder.lastQuery(), QStringLiteral("select * from B_Goods where isStore=true and (Gtype='酒水饮料')"));
    EXPECT_EQ(codes(finder, "G_ID"), DemoStockDrinks + QStringList{"T01"});
    // The search replaces the node's condition but keeps the stock limit: AB9 is not a drink, yet
    // it is found, while T02 and T03 are dropped because they are not stock items.
    QTest::keyClicks(finder.searchBox(), QStringLiteral("ab"));
    EXPECT_EQ(codes(finder, "G_ID"), QStringList({QStringLiteral("AB9")}));

    // The category grouping lists the goods categories of the type dictionary.
    finder.chooseGrouping(1);
    QTreeWidgetItem* root = finder.tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("全部"));
    finder.treeNodeClicked(root);
    EXPECT_TRUE(finder.searchBox()->text().isEmpty());
    EXPECT_EQ(finder.rows().recordCount(), DemoStockDrinks.size() + DemoStockGoods.size() + 2);
}

TEST_F(FinderTest, ChoosingNeedsARowAndClosingHandsBackNothing)
{
    TFrmFindGoods finder(s.session, s.dm);
    finder.show();
    // setText searches just as typing does; this text matches no goods, so choose() has no row,
    // leaves Chosen false and keeps the dialog open.
    finder.searchBox()->setText(QStringLiteral("没有这种商品"));
    EXPECT_EQ(finder.rows().recordCount(), 0);
    finder.choose();
    EXPECT_FALSE(finder.Chosen);
    EXPECT_TRUE(finder.isVisible());

    // Once the lookup dialogs are registered, FindGoods shows the goods finder; the script rejects
    // it, so the result is an empty string.
    registerLookupDialogs(s.session, s.dm);
    s.ui.runner->scripts.append([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(s.session.FindGoods(QString(), false), QString());
    // The script checks that FindPartner's arguments reached PartnerKind and KindFilter, then
    // takes the current row, which is expected to be VC001.
    s.ui.runner->scripts.append([](QDialog& dialog) {
        auto& partners = static_cast<TFrmFindVC&>(dialog);
        EXPECT_TRUE(partners.PartnerKind);
        EXPECT_EQ(partners.KindFilter, QStringLiteral("all"));
        partners.choose();
    });
    EXPECT_EQ(s.session.FindPartner(true, QStringLiteral("all")), QStringLiteral("VC001"));
    EXPECT_EQ(s.ui.runner->shown, QStringList({QStringLiteral("FrmFindGoods"), QStringLiteral("FrmFindVC")}));
    s.ui.runner->scripts.append([](QDialog& dialog) {
        auto& goods = static_cast<TFrmFindGoods&>(dialog);
        EXPECT_TRUE(goods.RGStore->isChecked());
        goods.searchBox()->setText(QStringLiteral("毛巾"));
        goods.choose();
    });
    // Passing true opens the finder stock-only; searching the towel's name leaves AB9, the only
    // match.
    EXPECT_EQ(showGoodsFinder(s.session, s.dm, true), QStringLiteral("AB9"));
}

TEST_F(FinderTest, GridFollowsTheWorkstationsSettingsSortsByTitlesAndKeepsWidths)
{
    // Opening the finder once and rejecting it writes its default columns to dit_Grid under this
    // key: 8 of them, with G_ID first.
    const QString key = QStringLiteral("FrmFindGoods");
    {
        TFrmFindGoods first(s.session, s.dm);
        first.show();
        first.reject();
    }
    const QList<GridColumnSetting> written = readGridSettings(s.dm.DBDitCon(), key);
    ASSERT_EQ(written.size(), 8);
    EXPECT_EQ(written.first().fileName, QStringLiteral("G_ID"));

    // The settings are edited directly in dit_Grid, and a finder opened afterwards must hide G_PY
    // and show the user title on G_Name.
    s.dm.DBDitCon().exec(QStringLiteral("update dit_Grid set isShow1=0 where TableName='FrmFindGoods' and FileName='G_PY'"));
    s.dm.DBDitCon().exec(QStringLiteral("update dit_Grid set UserTitle='商品名称' where TableName='FrmFindGoods' and FileName='G_Name'"));
    TFrmFindGoods finder(s.session, s.dm);
    finder.show();
    DataGrid& grid = *finder.dataGrid();
    EXPECT_FALSE(grid.column(grid.columnOfField(QStringLiteral("G_PY"))).visible);
    EXPECT_EQ(grid.column(grid.columnOfField(QStringLiteral("G_Name"))).title, QStringLiteral("商品名称"));

    // Title clicks sort ascending, then descending; a search reloads unsorted.
    const QStringList all = codes(finder, "G_ID");
    const int code = grid.columnOfField(QStringLiteral("G_ID"));
    // Emitting sectionClicked stands in for a header click. The first click sorts ascending, so
    // row 0 holds the smallest code in the sorted list; the second sorts descending and puts the
    // largest code first.
    emit finder.grid()->horizontalHeader()->sectionClicked(code);
    EXPECT_EQ(finder.rows().row(0).field(QStringLiteral("G_ID")).asString(), all.first());
    emit finder.grid()->horizontalHeader()->sectionClicked(code);
    EXPECT_EQ(finder.rows().row(0).field(QStringLiteral("G_ID")).asString(), all.last());
    // A new search reloads the rows and resets the sort column to -1.
    finder.searchBox()->setText(QStringLiteral("T0"));
    EXPECT_EQ(grid.sortColumn(), -1);

    // The resized width is written back when the finder is rejected, and G_Name's saved setting
    // must then read 173.
    finder.grid()->horizontalHeader()->resizeSection(grid.columnOfField(QStringLiteral("G_Name")), 173);
    finder.reject();
    for (const GridColumnSetting& setting : readGridSettings(s.dm.DBDitCon(), key)) {
        if (setting.fileName == QLatin1String("G_Name")) {
            EXPECT_EQ(setting.width, 173);
        }
    }
}

TEST_F(FinderTest, EmployeeFinderStartsWithTechniciansOnly)
{
    TFrmFindEmp finder(s.session, s.dm);
    finder.show();
    // RBJS starts checked, which limits the list to J001 and J002. Clicking it lifts the limit to
    // all ten employees, E009 included. The search text then matches a field beyond code and name,
    // leaving M001 alone.
    EXPECT_TRUE(finder.RBJS->isChecked());
    EXPECT_EQ(codes(finder, "EID"), QStringList({QStringLiteral("J001"), QStringLiteral("J002")}));
    finder.RBJS->click();
    EXPECT_EQ(codes(finder, "EID"), (QStringList{"E001", "E002", "E003", "E009", "E101", "E102", "J001", "J002", "M001", "M002"}));
    QTest::keyClicks(finder.searchBox(), QStringLiteral("13800000009"));
    EXPECT_EQ(codes(finder, "EID"), QStringList({QStringLiteral("M001")}));
}

TEST_F(FinderTest, PartnerFinderLeavesOutOneKindUnlessAllAreAsked)
{
    TFrmFindVC suppliers(s.session, s.dm);
    suppliers.PartnerKind = true;
    suppliers.show();
    // PartnerKind true leaves out customers (KH001, VC002), and false leaves out the VC0/VC1
    // partners. KindFilter "all" lists all six, and the search matches VC002 by its contact name.
    EXPECT_EQ(codes(suppliers, "VCID"), (QStringList{"VC001", "VC101", "VC102", "VC103"}));

    TFrmFindVC customers(s.session, s.dm);
    customers.PartnerKind = false;
    customers.show();
    EXPECT_EQ(codes(customers, "VCID"), (QStringList{"KH001", "VC002"}));

    TFrmFindVC all(s.session, s.dm);
    all.KindFilter = QStringLiteral("all");
    all.show();
    EXPECT_EQ(codes(all, "VCID"), (QStringList{"KH001", "VC001", "VC002", "VC101", "VC102", "VC103"}));
    all.searchBox()->setText(QStringLiteral("王女"));
    EXPECT_EQ(codes(all, "VCID"), QStringList({QStringLiteral("VC002")}));
    // Esc clears the search box instead of closing.
    QTest::keyClick(all.searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(all.searchBox()->text().isEmpty());
    EXPECT_TRUE(all.isVisible());
    // After Esc clears the search, the list is reloaded with all six partners.
    EXPECT_EQ(all.rows().recordCount(), 6);
}

TEST_F(FinderTest, SurnamePickerFiltersByWholeInitialsAndAddsTheTitle)
{
    // B_XSName is replaced with four surnames. The grid orders them by uTime, highest first, so 张
    // (4.0) is at cell (0,0) and 欧阳 (1.0) at (0,3).
    s.dm.DBDitCon().exec(QStringLiteral("delete from B_XSName"));
    s.dm.DBDitCon().exec(QStringLiteral(
        "insert into B_XSName(X,PY,uTime) values('王','w',2.0),('吴','w',3.0),('欧阳','oy',1.0),('张','z',4.0)"));
    TFrmFindXSName picker(s.dm);
    picker.show();
    EXPECT_EQ(picker.surnames()->item(0, 0)->text(), QStringLiteral("张"));
    EXPECT_EQ(picker.surnames()->item(0, 3)->text(), QStringLiteral("欧阳"));
    // The grid keeps its fixed size whatever the number of surnames.
    EXPECT_EQ(picker.surnames()->rowCount(), TFrmFindXSName::Rows);
    EXPECT_EQ(picker.surnames()->columnCount(), TFrmFindXSName::Columns);
    // Typing w keeps only the surnames whose PY is exactly w, in uTime order (吴 3.0, then 王 2.0).
    // 欧阳's "oy" is left out, and cell (0,2) stays empty.
    QTest::keyClicks(picker.initialsBox(), QStringLiteral("w"));
    EXPECT_EQ(picker.surnames()->item(0, 0)->text(), QStringLiteral("吴"));
    EXPECT_EQ(picker.surnames()->item(0, 1)->text(), QStringLiteral("王"));
    EXPECT_EQ(picker.surnames()->item(0, 2), nullptr);
    picker.surnames()->setCurrentCell(0, 1);
    // The title is appended to the chosen surname.
    picker.chooseWithTitle(QStringLiteral("女士"));
    EXPECT_EQ(picker.ChosenText, QStringLiteral("王女士"));

    // Typing oy leaves 欧阳 alone, and Return chooses it; showSurnamePicker is expected to return it
    // with the title 先生 added.
    s.ui.runner->scripts.append([](QDialog& dialog) {
        auto& names = static_cast<TFrmFindXSName&>(dialog);
        QTest::keyClicks(names.initialsBox(), QStringLiteral("oy"));
        QTest::keyClick(names.surnames(), Qt::Key_Return);
    });
    EXPECT_EQ(showSurnamePicker(s.session, s.dm), QStringLiteral("欧阳先生"));
}
