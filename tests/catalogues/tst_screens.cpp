// The four catalogue lists over the demo data as KVDesk opens them, their Excel keys and every
// caption they show. With KV_SCREENSHOT_DIR set, the pictures are written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/catalogues/tst_catalogues --gtest_filter='CatalogueScreens.*'
#include "catalogues/CatalogueWindows.h"
#include "catalogues/UBType.h"
#include "catalogues/UBTypeEdit.h"
#include "catalogues/UBaseEmp.h"
#include "catalogues/UBaseEmpEdit.h"
#include "catalogues/UBaseGoods.h"
#include "catalogues/UBaseGoodsEdit.h"
#include "catalogues/UBaseVC.h"
#include "catalogues/UBaseVCEdit.h"
#include "client/DemoDesk.h"
#include "common/ScreenshotSupport.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/ListWindow.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

class CatalogueScreens : public DemoDeskTest {
protected:
    // Builds the demo desk with the catalogue windows registered, so commands 2001 to 2004 open
    // the type, goods, partner and employee lists.
    CatalogueScreens() : DemoDeskTest(registerCatalogueWindows) {}

    // Wide lists are pictured with the side panel hidden, as staff look at them.
    void savePicture(const char* name, bool wide = true)
    {
        // The panel is toggled only when it is showing; toggling it unconditionally would show a
        // hidden panel.
        if (wide && w.frmMain.isNavigationShown())
            w.frmMain.toggleNavigationPanel();
        // Pending events are processed so the layout settles after the panel change before the
        // window is grabbed.
        QApplication::processEvents();
        const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
        // A blank grab fails the test before anything is written.
        EXPECT_TRUE(showsSomething(picture));
        save(picture, name);
    }
};

TEST_F(CatalogueScreens, TheTypeDictionaryOfTheDemo)
{
    auto* types = open<TFrmBType>(2001);
    ASSERT_NE(types, nullptr);
    // The tab index is the kind's enum value, so casting the kind selects its tab.
    types->kindTabs().setCurrentIndex(int(schema::TypeKind::GoodsCategory));
    EXPECT_GE(types->TCD().recordCount(), 5) << "the demo's goods categories";
    QApplication::processEvents();
    // The type list is pictured with its side panel left as it is.
    savePicture("kvdesk-types.png", false);
}

TEST_F(CatalogueScreens, TheGoodsAndServicesOfTheDemo)
{
    auto* goods = open<TFrmBaseGoods>(2002);
    ASSERT_NE(goods, nullptr);
    EXPECT_GE(goods->TCD().recordCount(), 30);
    EXPECT_GE(goods->TV().topLevelItemCount(), 4) << "the root and the item kinds";
    savePicture("kvdesk-goods.png");
}

TEST_F(CatalogueScreens, ThePartnersOfTheDemo)
{
    auto* partners = open<TFrmBaseVC>(2003);
    ASSERT_NE(partners, nullptr);
    EXPECT_GE(partners->TCD().recordCount(), 5);
    savePicture("kvdesk-partners.png");
}

TEST_F(CatalogueScreens, TheEmployeesOfTheDemo)
{
    auto* employees = open<TFrmBaseEmp>(2004);
    ASSERT_NE(employees, nullptr);
    EXPECT_GE(employees->TCD().recordCount(), 9);
    // The EPW field has no column in the employee grid, because columnOfField answers -1.
    EXPECT_EQ(employees->Grid().columnOfField(QStringLiteral("EPW")), -1);
    savePicture("kvdesk-employees.png");
}

TEST_F(CatalogueScreens, EachListHandsItsTableToTheExcelExchange)
{
    // One row per list gives the command that opens it, the table it exports, and its default
    // value; only the type list has a non-empty default (会员等级).
    const struct {
        int command;
        const char* table;
        const char* defaultValue;
    } lists[] = {{2001, "B_BaseType", "会员等级"}, {2002, "B_Goods", ""}, {2003, "B_VC", ""}, {2004, "B_Emp", ""}};
    for (const auto& row : lists) {
        const ExcelExchangeRequest seen = excelRequestOf(row.command);
        EXPECT_EQ(seen.tableName, QLatin1String(row.table)) << row.command;
        EXPECT_EQ(seen.defaultValue, QString::fromUtf8(row.defaultValue)) << row.command;
        EXPECT_TRUE(seen.allowImport) << row.command;
        // The request must carry the grid of the very window the command opened, compared by
        // address, not an equal copy of it.
        EXPECT_EQ(seen.sourceGrid, &static_cast<ListWindow*>(w.frmMain.commands().openedWindow(row.command))->Grid())
            << row.command;
    }
}

TEST_F(CatalogueScreens, EveryCaptionOfTheCataloguesIsInTheCaptionFile)
{
    // Each factory builds one catalogue window to show. The type editor needs a kind, so it is
    // built by a lambda with 计量单位.
    const QStringList added = captionLinesAddedByShowing({
        makeWindow<TFrmBType>,
        [](TCanYinPublic& session, TDM& dm) -> TFrmBase* { return new TFrmBTypeEdit(session, dm, QStringLiteral("计量单位")); },
        makeWindow<TFrmBaseGoods>,
        makeWindow<TFrmBaseGoodsEdit>,
        makeWindow<TFrmBaseVC>,
        makeWindow<TFrmBaseVCEdit>,
        makeWindow<TFrmBaseEmp>,
        makeWindow<TFrmBaseEmpEdit>,
    });
    // A non-empty result lists the captions that showing the windows had to add to the caption
    // file.
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u' ').toStdString();
}

} // namespace
