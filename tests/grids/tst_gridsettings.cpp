// The workstation's column settings of grids: written from the design the first time, applied
// afterwards, order and widths kept on closing.
#include "grids/GridTestSupport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/GridSettings.h"

#include <QHeaderView>

using namespace kv;
using namespace kv::test;

namespace {

// Each test starts with a session and a dataset of three sample rows. Grids built by designedGrid
// show that dataset, so footers have rows to count and sum. Settings are stored in dit_Grid, one
// row per column, under the key passed as TableName.
class GridSettingsTest : public GridSessionTest {
protected:
    void SetUp() override
    {
        GridSessionTest::SetUp();
        // These three rows are what the count footer later reports as "3".
        rows.loadPacket(samplePacket(3));
    }

    // A grid as a window designs it.
    std::unique_ptr<DataGrid> designedGrid()
    {
        // The design order gives Code, Name, Qty and Amount the indexes 0 to 3, with widths 80,
        // 120, 60 and 90. The tests address columns by these indexes.
        auto grid = std::make_unique<DataGrid>();
        DataGridColumn amount(QStringLiteral("Amount"), QStringLiteral("金额"), 90);
        // Only Amount is a money column, so it is the one expected to be stored with DataType 2.
        amount.money = true;
        grid->setColumns({{QStringLiteral("Code"), QStringLiteral("单号"), 80},
                          {QStringLiteral("Name"), QStringLiteral("名称"), 120},
                          {QStringLiteral("Qty"), QStringLiteral("数量"), 60},
                          amount});
        grid->setDataset(&rows);
        return grid;
    }

    qint64 rowCount(const QString& key)
    {
        // Counts the stored rows for one key. A first opening of the four-column design is
        // expected to leave 4.
        return localValue(QStringLiteral("select count(*) from dit_Grid where TableName=?"), {key}).toLongLong();
    }

    QVariant setting(const QString& key, const char* field, const char* column)
    {
        // The column name cannot be bound as a parameter, so it is spliced into the text. Key and
        // field are bound.
        return localValue(QStringLiteral("select %1 from dit_Grid where TableName=? and FileName=?").arg(QString::fromLatin1(column)),
                          {key, QString::fromLatin1(field)});
    }

    void set(const QString& key, const char* field, const QString& assignments, const QVariantList& values)
    {
        // The placeholders in the assignments come before TableName=? and FileName=? in the
        // statement, so their values go first and key and field are appended after them.
        localSql(QStringLiteral("update dit_Grid set %1 where TableName=? and FileName=?").arg(assignments),
                 values + QVariantList{key, QString::fromLatin1(field)});
    }

