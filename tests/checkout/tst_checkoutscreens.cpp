// The checkout window and the change window over the demo data, as the cashier sees them. With
// KV_SCREENSHOT_DIR set, the pictures are written there (docs/screenshots keeps them):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/checkout/tst_checkout --gtest_filter='CheckoutScreens.*'
#include "client/ServerSession.h"
#include "frontdesk/checkout/CheckoutWindows.h"
#include "frontdesk/checkout/UBaseRoomGath.h"
#include "frontdesk/checkout/change/UGathReturn.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// Offscreen windows have no frame: the title is drawn as a bar above the picture.
QImage framed(QWidget& window)
{
    // Renders the offscreen window into a picture, then copies it onto an image 28 px taller with
    // the bar at the top.
    const QImage picture = window.grab().toImage();
    constexpr int BarHeight = 28;
    QImage image(picture.width(), picture.height() + BarHeight, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x5f, 0x8f));
    QPainter painter(&image);
    painter.drawImage(0, BarHeight, picture);
    painter.setPen(Qt::white);
    // The title is inset 10 px from each side and centred vertically in the bar.
    painter.drawText(QRect(10, 0, image.width() - 20, BarHeight), Qt::AlignVCenter, window.windowTitle());
    return image;
}

void save(const QImage& image, const char* name)
{
    // Without the variable nothing is written, so ordinary runs leave no files; otherwise the
    // folder is created as needed and a failed write fails the test.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(QDir(folder).filePath(QString::fromLatin1(name)), "PNG"));
}

class CheckoutScreens : public DemoDeskTest {
protected:
    void SetUp() override
    {
        DemoDeskTest::SetUp();
        // A fixed clock keeps the bill's elapsed time, 2 hours 35 minutes since it opened, the
        // same in every picture.
        client.session.setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(21, 40)); });
        // Room A01 of the demo, opened at 19:05 for three guests, with drinks and a foot massage.
        serverSql(
                 QStringLiteral("insert into D_XFMaster(BNo,R_ID,RType,JFType,XFMnum,TPrice,MPrice,MinTotal,InITotal,"
                                "Discount,XFBeginDate,OpenDate,YJTotal,OpenUser,EFD,isFinish) "
                                "values('XF20240305001','A01','包厢','按时消费',3,88,0,100,0,0.9,?,?,200,'前台收银','总店',false)"),
                 {QDateTime(QDate(2024, 3, 5), QTime(19, 5)), QDateTime(QDate(2024, 3, 5), QTime(19, 5))});
        // The bill's one room row, for A01 with three guests.
        serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,XFMnum,Discount) values('XF20240305001','A01',3,1)"));
        serverSql(QStringLiteral("update B_XFRoom set RStatus=1,BNo='XF20240305001' where R_ID='A01'"));
        // Each line is code, name, price, amount and isCH; the total is price times amount: 20,
        // 16, 128, and -5 for the line with amount -1.
        const char* lines[][5] = {{"G001", "矿泉水", "5", "4", "0"},
                                  {"G002", "绿茶", "8", "2", "-1"},
                                  {"S001", "足疗60分钟", "128", "1", "0"},
                                  {"G001", "矿泉水[退]", "5", "-1", "0"}};
        // Only codes beginning with S, the service line, get the technician's name.
        for (const auto& line : lines)
            serverSql(
                     QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,isCH,"
                                    "EName,EFD) values('XF20240305001','A01',?,?,?,?,?,1,?,?,?,'总店')"),
                     {QString::fromLatin1(line[0]), QString::fromUtf8(line[1]), QString::fromLatin1(line[2]),
                      QString::fromLatin1(line[2]), QString::fromLatin1(line[3]),
                      QString::number(QString::fromLatin1(line[2]).toInt() * QString::fromLatin1(line[3]).toInt()),
                      QString::fromLatin1(line[4]).toInt(),
                      QString::fromLatin1(line[0]).startsWith(u'S') ? QStringLiteral("技师小李") : QString()});
        serverSql(QStringLiteral("insert into D_XFLog(R_ID,BNo,HappenTime,HLOG,Operator) "
                                        "values('A01','XF20240305001',?,'退矿泉水 1 瓶','前台收银')"),
                 {QDateTime(QDate(2024, 3, 5), QTime(20, 12))});
    }
};

TEST_F(CheckoutScreens, CheckoutOfAnOpenBill)
{
    TFrmBaseRoomGath window(client.session, client.dm, checkoutDialogs(client.session, client.dm));
    window.RoomID = QStringLiteral("A01");
    window.BillNo = QStringLiteral("XF20240305001");
    window.show();
    ASSERT_TRUE(window.bill().isLoaded());
    // V0001 is attached first, so the bill is pictured with its card.
    ASSERT_TRUE(window.bill().attachCardByNumber(QStringLiteral("V0001")));
    window.settle(SettlementKind::Cash);   // no open shift: refused before any dialog
    EXPECT_EQ(client.ui.prompter->messages(),
              QStringList{client.session.GetMessageText(QStringLiteral("china"), QStringLiteral("2060"))});
    EXPECT_FALSE(window.bill().isSettled());
    // All four lines load, the one with amount -1 included.
    EXPECT_EQ(window.bill().TCDDetail.recordCount(), 4);
    EXPECT_FALSE(window.GTotalEdit->text().isEmpty());
    // The bill has only A01, so the title has a single tile.
    ASSERT_EQ(window.roomTiles->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(window.roomTiles->findChildren<QLabel*>().first()->text(), QStringLiteral("A01"));

    // Pending events are processed so layout and painting settle before the grab.
    QApplication::processEvents();
    save(framed(window), "kvdesk-checkout.png");
}

TEST_F(CheckoutScreens, ChangeWindowWithTheGuestsMoney)
{
    TFrmGathReturn window(client.session);
    // 3428000 units show as a due of 342.80: the quick amount 100 with a typed 0 appended makes
    // 1000, and 1000 - 342.80 = 657.20.
    window.DueAmount = Money::fromUnits(3428000);
    window.show();
    window.quickAmount(QStringLiteral("100"));
    window.typeKey(QStringLiteral("0"));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("657.20"));

    save(framed(window), "kvdesk-change.png");
}

} // namespace
