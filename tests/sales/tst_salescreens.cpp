// The sale window and the cashier over the demo data, as the desk sees them, and their captions
// in the shipped caption file. With KV_SCREENSHOT_DIR set, the pictures are written there
// (docs/screenshots keeps them):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/sales/tst_sales --gtest_filter='SaleScreens.*'
#include "client/ServerSession.h"
#include "common/ScreenshotSupport.h"
#include "members/MemberTestSupport.h"
#include "sales/UBaseSale.h"
#include "sales/UBaseSalePos.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

using namespace kv;
using namespace kv::sales;
using namespace kv::test;

namespace {

class SaleScreens : public DemoDeskTest {
protected:
    static QImage picture(QWidget& window) { return withTitleBar(window.grab().toImage(), window.windowTitle()); }

    // The venue's own background for the cashier: a quiet gradient with the company's initials.
    void writeBackground()
    {
        QImage image(1600, 1000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1600, 1000);
        gradient.setColorAt(0, QColor(0x1d, 0x3b, 0x5c));
        gradient.setColorAt(1, QColor(0x6a, 0x8f, 0xb3));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        ASSERT_TRUE(image.save(client.session.iniPath(QStringLiteral("main.jpg")), "JPG"));
    }
};

} // namespace

TEST_F(SaleScreens, TheSaleWindowWithASaleBeingEntered)
{
    TFrmBaseSale window(client.session, client.dm);
    window.resize(1280, 820);
    window.show();
    QApplication::setActiveWindow(&window);
    client.session.dialogs().findMember = [] { return qint64(0); };
    window.newRecord();
    typeInto(window.edtVIP, QStringLiteral("V0001"));
    typeInto(window.edtNo, QStringLiteral("G010"));
    // Typed, as at the desk, so that the line's points follow the quantity.
    window.edtAmount->clear();
    QTest::keyClicks(window.edtAmount, QStringLiteral("2"));
    EXPECT_EQ(window.edtRecord->text(), QStringLiteral("8")) << "4 points a unit";
    window.saveLineAndAdd();
    typeInto(window.edtNo, QStringLiteral("SGPP"));
    window.saveLineAndAdd();
    typeInto(window.edtNo, QStringLiteral("S003"));
    QApplication::processEvents();
    EXPECT_EQ(window.sale().TCDSale.recordCount(), 3);
    const QImage image = picture(window);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-member-sale.png");
}

TEST_F(SaleScreens, TheCashierOverTheVenuesPicture)
{
    writeBackground();
    client.session.LocalCompanyName = QStringLiteral("示范休闲会所");
    client.session.LocalCompanyTel = QStringLiteral("020-12345678");
    client.session.LocalCompanyFax = QStringLiteral("020-12345679");
    client.session.RecordType = 1;
    TFrmBaseSalePos cashier(client.session, client.dm);
    cashier.show();
    QApplication::setActiveWindow(&cashier);
    QApplication::processEvents();
    EXPECT_TRUE(cashier.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(cashier.hasBackground());
    // The virtual screen is small: the picture shows the window as a till's screen would.
    cashier.setWindowState(Qt::WindowNoState);
    cashier.resize(1280, 860);
    for (const char* text : {"V0003", "G006", "G013", "S005"}) {
        cashier.edtNo->setText(QString::fromLatin1(text));
        cashier.boxEntered();
    }
    cashier.sale().TCDSale.moveTo(1);
    cashier.edtNo->setText(QStringLiteral("2"));
    cashier.setQuantityFromBox();
    QApplication::processEvents();
    const QImage image = picture(cashier);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-cashier.png");
}

TEST_F(SaleScreens, EveryCaptionOfTheSaleWindowsIsInTheCaptionFile)
{
    QFile captions(client.session.iniPath(QStringLiteral("language.cs")));
    ASSERT_TRUE(captions.open(QIODevice::ReadOnly));
    const QByteArray before = captions.readAll();
    captions.close();
    {
        TFrmBaseSale window(client.session, client.dm);
        window.show();
        TFrmBaseSalePos cashier(client.session, client.dm);
        cashier.show();
    }
    ASSERT_TRUE(captions.open(QIODevice::ReadOnly));
    EXPECT_EQ(captions.readAll(), before) << "captions missing from the file were added to it";
}
