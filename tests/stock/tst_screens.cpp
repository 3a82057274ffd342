// The stock windows over the demo data as KVDesk opens them, their Excel keys and every caption
// they show. With KV_SCREENSHOT_DIR set, the pictures are written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/stock/tst_stock --gtest_filter='StockScreens.*'
#include "client/DemoDesk.h"
#include "framework/grids/DateEdit.h"
#include "framework/lookup/LookupComboBox.h"
#include "stock/StockWindows.h"
#include "stock/UBaseStock.h"
#include "stock/UFindStoreSum.h"

#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Drives the stock windows registered by registerStockWindows over the demo desk: the stock-in
// list and its editor, the quantity-on-hand window with its alarms, the Excel keys each list
// command hands over, and the captions these windows show. Tests open windows by command number
// through open<T> and read their datasets and widgets. savePicture takes a picture of the desk
// window, with the given dialog when there is one, expects it not to be blank and passes it to
// save.
class StockScreens : public DemoDeskTest {
protected:
    StockScreens() : DemoDeskTest(registerStockWindows) {}

    void savePicture(const char* name, QDialog* dialog = nullptr)
    {
        const QImage picture = deskPicture(w, dialog);
        EXPECT_TRUE(showsSomething(picture));
        save(picture, name);
    }
};

TEST_F(StockScreens, TheStockInDocumentsOfTheDemoWeek)
{
    auto* list = open<TFrmBaseStock>(2009);
    ASSERT_NE(list, nullptr);
    // Both dates are set before load(), which reads the list; the 12 lines expected below are the
    // demo's stock-in lines dated within this week.
    list->BeginDate().setDate(QDate::currentDate().addDays(-7));
    list->EndDate().setDate(QDate::currentDate());
    list->load();
    EXPECT_EQ(list->TCD().recordCount(), 12) << "the demo's stock-in lines";
    ASSERT_TRUE(list->TCD().locate(QStringLiteral("G_ID"), QStringLiteral("G016")));
    // The editor is built directly rather than opened from the list, then given the number and
    // kind of the located G016 row, which together pick the document it shows.
    TFrmBaseStockEdit editor(w.session(), w.dm, &w.frmMain);
    editor.setDocumentNo(list->TCD().field(QStringLiteral("YID")).asString());
    editor.setDocumentKind(list->TCD().field(QStringLiteral("BillType")).asString());
    editor.show();
    ASSERT_EQ(editor.TCD().recordCount(), 3);
    // Row 2 of the three lines is the beef jerky line; the goods and supplier boxes follow the
    // current record.
    editor.TCD().moveTo(2);
    EXPECT_EQ(editor.goodsBox().text(), QStringLiteral("牛肉干"));
    EXPECT_EQ(editor.supplierBox().text(), QStringLiteral("金穗食品商行"));
    // Lets pending layout and paint events run so the picture shows the filled boxes.
    QApplication::processEvents();
    savePicture("kvdesk-stock-in.png", &editor);
}

TEST_F(StockScreens, TheQuantityOnHandOfTheDemoWithItsAlarms)
{
    auto* window = open<TFrmFindStoreSum>(2012);
    ASSERT_NE(window, nullptr);
    // The list grid stays empty until a tree node is chosen, while the detail grid already holds
    // the alarm of the radio button checked first, the maximum.
    EXPECT_EQ(window->TCD().recordCount(), 0);
    ASSERT_EQ(window->CDDetail().recordCount(), 1) << "beer above its maximum";
    EXPECT_EQ(window->CDDetail().field(QStringLiteral("G_ID")).asString(), QStringLiteral("G005"));
    window->RBMin().setChecked(true);
    ASSERT_EQ(window->CDDetail().recordCount(), 1) << "beef jerky below its minimum";
    EXPECT_EQ(window->CDDetail().field(QStringLiteral("G_ID")).asString(), QStringLiteral("G016"));
    // Back to the maximum before the picture, so the saved screen shows the alarm page the window
    // opens with.
    window->RBMax().setChecked(true);
    // As the operator would: the groupings page, the root of the branches.
    window->findChild<QTabWidget*>(QStringLiteral("PCSearch"))->setCurrentIndex(0);
    window->chooseTreeNode(window->TV().topLevelItem(0));
    EXPECT_GE(window->TCD().recordCount(), 10);
    savePicture("kvdesk-stock-on-hand.png");
}

TEST_F(StockScreens, EachListHandsItsKeyToTheExcelExchangeForExportOnly)
{
    // The two lists name their own tables; command 2012, the on-hand window, hands over no table
    // name, and none of the three allows import.
    for (const auto& [command, table] : {std::pair{2009, "D_Stock"}, {2010, "D_Store"}, {2012, ""}}) {
        const ExcelExchangeRequest seen = excelRequestOf(command);
        EXPECT_EQ(seen.tableName, QLatin1String(table)) << command;
        EXPECT_FALSE(seen.allowImport) << command;
    }
}

TEST_F(StockScreens, EveryCaptionOfTheStockWindowsIsInTheCaptionFile)
{
    // Each factory builds one window; showing it adds any caption not yet in the caption file, so
    // an empty result means every caption was already there.
    const QStringList added = captionLinesAddedByShowing({makeWindow<TFrmBaseStock>, makeWindow<TFrmBaseStockEdit>,
                                                          makeWindow<TFrmBaseStore>, makeWindow<TFrmBaseStoreEdit>,
                                                          makeWindow<TFrmFindStoreSum>});
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u' ').toStdString();
}

} // namespace
