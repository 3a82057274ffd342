// The shared grid: columns by design and by settings, footer sums and counts, sorting by title
// clicks, and the view's row moving with the dataset's cursor.
#include "grids/GridTestSupport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/DataGridDelegate.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rows.loadPacket(samplePacket(10));
        grid.setColumns({{QStringLiteral("Code"), QStringLiteral("单号"), 80},
                         {QStringLiteral("Name"), QStringLiteral("名称"), 120},
                         {QStringLiteral("Qty"), QStringLiteral("数量"), 60},
                         {QStringLiteral("Amount"), QStringLiteral("金额"), 90}});
        grid.setDataset(&rows);
        grid.resize(500, 300);
    }

    void show()
    {
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    void clickTitle(int column)
    {
        QHeaderView* header = grid.view()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }

    QString firstCode() { return rows.row(0).field(QStringLiteral("Code")).asString(); }

    QStringList captions(const report::GridContent& content) const
    {
        QStringList result;
        for (const report::GridColumn& column : content.columns)
            result << column.caption;
        return result;
    }

    ClientDataset rows;
    DataGrid grid;
};

TEST_F(DataGridTest, ContentListsVisibleColumnsInScreenOrder)
{
    DataGridColumn name = grid.column(1);
    name.visible = false;
    grid.setColumn(1, name);
    grid.moveColumn(3, 0);
    EXPECT_EQ(captions(grid.content()), (QStringList{"金额", "单号", "数量"}));
    EXPECT_EQ(grid.visibleColumnsInOrder(), (QList<int>{3, 0, 2}));
    EXPECT_EQ(grid.content().rowCount(), 10);
    EXPECT_EQ(grid.content().text(9, 0), QStringLiteral("1.00"));
}

TEST_F(DataGridTest, HiddenMovedAndResizedColumnsSurviveAReload)
{
    show();
    DataGridColumn name = grid.column(1);
    name.visible = false;
    grid.setColumn(1, name);
    grid.moveColumn(3, 0);
    grid.view()->setColumnWidth(2, 133);

    rows.loadPacket(samplePacket(4));

    EXPECT_TRUE(grid.view()->isColumnHidden(1));
    EXPECT_EQ(grid.columnPosition(3), 0);
    EXPECT_EQ(grid.column(2).width, 133);
    EXPECT_EQ(grid.column(1).width, 120) << "a hidden column keeps its width for the settings";
    EXPECT_EQ(grid.content().rowCount(), 4);
}

TEST_F(DataGridTest, WithoutDesignColumnsEveryFieldShows)
{
    DataGrid plain;
    plain.setDataset(&rows);
    EXPECT_EQ(plain.columnCount(), 7);
    EXPECT_EQ(plain.column(4).field, QStringLiteral("Amount"));
    EXPECT_EQ(captions(plain.content()).first(), QStringLiteral("Code"));
}

TEST_F(DataGridTest, FooterSumsMoneyExactlyAndCountsRows)
{
    DataGridColumn amount = grid.column(3);
    amount.footer = FooterKind::Sum;
    amount.money = true;
    grid.setColumn(3, amount);
    DataGridColumn code = grid.column(0);
    code.footer = FooterKind::Count;
    grid.setColumn(0, code);
    DataGridColumn qty = grid.column(2);
    qty.footer = FooterKind::Sum;
    grid.setColumn(2, qty);

    // 0.1 + 0.2 + ... + 1.0
    EXPECT_EQ(grid.footerText(3), QStringLiteral("￥5.50"));
    EXPECT_EQ(grid.footerText(0), QStringLiteral("10"));
    EXPECT_EQ(grid.footerText(2), QStringLiteral("55"));
    EXPECT_EQ(grid.footerText(1), QString());
    EXPECT_TRUE(grid.hasFooter());
    EXPECT_EQ(grid.content().footer, (QStringList{"10", "", "55", "￥5.50"}));

    rows.first();
    rows.edit();
    rows.field(QStringLiteral("Amount")).setAsString(QStringLiteral("-0.9"));
    rows.post();
    EXPECT_EQ(grid.footerText(3), QStringLiteral("￥4.50"));

    rows.setFilter([](const RowView& row) { return row.field(QStringLiteral("Qty")).asInteger() > 8; });
    EXPECT_EQ(grid.footerText(3), QStringLiteral("￥1.90"));
    EXPECT_EQ(grid.footerText(0), QStringLiteral("2"));

    rows.append();
    rows.field(QStringLiteral("Qty")).setAsInteger(100);
    rows.field(QStringLiteral("Amount")).setAsString(QStringLiteral("0.1"));
    rows.post();
    EXPECT_EQ(grid.footerText(3), QStringLiteral("￥2.00"));
    EXPECT_EQ(grid.footerText(0), QStringLiteral("3"));
}