    ClientDataset rows;
};

TEST_F(GridSettingsTest, FirstOpeningWritesTheDesignAndLeavesTheGridAlone)
{
    // The apostrophe in the key checks that the rows are written and found again under exactly
    // this key.
    const QString key = QStringLiteral("Frm'First");
    auto grid = designedGrid();
    // Moving Qty to the front before the first apply makes the written ShowOrder follow the visual
    // order, so Qty gets 0 and Code gets 1. The asserts at the end show the grid itself is not
    // rearranged.
    grid->moveColumn(2, 0);
    client.session.ApplyGridSettings(*grid, key);

    EXPECT_EQ(rowCount(key), 4);
    EXPECT_EQ(setting(key, "Qty", "ShowOrder").toInt(), 0);
    EXPECT_EQ(setting(key, "Code", "ShowOrder").toInt(), 1);
    EXPECT_EQ(setting(key, "Amount", "FileTitle").toString(), QStringLiteral("金额"));
    EXPECT_EQ(setting(key, "Name", "GridWidth1").toInt(), 120);
    EXPECT_NE(setting(key, "Amount", "isShow1").toInt(), 0);
    EXPECT_NE(setting(key, "Amount", "isMoney").toInt(), 0);
    // isEdit is set for every column, not only for money ones.
    EXPECT_NE(setting(key, "Code", "isEdit").toInt(), 0) << "the column editor offers every column";
    EXPECT_EQ(setting(key, "Amount", "DataType").toInt(), 2);
    EXPECT_EQ(setting(key, "Name", "DataType").toInt(), 1);
    EXPECT_EQ(grid->columnPosition(2), 0);
    EXPECT_EQ(grid->column(3).title, QStringLiteral("金额"));

    // The second opening shows the grid as designed.
    auto again = designedGrid();
    client.session.ApplyGridSettings(*again, key);
    EXPECT_EQ(rowCount(key), 4);
    // A fresh, unmoved grid takes the stored order Qty, Code, Name, Amount. The count stays at 4,
    // so the second opening adds no rows.
    EXPECT_EQ(again->visibleColumnsInOrder(), (QList<int>{2, 0, 1, 3}));
    EXPECT_TRUE(again->column(3).money);
    EXPECT_EQ(again->column(1).width, 120);
}

TEST_F(GridSettingsTest, SecondOpeningAppliesTitlesVisibilityFormatsFootersWidthOrderAndReadOnly)
{
    // The rows are edited directly, as the column editor would do. For Code, UserTitle is expected
    // to win over FileTitle; for Qty, an empty UserTitle falls back to FileTitle. The NoSuchField
    // row matches no column and must not disturb the rest.
    const QString key = QStringLiteral("FrmSettings");
    client.session.ApplyGridSettings(*designedGrid(), key);
    set(key, "Name", QStringLiteral("isShow1=0"), {});
    set(key, "Code", QStringLiteral("UserTitle=?,GridWidth1=?,ShowOrder=3,ReadOnly=1,isCursor=0"), {QStringLiteral("编号"), 99});
    set(key, "Qty", QStringLiteral("UserTitle='',FileTitle=?,ShowOrder=0,isFooter=1,isCount=1"), {QStringLiteral("件数")});
    set(key, "Amount", QStringLiteral("ShowOrder=1,isFooter=1,isSum=1,isGridMoney=1,isMoney=0"), {});
    localSql(QStringLiteral("insert into dit_Grid(TableName,FileName,ShowOrder,isShow1) values(?,'NoSuchField',2,1)"), {key});

    auto grid = designedGrid();
    client.session.ApplyGridSettings(*grid, key);

    // isShow1=0 hides the column both in the model and in the view's header.
    EXPECT_FALSE(grid->column(1).visible);
    EXPECT_TRUE(grid->view()->isColumnHidden(1));
    const DataGridColumn code = grid->column(0);
    EXPECT_EQ(code.title, QStringLiteral("编号"));
    EXPECT_EQ(code.width, 99);
    EXPECT_TRUE(code.readOnly);
    // isCursor=0 is expected to clear tabStop.
    EXPECT_FALSE(code.tabStop);
    EXPECT_EQ(grid->column(2).title, QStringLiteral("件数"));
    EXPECT_EQ(grid->column(2).footer, FooterKind::Count);
    EXPECT_EQ(grid->column(3).footer, FooterKind::Sum);
    // isGridMoney=1 sets ledgerMoney, while isMoney=0 overrides the design's money flag.
    EXPECT_TRUE(grid->column(3).ledgerMoney);
    EXPECT_FALSE(grid->column(3).money);
    // ShowOrder values Qty 0, Amount 1 and Code 3 give the order 2, 3, 0. The hidden Name column
    // is left out of the visible list.
    EXPECT_EQ(grid->visibleColumnsInOrder(), (QList<int>{2, 3, 0}));
    EXPECT_EQ(grid->footerText(2), QStringLiteral("3"));
    // The sum footer formats the Amount total of the three sample rows with two decimals.
    EXPECT_EQ(grid->footerText(3), QStringLiteral("0.60"));
}

TEST_F(GridSettingsTest, HiddenColumnStaysHiddenThoughTheDesignShowsIt)
{
    const QString key = QStringLiteral("FrmHidden");
    client.session.ApplyGridSettings(*designedGrid(), key);
    set(key, "Amount", QStringLiteral("isShow1=0,UserTitle='不用'"), {});
    auto grid = designedGrid();
    client.session.ApplyGridSettings(*grid, key);
    EXPECT_FALSE(grid->column(3).visible);
    EXPECT_EQ(grid->column(3).title, QStringLiteral("金额")) << "a hidden row sets nothing more";
    EXPECT_EQ(grid->visibleColumnsInOrder(), (QList<int>{0, 1, 2}));
}

TEST_F(GridSettingsTest, ColumnsWithoutARowKeepTheirDesign)
{
    const QString key = QStringLiteral("FrmPartial");
    // Only Qty has a row. Because rows already exist for the key, no defaults are written for the
    // other three columns.
    localSql(QStringLiteral("insert into dit_Grid(TableName,FileName,FileTitle,ShowOrder,isShow1,GridWidth1) "
                            "values(?,'Qty','件数',0,1,0)"),
             {key});
    auto grid = designedGrid();
    client.session.ApplyGridSettings(*grid, key);
    EXPECT_EQ(rowCount(key), 1) << "rows exist: no default rows are added";
    EXPECT_EQ(grid->column(2).title, QStringLiteral("件数"));
    EXPECT_EQ(grid->column(2).width, 60) << "a width of 0 keeps the design width";
    EXPECT_EQ(grid->column(0).title, QStringLiteral("单号"));
    // ShowOrder 0 from the single row still moves Qty to the front.
    EXPECT_EQ(grid->columnPosition(2), 0);
}

TEST_F(GridSettingsTest, SavingKeepsOrderAndWidthsOfTheRowsColumns)
{
    const QString key = QStringLiteral("FrmSave");
    client.session.ApplyGridSettings(*designedGrid(), key);
    // Gone matches no column of the grid. Saving must leave its values 7 and 33 as they are.
    localSql(QStringLiteral("insert into dit_Grid(TableName,FileName,ShowOrder,GridWidth1) values(?,'Gone',7,33)"), {key});
    auto grid = designedGrid();
    client.session.ApplyGridSettings(*grid, key);
    // Three changes are made before saving: Amount is moved to the front, Name is widened to 150,
    // and Qty is hidden.
    grid->moveColumn(3, 0);
    grid->view()->setColumnWidth(1, 150);
    DataGridColumn qty = grid->column(2);
    qty.visible = false;
    grid->setColumn(2, qty);

    client.session.SaveGridSettings(*grid, key);

    EXPECT_EQ(setting(key, "Amount", "ShowOrder").toInt(), 0);
    EXPECT_EQ(setting(key, "Code", "ShowOrder").toInt(), 1);
    EXPECT_EQ(setting(key, "Name", "GridWidth1").toInt(), 150);
    // Hiding a column does not overwrite its stored width with zero.
    EXPECT_EQ(setting(key, "Qty", "GridWidth1").toInt(), 60) << "a hidden column keeps its width";
    EXPECT_EQ(setting(key, "Gone", "ShowOrder").toInt(), 7);
    EXPECT_EQ(setting(key, "Gone", "GridWidth1").toInt(), 33);

    auto reopened = designedGrid();
    client.session.ApplyGridSettings(*reopened, key);
    // Reopening a fresh design shows the saved order and width taken back from the rows.
    EXPECT_EQ(reopened->columnPosition(3), 0);
    EXPECT_EQ(reopened->column(1).width, 150);
}

} // namespace
