// The stock windows over the demo data as KVDesk opens them, their Excel keys and every caption
// they show. With KV_SCREENSHOT_DIR set, the pictures are written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/stock/tst_stock --gtest_filter='StockScreens.*'
#include "client/DeskTestSupport.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/lookup/LookupComboBox.h"
#include "stock/StockWindows.h"
#include "stock/UBaseStock.h"
#include "stock/UFindStoreSum.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

class StockScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        installChineseDesktop(*qApp);
        ASSERT_TRUE(startDesk(w, server, QStringLiteral("00"), [this] { registerStockWindows(w.frmMain); }));
    }

    void TearDown() override { w.frmMain.Shutdown(); }

    template <typename List>
    List* open(int command)
    {
        w.frmMain.RunCommand(command);
        auto* list = qobject_cast<List*>(w.frmMain.commands().openedWindow(command));
        EXPECT_NE(list, nullptr) << command;
        if (list)
            QApplication::processEvents();
        return list;
    }

    void savePicture(const char* name, QDialog* dialog = nullptr)
    {
        const QImage picture = deskPicture(w, dialog);
        EXPECT_TRUE(showsSomething(picture));
        save(picture, name);
    }

    TestServer server{demoServer()};
    MainWindow w;
};

TEST_F(StockScreens, TheStockInDocumentsOfTheDemoWeek)
{
    auto* list = open<TFrmBaseStock>(2009);
    ASSERT_NE(list, nullptr);
    list->BeginDate().setDate(QDate::currentDate().addDays(-7));
    list->EndDate().setDate(QDate::currentDate());
    list->load();
    EXPECT_EQ(list->TCD().recordCount(), 12) << "the demo's stock-in lines";
    ASSERT_TRUE(list->TCD().locate(QStringLiteral("G_ID"), QStringLiteral("G016")));
    TFrmBaseStockEdit editor(w.session(), w.dm, &w.frmMain);
    editor.setDocumentNo(list->TCD().field(QStringLiteral("YID")).asString());
    editor.setDocumentKind(list->TCD().field(QStringLiteral("BillType")).asString());
    editor.show();
    ASSERT_EQ(editor.TCD().recordCount(), 3);
    editor.TCD().moveTo(2);
    EXPECT_EQ(editor.goodsBox().text(), QStringLiteral("牛肉干"));
    EXPECT_EQ(editor.supplierBox().text(), QStringLiteral("金穗食品商行"));
    QApplication::processEvents();
    savePicture("kvdesk-stock-in.png", &editor);
}

TEST_F(StockScreens, TheQuantityOnHandOfTheDemoWithItsAlarms)
{
    auto* window = open<TFrmFindStoreSum>(2012);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->TCD().recordCount(), 0);
    ASSERT_EQ(window->CDDetail().recordCount(), 1) << "beer above its maximum";
    EXPECT_EQ(window->CDDetail().field(QStringLiteral("G_ID")).asString(), QStringLiteral("G005"));
    window->RBMin().setChecked(true);
    ASSERT_EQ(window->CDDetail().recordCount(), 1) << "beef jerky below its minimum";
    EXPECT_EQ(window->CDDetail().field(QStringLiteral("G_ID")).asString(), QStringLiteral("G016"));
    window->RBMax().setChecked(true);
    // As the operator would: the groupings page, the root of the branches.
    window->findChild<QTabWidget*>(QStringLiteral("PCSearch"))->setCurrentIndex(0);
    window->chooseTreeNode(window->TV().topLevelItem(0));
    EXPECT_GE(window->TCD().recordCount(), 10);
    savePicture("kvdesk-stock-on-hand.png");
}

TEST_F(StockScreens, EachListHandsItsKeyToTheExcelExchangeForExportOnly)
{
    const struct {
        int command;
        const char* table;
    } lists[] = {{2009, "D_Stock"}, {2010, "D_Store"}, {2012, ""}};
    for (const auto& row : lists) {
        w.frmMain.RunCommand(row.command);
        auto* list = qobject_cast<ListWindow*>(w.frmMain.commands().openedWindow(row.command));
        ASSERT_NE(list, nullptr) << row.command;
        ExcelExchangeRequest seen;
        registerExcelExchange([&](const ExcelExchangeRequest& request) { seen = request; });
        list->exportExcel();
        registerExcelExchange({});
        EXPECT_EQ(seen.tableName, QLatin1String(row.table)) << row.command;
        EXPECT_FALSE(seen.allowImport) << row.command;
    }
}

TEST_F(StockScreens, EveryCaptionOfTheStockWindowsIsInTheCaptionFile)
{
    TCanYinPublic& session = w.session();
    TDM& dm = w.dm;
    const QStringList added = captionLinesAddedBy(session, [&] {
        const QList<std::function<TFrmBase*()>> windows = {
            [&] { return new TFrmBaseStock(session, dm); },
            [&] { return new TFrmBaseStockEdit(session, dm); },
            [&] { return new TFrmBaseStore(session, dm); },
            [&] { return new TFrmBaseStoreEdit(session, dm); },
            [&] { return new TFrmFindStoreSum(session, dm); },
        };
        for (const auto& make : windows) {
            std::unique_ptr<TFrmBase> window(make());
            window->show();
        }
    });
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u' ').toStdString();
}

} // namespace