TEST_F(DataGridTest, ThreeTitleClicksSortAscendingDescendingAscending)
{
    grid.setTitleSorting(true);
    show();
    QHeaderView* header = grid.view()->horizontalHeader();

    clickTitle(2);
    EXPECT_EQ(firstCode(), QStringLiteral("N0001"));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    clickTitle(2);
    EXPECT_EQ(firstCode(), QStringLiteral("N0010"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    ASSERT_EQ(rows.sort().size(), 1);
    EXPECT_EQ(rows.sort().first().order, Qt::DescendingOrder);

    clickTitle(2);
    EXPECT_EQ(firstCode(), QStringLiteral("N0001"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Another column starts ascending again, whatever the order of the one before.
    clickTitle(2);
    clickTitle(3);
    EXPECT_EQ(grid.sortColumn(), 3);
    EXPECT_EQ(grid.sortOrder(), Qt::AscendingOrder);

    clickTitle(3);
    rows.clearSort();
    EXPECT_EQ(grid.sortColumn(), -1);
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(DataGridTest, TitleClicksDoNothingWhenSortingIsOffOrTheDatasetIsClosed)
{
    show();
    clickTitle(2);
    EXPECT_TRUE(rows.sort().isEmpty());
    grid.setTitleSorting(true);
    rows.close();
    clickTitle(2);
    EXPECT_TRUE(rows.sort().isEmpty());
}

TEST_F(DataGridTest, ViewRowAndDatasetCursorMoveTogether)
{
    show();
    grid.view()->setCurrentIndex(grid.view()->model()->index(4, 0));
    EXPECT_EQ(rows.currentRow(), 4);
    rows.moveTo(7);
    EXPECT_EQ(grid.view()->currentIndex().row(), 7);
    rows.last();
    EXPECT_EQ(grid.view()->currentIndex().row(), 9);
}

TEST_F(DataGridTest, AGuardThatRefusesKeepsDatasetAndViewOnTheirRow)
{
    show();
    QList<int> asked;
    bool allow = false;
    grid.setRowChangeGuard([&](int row) {
        asked << row;
        return allow;
    });
    rows.moveTo(1);
    grid.view()->setCurrentIndex(grid.view()->model()->index(5, 0));
    EXPECT_EQ(rows.currentRow(), 1);
    EXPECT_EQ(grid.view()->currentIndex().row(), 1);
    allow = true;
    grid.view()->setCurrentIndex(grid.view()->model()->index(6, 0));
    EXPECT_EQ(rows.currentRow(), 6);
    EXPECT_EQ(asked, (QList<int>{5, 6})) << "moves of the dataset itself are not asked about";
}

TEST_F(DataGridTest, EnterAndDoubleClickActivateTheRow)
{
    show();
    QSignalSpy activated(&grid, &DataGrid::rowActivated);
    grid.view()->setFocus();
    QTest::keyClick(grid.view(), Qt::Key_Return);
    EXPECT_EQ(activated.count(), 1);
    const QRect cell = grid.view()->visualRect(grid.view()->model()->index(2, 0));
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.view()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ(rows.currentRow(), 2);
}

TEST_F(DataGridTest, TabSkipsColumnsThatTakeNoCursor)
{
    grid.setCellEditing(false);
    DataGridColumn name = grid.column(1);
    name.tabStop = false;
    grid.setColumn(1, name);
    show();
    grid.view()->setFocus();
    grid.view()->setCurrentIndex(grid.view()->model()->index(0, 0));
    QTest::keyClick(grid.view(), Qt::Key_Tab);
    EXPECT_EQ(grid.view()->currentIndex().column(), 2);
}

TEST_F(DataGridTest, CellsShowMoneyAndDatesByTheGridsRules)
{
    DataGridColumn amount = grid.column(3);
    amount.money = true;
    grid.setColumn(3, amount);
    EXPECT_EQ(grid.content().text(0, 3), QStringLiteral("￥0.10"));
    DataGrid all;
    all.setDataset(&rows);
    EXPECT_EQ(all.content().text(0, 5), QStringLiteral("2024-05-01"));
    EXPECT_EQ(all.content().text(0, 6), QStringLiteral("√"));
    DataGridColumn day = all.column(5);
    day.dateFormat = QStringLiteral("MM-dd HH:mm");
    all.setColumn(5, day);
    EXPECT_EQ(all.content().text(1, 5), QStringLiteral("05-02 00:00")) << "a column's own format wins";
}

TEST_F(DataGridTest, EditingWritesOnlyColumnsThatAreNotReadOnly)
{
    grid.setCellEditing(true);
    DataGridColumn code = grid.column(0);
    code.readOnly = true;
    grid.setColumn(0, code);
    QAbstractItemModel* model = grid.view()->model();
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("X")));
    EXPECT_TRUE(model->setData(model->index(0, 1), QStringLiteral("新名称")));
    rows.post();
    EXPECT_EQ(rows.row(0).field(QStringLiteral("Name")).asString(), QStringLiteral("新名称"));
}

// What the grid's delegate hands the style for a cell.
class StyleProbe : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;
    QStyleOptionViewItem optionFor(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option;
    }
};

TEST_F(DataGridTest, RowHooksColourRowsAndKeepThemFromEditing)
{
    // Rows of an amount above 0.5 stand out, and only rows not yet paid take edits.
    grid.setRowColors([](const RowView& row) {
        return row.field(QStringLiteral("Amount")).asMoney() > Money::fromUnits(5000)
                   ? DataGridRowColors{QColor(Qt::red), QColor(Qt::yellow)}
                   : DataGridRowColors{};
    });
    grid.setRowEditable([](const RowView& row) { return !row.field(QStringLiteral("Paid")).asBoolean(); });
    grid.setCellEditing(true);
    show();
    const StyleProbe probe(grid, nullptr);
    QAbstractItemModel* model = grid.view()->model();
    const QStyleOptionViewItem plain = probe.optionFor(model->index(4, 1));
    const QStyleOptionViewItem marked = probe.optionFor(model->index(5, 1));
    EXPECT_EQ(marked.palette.color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(marked.backgroundBrush.color(), QColor(Qt::yellow));
    EXPECT_EQ(plain.palette.color(QPalette::Text), grid.view()->palette().color(QPalette::Text));
    EXPECT_EQ(plain.backgroundBrush.style(), Qt::NoBrush);

    auto editorsOpen = [this] { return grid.view()->viewport()->findChildren<QLineEdit*>().size(); };
    grid.view()->edit(model->index(0, 1));   // paid
    EXPECT_EQ(editorsOpen(), 0);
    grid.view()->edit(model->index(1, 1));
    EXPECT_EQ(editorsOpen(), 1);
    EXPECT_FALSE(grid.isRowEditable(-1)) << "no row, nothing to edit";
}

} // namespace
