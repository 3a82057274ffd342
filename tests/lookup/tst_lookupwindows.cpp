// The lunar calendar window, and pictures of the lookup windows over the demo data. With
// KV_SCREENSHOT_DIR set the pictures are written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/lookup/tst_lookup --gtest_filter='LookupScreenshots.*'
#include "framework/widgets/LunarCalendarWidget.h"
#include "framework/shell/UCDate.h"
#include "framework/lookup/UFrmFindGoods.h"
#include "framework/lookup/UFrmKeyboard.h"

#include "client/ClientTestSupport.h"
#include "common/server/TestServer.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The window is always grabbed, so a picture that cannot be taken fails the test even when no
// folder is set; only writing the file depends on KV_SCREENSHOT_DIR.
void save(QWidget& window, const char* name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    if (folder.isEmpty())
        return;
    // mkpath creates any missing folders before the PNG is saved.
    QDir().mkpath(folder);
    ASSERT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name)), "PNG"));
}

TestServerOptions withDemoRows()
{
    // Server options that load the demo rows; the finder test needs them to list anything.
    TestServerOptions options;
    options.demoRows = true;
    return options;
}

} // namespace

TEST(LunarCalendar, CellsAndTheSelectedDateShowTheLunarDate)
{
    // A cell shows the month name on the first day of a month and the day name on other days, and
    // 闰 marks a leap month. Dates outside the supported range, 1899 and 2051 here, give an empty
    // text.
    EXPECT_EQ(LunarCalendarWidget::lunarCellText(QDate(2024, 2, 10)), QStringLiteral("一月"));
    EXPECT_EQ(LunarCalendarWidget::lunarCellText(QDate(2024, 2, 11)), QStringLiteral("初二"));
    EXPECT_EQ(LunarCalendarWidget::lunarCellText(QDate(2023, 3, 22)), QStringLiteral("闰二"));
    EXPECT_EQ(LunarCalendarWidget::lunarCellText(QDate(1899, 1, 1)), QString());
    EXPECT_EQ(LunarCalendarWidget::lunarLine(QDate(2009, 5, 26)), QStringLiteral("农历五月初三"));
    EXPECT_EQ(LunarCalendarWidget::lunarLine(QDate(2051, 1, 1)), QString());

    ClientSession s;
    QMdiArea area;
    area.resize(900, 640);
    area.show();
    // The calendar opens inside the MDI area, which is shown first so the grab captures both
    // together.
    TFrmCDate* calendar = TFrmCDate::open(area);
    calendar->calendar()->setSelectedDate(QDate(2024, 2, 10));
    EXPECT_EQ(calendar->lunarLine()->text(), QStringLiteral("农历一月初一"));
    // The line under the calendar follows the selected date each time it changes.
    calendar->calendar()->setSelectedDate(QDate(2024, 2, 9));
    EXPECT_EQ(calendar->lunarLine()->text(), QStringLiteral("农历蜡月三十"));
    save(area, "kvdesk-calendar-lunar.png");
    calendar->close();
}

TEST(LookupScreenshots, GoodsFinderAndKeypad)
{
    TestServer server{withDemoRows()};
    ClientSession s;
    // The session connects to the test server and reads the grid settings before the finder is
    // built.
    s.dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
    s.dm.openGridSettings();
    TFrmFindGoods finder(s.session, s.dm);
    finder.show();
    // Typing "s" runs a search; the assertion requires at least one row, so the picture shows
    // results.
    QTest::keyClicks(finder.searchBox(), QStringLiteral("s"));
    ASSERT_GT(finder.rows().recordCount(), 0);
    save(finder, "kvdesk-find-goods.png");

    TFrmKeyboard keypad(s.session);
    keypad.show();
    // The keypad entry is set directly, without key clicks.
    keypad.entry()->setText(QStringLiteral("128.5"));
    save(keypad, "kvdesk-keypad.png");
}
