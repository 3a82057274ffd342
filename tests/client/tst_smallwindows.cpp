// The background page, the about box and the calendar window.
#include "client/MainWindowFixture.h"
#include "common/server/TestServer.h"
#include "framework/widgets/DataLabel.h"
#include "framework/shell/UAbout.h"
#include "framework/shell/UBG.h"
#include "framework/shell/UCDate.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// An 8×8 red image saved as PNG in memory; it only has to decode into a non-null pixmap.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The branding database with the given row values, before any window opens it.
void brand(const QString& http, const QString& about = {}, const QByteArray& image = {})
{
    // Creates the branding database if it is missing, then sets Http, About and AboutImg on every
    // DBOEM row. An empty image is stored as null.
    const QString path = Home::pathForWriting(QString::fromUtf16(schema::BrandingDatabaseName));
    schema::ensureBrandingDatabase(path);
    db::Database database = db::Database::open(path);
    database.prepare(QStringLiteral("update DBOEM set Http=?, About=?, AboutImg=?"))
        .bindAll({http, about, image.isEmpty() ? QVariant() : QVariant(image)})
        .execute();
}

} // namespace

TEST(BackgroundPage, WithoutMainJpgThePictureStaysEmptyWithoutAnError)
{
    MainWindow w;
    w.frmMain.show();
    TFrmBG background(w.frmMain);
    // Without main.jpg the page stays empty and raises no prompt.
    background.showInBackground(*w.frmMain.mdiArea());

    EXPECT_FALSE(background.hasPicture());
    EXPECT_TRUE(w.ui.prompter->prompts.isEmpty());
    EXPECT_EQ(child<QTabWidget>(background, "bsSkinPageControl1").tabText(0), QStringLiteral("系统导航图片"));
    EXPECT_EQ(child<QTabWidget>(background, "bsSkinPageControl1").currentIndex(), 0);
    // The page's subwindow fills the whole viewport of the MDI area.
    EXPECT_EQ(background.mdiSubWindow()->geometry(), w.frmMain.mdiArea()->viewport()->rect());
    // Closing the subwindow is refused, so the page stays visible.
    EXPECT_FALSE(background.mdiSubWindow()->close());
    EXPECT_TRUE(background.isVisible());
}

TEST(BackgroundPage, ShowsMainJpgAndTheVendorAddressOnceConnected)
{
    TestServer server;
    MainWindow w;
    // The picture is saved in PNG format under the name main.jpg, and the page still loads it.
    QImage(4, 4, QImage::Format_RGB32).save(w.session().iniPath(QStringLiteral("main.jpg")), "PNG");
    // The branding is written before any window opens the database.
    brand(QStringLiteral("www.example.com"));
    useServer(server.port());
    w.frmMain.show();
    TFrmBG background(w.frmMain);
    background.showInBackground(*w.frmMain.mdiArea());
    EXPECT_TRUE(background.hasPicture());

    // The vendor address is checked only after ConnectServer has succeeded.
    ASSERT_TRUE(w.frmMain.ConnectServer());

    EXPECT_EQ(background.address(), QStringLiteral("www.example.com"));
    // Emits the link signal directly as a click would. The opener records the URL, whose host is
    // checked.
    emit child<DataLabel>(background, "WebBrowser1").linkActivated(background.address());
    ASSERT_EQ(w.ui.opener->opened.size(), 1);
    EXPECT_EQ(w.ui.opener->opened[0].host(), QStringLiteral("www.example.com"));
}

TEST(AboutBox, ShowsTheBrandingAndAnyKeyClosesIt)
{
    ClientSession client;
    brand(QString(), QStringLiteral("关于本系统"), pngBytes());
    // Branding is opened before the about box is built, so the box can read it.
    client.dm.openBranding();
    TFrmAbout about(client.dm);
    about.show();

    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于--") + QCoreApplication::applicationName());
    EXPECT_EQ(child<DataLabel>(about, "DBText1").text(), about.branding().title);
    EXPECT_EQ(child<DataLabel>(about, "DBText2").text(), about.branding().title);
    EXPECT_EQ(child<DataLabel>(about, "DBMemo1").text(), QStringLiteral("关于本系统"));
    EXPECT_FALSE(child<DataLabel>(about, "DBImage1").pixmap().isNull());
    EXPECT_FALSE(about.branding().title.isEmpty());

    // Each key is sent to a freshly shown box, and any of them accepts and hides it.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Space}) {
        about.show();
        QTest::keyClick(&about, key);
        EXPECT_FALSE(about.isVisible()) << key;
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
}

TEST(CalendarWindow, OneInstanceBroughtToTheFrontAndMadeAgainAfterClosing)
{
    ClientSession client;
    QMdiArea area;
    area.resize(600, 400);
    area.show();

    TFrmCDate* first = TFrmCDate::open(area);
    // A second open returns the existing instance and adds no second subwindow.
    TFrmCDate* second = TFrmCDate::open(area);

    EXPECT_EQ(first, second);
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("万年历"));
    EXPECT_TRUE(first->mdiSubWindow()->isMaximized());
    EXPECT_EQ(area.activeSubWindow(), first->mdiSubWindow());

    first->mdiSubWindow()->close();
    // Deleting the closed window is deferred, so posted deletes are flushed before instance() is
    // expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFrmCDate::instance(), nullptr);
    EXPECT_TRUE(area.subWindowList().isEmpty());

    TFrmCDate* third = TFrmCDate::open(area);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(area.subWindowList().size(), 1);
    // Closed and deleted here, so no calendar instance is left over for later tests.
    third->mdiSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
