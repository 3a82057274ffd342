// Renders KVDesk's login, main window, a confirmation box and the calendar over the demo data,
// in Chinese as the program shows them. With KV_SCREENSHOT_DIR set, the pictures are written there
// (docs/screenshots is where the project keeps them):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/client/tst_client --gtest_filter='Screenshots.*'
#include "client/DeskTestSupport.h"
#include "common/ScreenshotSupport.h"
#include "framework/connection/ServerWait.h"
#include "framework/shell/UBG.h"
#include "framework/operators/UBaseLogin.h"
#include "framework/shell/UCDate.h"
#include "ui/ChineseDesktop.h"

#include <QDir>
#include <QCalendarWidget>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QPainter>
#include <QPixmap>

using namespace kv;
using namespace kv::test;

namespace {

// Fixture with a 1280×800 main window on the demo server, the Chinese desktop installed, the
// background form shown in the MDI area and the framework windows registered. Each test draws one
// picture and passes it to save.
class Screenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        installChineseDesktop(*qApp);
        useServer(server.port());
        w.frmMain.resize(1280, 800);
        w.frmMain.show();
        background = new TFrmBG(w.frmMain);
        background->showInBackground(*w.frmMain.mdiArea());
        registerFrameworkWindows(w.frmMain);
    }

    void TearDown() override
    {
        w.frmMain.Shutdown();
    }

    // Replaces the login seam with a direct log-in as 01, so FormShow goes ahead without a dialog.
    // Timer1Timer is then called by hand instead of waiting for the timer.
    void logInTheFrontDesk()
    {
        w.frmMain.seams().login = [](TFrmMain& main) {
            logInAs(main.session(), main.dm().SocketCon(), QStringLiteral("01"));
            return true;
        };
        ASSERT_TRUE(w.frmMain.FormShow());
        w.frmMain.Timer1Timer();
    }

    // The main window with a dialog drawn over it where the window system would put it.
    QImage mainWindowWith(const QImage& dialog)
    {
        QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
        QPainter painter(&picture);
        painter.drawImage((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 3, dialog);
        return picture;
    }

    ProgramName programName{DeskProgramName};
    TestServer server{demoServer()};
    MainWindow w;
    TFrmBG* background = nullptr;
};

} // namespace

TEST_F(Screenshots, LoginOverTheMainWindow)
{
    QImage picture;
    // The seam shows the real login dialog, fills it and grabs it. It returns false so the login
    // never completes and FormShow reports failure.
    w.frmMain.seams().login = [&](TFrmMain& main) {
        TFrmBaseLogin login(main.session(), main.dm(), main.windowTitle(), &main);
        login.show();
        setText(login, "edtUserID", QStringLiteral("01"));
        setText(login, "edtPWD", TestPassword);
        picture = mainWindowWith(withTitleBar(login.grab().toImage(), login.windowTitle()));
        return false;
    };

    EXPECT_FALSE(w.frmMain.FormShow());

    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-login.png");
}

TEST_F(Screenshots, MainWindowOfTheFrontDesk)
{
    logInTheFrontDesk();
    w.frmMain.navigationPages()->setCurrentIndex(0);

    const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());

    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-main.png");
}

TEST_F(Screenshots, ConfirmationBoxInChinese)
{
    logInTheFrontDesk();
    // Real message boxes are used instead of the test prompter, so the box is drawn as users see
    // it.
    w.session().interaction().prompter = std::make_shared<MessageBoxPrompter>();
    QImage box;
    QStringList buttons;
    QTimer poll;
    // The box runs its own modal loop inside close(), so a 10 ms timer finds it. It grabs the box
    // once (the isNull check), records the button texts and answers No.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible() || !box.isNull())
            return;
        for (QAbstractButton* button : shown->buttons())
            buttons << button->text();
        box = withTitleBar(shown->grab().toImage(), shown->windowTitle());
        shown->button(QMessageBox::No)->click();
    });
    poll.start(10);

    // Answering No keeps the main window open, so close() returns false.
    EXPECT_FALSE(w.frmMain.close());

    ASSERT_FALSE(box.isNull());
    // The button texts are accepted with or without the & that marks the shortcut.
    EXPECT_TRUE(buttons.contains(QStringLiteral("是(Y)")) || buttons.contains(QStringLiteral("是(&Y)")))
        << buttons.join(u',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("否(N)")) || buttons.contains(QStringLiteral("否(&N)")))
        << buttons.join(u',').toStdString();
    const QImage picture = mainWindowWith(box);
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-confirm.png");
}

TEST_F(Screenshots, CalendarInChinese)
{
    logInTheFrontDesk();
    w.frmMain.findChild<QAction*>(QStringLiteral("mnuCalendar"))->trigger();
    // The calendar window is reached through its instance once the menu action has opened it.
    TFrmCDate* calendar = TFrmCDate::instance();
    ASSERT_NE(calendar, nullptr);
    calendar->calendar()->setSelectedDate(QDate(2024, 5, 6));

    const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());

    EXPECT_TRUE(showsSomething(picture));
    // The calendar's locale names the fifth month in Chinese.
    EXPECT_EQ(calendar->calendar()->locale().monthName(5), QStringLiteral("五月"));
    save(picture, "kvdesk-calendar.png");
    calendar->mdiSubWindow()->close();
}

TEST_F(Screenshots, WaitingForTheServer)
{
    logInTheFrontDesk();
    TFrmServerWait waiting(&w.frmMain);
    waiting.showWaited(std::chrono::seconds(16), true);
    waiting.show();
    QCoreApplication::processEvents();

    const QImage picture = mainWindowWith(withTitleBar(waiting.grab().toImage(), waiting.windowTitle()));

    // With the waiting dialog shown this way, its disconnect button is visible.
    EXPECT_TRUE(waiting.disconnectButton()->isVisible());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-server-wait.png");
}
