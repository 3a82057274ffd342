// Renders the test list window over demo-sized data. With KV_SCREENSHOT_DIR set, the picture is
// written there (docs/screenshots is where the project keeps it):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/grids/tst_grids --gtest_filter='ListScreenshot.*'
#include "grids/GridTestSupport.h"
#include "grids/TestWindows.h"

#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Adds to the session fixture a filler that posts journal rows through the data module's socket
// connection, so they land in the server table that the list window reads.
class ListScreenshot : public GridSessionTest {
protected:
    void fillJournal()
    {
        // These lists are cycled by the row index: contents every 5 rows, ways every 2, remarks
        // every 4. Empty remarks leave some cells blank in the picture.
        const QStringList contents = {QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("营业收入"),
                                      QStringLiteral("办公用品"), QStringLiteral("员工餐费")};
        const QStringList ways = {QStringLiteral("现金"), QStringLiteral("转账")};
        const QStringList remarks = {QString(), QStringLiteral("五月份"), QStringLiteral("前台垫付"), QString()};
        ClientDataset rows;
        rows.setConnection(&client.dm.SocketCon());
        rows.setProviderName(QStringLiteral("DPSQL1"));
        // The condition 1<>1 opens an empty set that still carries every B_InCome field, so the
        // appends below get the right columns.
        rows.open(QStringLiteral("select * from B_InCome where 1<>1"));
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 36; ++i) {
            rows.append();
            rows.field(QStringLiteral("IO_ID")).setAsString(
                QStringLiteral("SZ00%1%2").arg(today.toString(QStringLiteral("yyMMdd"))).arg(i / 3 + 1, 4, 10, QChar(u'0')));
            rows.field(QStringLiteral("IO_Date")).setAsDateTime(today.startOfDay());
            const QString content = contents[i % contents.size()];
            rows.field(QStringLiteral("IOContent")).setAsString(content);
            rows.field(QStringLiteral("IOWay")).setAsString(ways[i % 2]);
            // With five contents, the rows with i % 5 == 2 are the income rows.
            const bool income = content == u"营业收入";
            // Worked example: for i = 0 this is 137 × 3 = 411, plus 100, giving 511000 units. The
            // % 5000 keeps the factor between 100 and 5099.
            const Money amount = Money::fromUnits(1000LL * (137 * (i + 3) % 5000 + 100));
            // Each row fills exactly one of IMoney and OMoney, and leaves the other as a default
            // Money.
            rows.field(QStringLiteral("IMoney")).setAsMoney(income ? amount : Money());
            rows.field(QStringLiteral("OMoney")).setAsMoney(income ? Money() : amount);
            rows.field(QStringLiteral("Remark")).setAsString(remarks[i % remarks.size()]);
            rows.field(QStringLiteral("Operator")).setAsString(QStringLiteral("系统管理员"));
            rows.post();
        }
        // Expects no failed rows. An ASSERT failing here returns only from fillJournal, not from
        // the test.
        ASSERT_EQ(rows.applyUpdates(0), 0);
    }
};

TEST_F(ListScreenshot, IncomeListWithFootersTreeAndFilterPanel)
{
    // The desktop style is installed before any window is built, so every widget in the picture is
    // drawn with it.
    installChineseDesktop(*qApp);
    fillJournal();
    // Registers three of the five contents as income-content base types, with the caption of
    // TypeKind::IncomeContent in BType.
    for (const char* content : {"营业收入", "办公用品", "员工餐费"})
        serverSql(QStringLiteral("insert into B_BaseType(BType,TName) values(?,?)"),
                  {schema::typeKindCaption(schema::TypeKind::IncomeContent), QString::fromUtf8(content)});
    // Filter panel rows for FrmTestInCome. The placeholders fill iOrder, FieldName, FieldTitle,
    // DataType and iWidth, followed by the lookup table, key, list field and its where clause.
    const QString insert = QStringLiteral(
        "insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth,FTabName,FKeyField,FListField,FWhere) "
        "values('FrmTestInCome',?,?,?,?,?,?,?,?,?)");
    serverSql(insert, {1, "IO_ID", "单号", 1, 110, "", "", "", ""});
    serverSql(insert, {2, "IOContent", "项目", 1, 110, "", "", "", ""});
    serverSql(insert, {3, "IMoney", "收入金额", 2, 80, "", "", "", ""});
    // This lookup lists TName from B_BaseType, limited to the payment-way rows. sql::quote wraps
    // the caption so it goes into the condition as a literal.
    serverSql(insert, {4, "IOWay", "付款方式", 5, 110, "B_BaseType", "TID", "TName",
                       "BType=" + sql::quote(schema::typeKindCaption(schema::TypeKind::PaymentWay))});
    // The grid's settings as an operator would leave them: footers under the money columns.
    {
        // Opening and closing a first window creates the dit_Grid rows that the two updates below
        // then change.
        TestIncomeList first(client.session, client.dm);
        first.show();
        first.close();
    }
    // Sum footers on the two money columns and a count footer on IO_ID. The second window reads
    // these when it opens.
    localSql(QStringLiteral("update dit_Grid set isFooter=1,isSum=1,isMoney=1 where TableName='FrmTestInCome' and "
                            "FileName in ('IMoney','OMoney')"));
    localSql(QStringLiteral("update dit_Grid set isFooter=1,isCount=1 where TableName='FrmTestInCome' and FileName='IO_ID'"));

    QMdiArea area;
    // A fixed size keeps the picture's dimensions the same from run to run.
    area.resize(1180, 680);
    area.setBackground(QColor(0x5b, 0x7d, 0xa8));
    auto* list = new TestIncomeList(client.session, client.dm);
    list->showInMdiArea(area);
    area.show();
    // The grab below would not show the painted window before the area is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Selecting the first tree item and row 2, then processing events, lets the selection be
    // painted before the grab.
    list->TV().setCurrentItem(list->TV().topLevelItem(0));
    list->Grid().view()->selectRow(2);
    QCoreApplication::processEvents();

    const QImage image = area.grab().toImage();
    QSet<QRgb> colours;
    // Samples every 7th pixel in both directions. More than 20 distinct colours shows the window
    // was actually drawn, rather than a plain background.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20);
    // The count footer under column 0 must count all 36 posted rows.
    EXPECT_EQ(list->Grid().footerText(0), QStringLiteral("36"));
    // Without the variable set, nothing is written and the test only checks the picture.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("kvdesk-list.png")), "PNG"));
    }
}

} // namespace
