// The member windows over the demo data, as the front desk sees them. With KV_SCREENSHOT_DIR set,
// the pictures are written there (docs/screenshots keeps them):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/members/tst_members --gtest_filter='MemberScreens.*'
#include "client/ServerSession.h"
#include "common/ScreenshotSupport.h"
#include "dataset/ClientDataset.h"
#include "members/UBaseVIP.h"
#include "members/UBaseVIPAlter.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPMoney.h"
#include "members/UBaseVIPSearch.h"

#include <QComboBox>
#include <QTabWidget>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// A member's photo as a camera would give it: a head and shoulders before a light wall.
QImage drawnPortrait()
{
    // The image is filled before anything is painted because a new QImage's pixels are
    // uninitialized. Format_RGB32 has no alpha channel, so the picture saves to BMP as drawn.
    QImage image(300, 360, QImage::Format_RGB32);
    image.fill(QColor(0xdd, 0xe6, 0xee));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x4f, 0x7f));
    // This ellipse spans y 230 to 450, which runs past the image's 360-pixel height. Only its
    // upper part shows, and that part forms the shoulders under the head drawn next.
    painter.drawEllipse(QRect(40, 230, 220, 220));
    painter.setBrush(QColor(0xf1, 0xc2, 0x9b));
    painter.drawEllipse(QRect(95, 80, 110, 135));
    painter.setBrush(QColor(0x30, 0x24, 0x1c));
    // Qt measures angles in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
    // 120x90 rectangle as hair. It starts at y 70, above the head's top at y 80.
    painter.drawChord(QRect(90, 70, 120, 90), 0, 180 * 16);
    return image;
}

class MemberScreens : public DemoDeskTest {
protected:
    void SetUp() override
    {
        DemoDeskTest::SetUp();
        // Set after the base setup, so it overrides the mode the demo session starts with before
        // any window in these tests is built.
        client.session.CardInputMode = 1;
    }

    // grab() renders only the widget itself, without the window frame, so a title bar carrying the
    // window's title is drawn onto the saved picture.
    static QImage picture(QWidget& window) { return withTitleBar(window.grab().toImage(), window.windowTitle()); }
};

} // namespace

TEST_F(MemberScreens, EditorOfADemoMemberWithAPhoto)
{
    // The photo goes into the VIPimage folder under the application directory. mkpath also
    // succeeds when the folder already exists, so repeated runs pass.
    const QString folder = QDir(client.session.AppDir).filePath(QStringLiteral("VIPimage"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(drawnPortrait().save(QDir(folder).filePath(QStringLiteral("V0001.bmp")), "BMP"));
    // V0001's row is pointed at the file name just saved, so the editor loads the drawn portrait
    // as the member's photo.
    serverSql(QStringLiteral("update P_VIP set VIPImage='V0001.bmp',VIPCardNo='440101198503150016',"
                             "VIPBirthDate=31121 where P_VIP='V0001'"));
    ClientDataset found;
    found.setConnection(&client.dm.SocketCon());
    // The editor is opened by the member's Aut_ID rather than its code, so the key is looked up
    // first.
    found.open(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V0001'"));
    const qint64 member = found.field(QStringLiteral("Aut_ID")).asInteger();
    TFrmBaseVIPEdit editor(client.session, client.dm);
    editor.setEditAutId(member);
    editor.show();
    // Sized to its size hint so the picture frames the laid-out content rather than an arbitrary
    // initial size.
    editor.resize(editor.sizeHint());
    // Pending layout and paint events run here, before the checks and the grab, so the picture
    // shows the filled-in window.
    QApplication::processEvents();
    EXPECT_FALSE(editor.shownPhoto().isNull());
    const QImage image = picture(editor);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-member-editor.png");
}

TEST_F(MemberScreens, LookupWaitingForANumber)
{
    TFrmBaseVIPSearch lookup(client.session, client.dm);
    lookup.show();
    // The number is only typed, and the window is pictured before anything is searched.
    lookup.Edit1->setText(QStringLiteral("13900000001"));
    QApplication::processEvents();
    const QImage image = picture(lookup);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-member-lookup.png");
}

TEST_F(MemberScreens, TopUpOfADemoCard)
{
    ClientDataset found;
    found.setConnection(&client.dm.SocketCon());
    found.open(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V0007'"));
    TFrmBaseVIPMoney window(client.session, client.dm);
    window.MemberAutID = found.field(QStringLiteral("Aut_ID")).asInteger();
    window.show();
    window.paidBox()->setText(QStringLiteral("500"));
    window.creditedBox()->setText(QStringLiteral("550"));
    window.memoBox()->setText(QStringLiteral("充500送50"));
    QApplication::processEvents();
    // No OK is pressed, so the typed amounts are not saved. The picture shows the voucher as typed
    // next to the card's stored balance.
    EXPECT_EQ(window.shownValue(QStringLiteral("VIPMoney")), QStringLiteral("1570.00"));
    const QImage image = picture(window);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-topup.png");
}

TEST_F(MemberScreens, MemberList)
{
    TFrmBaseVIP list(client.session, client.dm);
    list.show();
    list.resize(1180, 620);
    QApplication::processEvents();
    EXPECT_GE(list.TCD().recordCount(), 10);
    const QImage image = picture(list);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-member-list.png");
}

TEST_F(MemberScreens, RemindersOfTheDemoMembers)
{
    // The setting is written before the window is built. The reminder lists are then checked right
    // after showing, with no further call to fill them.
    client.session.WriteClientSetting(QStringLiteral("VIPAlterMoney"), QStringLiteral("100"));
    TFrmBaseVIPAlter window(client.session, client.dm);
    window.show();
    window.resize(760, 360);
    QApplication::processEvents();
    // Only the birthday list is checked for an exact count; the expiry and money lists are checked
    // for lower bounds.
    EXPECT_EQ(window.CDBirth.recordCount(), 2) << "the demo's solar birthdays in the coming days";
    EXPECT_GE(window.CDOutDate.recordCount(), 3);
    EXPECT_GE(window.CDOutMoney.recordCount(), 2);
    const QImage image = picture(window);
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvdesk-member-reminders.png");
}
