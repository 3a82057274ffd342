// The operator list of the operators and rights window follows the workstation's grid settings.
#include "grids/GridTestSupport.h"

#include "framework/operators/URight.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/UBaseGridCol.h"

#include <QMenu>

using namespace kv;
using namespace kv::test;

namespace {

// client.session, client.dm and client.ui.runner, and the localSql and localValue helpers, all
// come from GridSessionTest.
class RightsGridTest : public GridSessionTest {};

TEST_F(RightsGridTest, OperatorListTakesTheSettingsOfTheWindowAndItsMenuEditsThem)
{
    {
        // This first window is destroyed at the closing brace. Showing it is what leaves the
        // FrmRight rows in dit_Grid, which the count and the update below depend on.
        TFrmRight first(client.session, client.dm);
        first.show();
    }
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from dit_Grid where TableName='FrmRight'")).toInt(), 2);
    // The title is changed in the local table directly, so the second window can show it only if
    // it reads the grid settings when it opens.
    localSql(QStringLiteral("update dit_Grid set UserTitle='操作员姓名' where TableName='FrmRight' and FileName='U_Name'"));

    TFrmRight window(client.session, client.dm);
    window.show();
    auto& grid = child<DataGrid>(window, "UserGrid");
    EXPECT_EQ(grid.column(grid.columnOfField(QStringLiteral("U_Name"))).title, QStringLiteral("操作员姓名"));

    // The runner hands this script the dialog that the menu action opens. An ASSERT inside it ends
    // only the script, not the test.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmBaseGridCol&>(dialog);
        EXPECT_EQ(editor.TableName(), QStringLiteral("FrmRight"));
        ASSERT_TRUE(editor.rows().locate(QStringLiteral("FileName"), QStringLiteral("U_ID")));
        editor.rows().edit();
        // Clearing isShow1 for U_ID and saving must reach the open grid at once, without reopening
        // the window.
        editor.rows().field(QStringLiteral("isShow1")).setAsBoolean(false);
        editor.save();
    };
    auto* menu = grid.findChild<QMenu*>(QStringLiteral("GridPM"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("pmField"))->trigger();
    // The column is looked up by field name because its position may differ from the order of the
    // settings rows.
    EXPECT_FALSE(grid.column(grid.columnOfField(QStringLiteral("U_ID"))).visible);
}

} // namespace
