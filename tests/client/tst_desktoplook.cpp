// How KVDesk meets the desktop: help files and the website when there is nothing to open them
// with, the calendar in Chinese, Ctrl+F1 inside MDI children, dialog frames and titles, the
// program's icon, and the skin of the status bar.
#include "client/DeskTestSupport.h"
#include "framework/session/DesktopCommands.h"
#include "framework/shell/UCDate.h"
#include "framework/widgets/ULanguageEdit.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// A desktop on which nothing can open a file or an address.
class NothingOpens : public DesktopOpener {
public:
    // Records every URL it is asked to open and reports failure each time, so a test can count the
    // attempts that reached the desktop even though nothing opened.
    bool open(const QUrl& url) override
    {
        tried << url;
        return false;
    }
    // Attempts in call order; the first test compares its size with the row's asked count whenever
    // the desktop is set not to open.
    QList<QUrl> tried;
};

// Creates an empty file at path, or truncates one already there, because the tests only need the
// file to exist. A failing ASSERT_TRUE in a void helper returns from the helper only, not from the
// calling test.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Icons are compared through their 16x16 images, so two icons built separately but showing the
// same picture count as equal.
QImage pictureOf(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

TEST(HelpAndWebsite, TheUserIsToldWhenThereIsNothingToOpenOrNothingToOpenItWith)
{
    // One case per row: whether hlp.chm is created among the session's ini files, whether the
    // desktop can open things, the command to run, the message code looked up under "china", and
    // how many open requests the desktop should receive.
    struct Row {
        const char* intent;
        bool helpFileExists;
        bool desktopOpens;
        void (*command)(TCanYinPublic&);
        const char* message;   // nullptr: opened without a word
        int asked;             // how often the desktop was asked to open something
    };
    const auto help = [](TCanYinPublic& session) { openHelpFile(session, QStringLiteral("hlp.chm")); };
    const auto site = [](TCanYinPublic& session) { openWebAddress(session, QStringLiteral("www.example.com")); };
    // An address made only of blanks; its row expects no open request at all, so the command
    // refuses it before asking the desktop.
    const auto noSite = [](TCanYinPublic& session) { openWebAddress(session, QStringLiteral("  ")); };
    const Row rows[] = {
        {"help file opened", true, true, help, nullptr, 1},
        {"no help file", false, true, help, "9221", 0},
        {"help file but no viewer", true, false, help, "9222", 1},
        {"website opened", false, true, site, nullptr, 1},
        {"website but no browser", false, false, site, "9222", 1},
        {"no website address", false, true, noSite, "9223", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        ClientSession client;
        auto nothingOpens = std::make_shared<NothingOpens>();
        // When the row's desktop can open, the session keeps the opener from ClientSession, whose
        // opened list is counted instead of nothingOpens.
        if (!row.desktopOpens)
            client.session.interaction().opener = nothingOpens;
        if (row.helpFileExists)
            touch(client.session.iniPath(QStringLiteral("hlp.chm")));

        row.command(client.session);

        // Each case expects at most one prompt: none, or exactly the text of the row's message
        // code.
        const QStringList expected = row.message
            ? QStringList{client.session.GetMessageText(QStringLiteral("china"), QString::fromLatin1(row.message))}
            : QStringList();
        EXPECT_EQ(client.ui.prompter->texts(), expected);
        // The count is read from whichever opener this row installed, since only one of the two
        // was in use.
        EXPECT_EQ(row.desktopOpens ? client.ui.opener->opened.size() : nothingOpens->tried.size(), row.asked);
    }
}

TEST(HelpAndWebsite, TheMainWindowsCommandsSayWhenNothingOpens)
{
    MainWindow w;
    // With hlp.chm present and a desktop that opens nothing, the help item reaches the desktop and
    // is refused there.
    w.session().interaction().opener = std::make_shared<NothingOpens>();
    touch(w.session().iniPath(QStringLiteral("hlp.chm")));

    for (const char* item : {"mnuHelp", "mnuWebSite"})
        w.frmMain.findChild<QAction*>(QString::fromLatin1(item))->trigger();

    // Two prompts in menu order: 9222 from the help item, then 9223 from the website item.
    EXPECT_EQ(w.ui.prompter->texts(), (QStringList{w.message("9222"), w.message("9223")}));
}

TEST(ChineseCalendar, TheCalendarIsChineseWhateverTheMachinesLocale)
{
    // The default locale is saved and set back at the end, because QLocale::setDefault affects
    // every later test in the process.
    const QLocale machine;
    // An English default shows that the calendar sets its Chinese locale itself rather than
    // inheriting the default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ClientSession client;
    QMdiArea area;
    area.show();

    TFrmCDate* calendar = TFrmCDate::open(area);

    EXPECT_EQ(calendar->calendar()->locale(), chineseLocale());
    // monthName takes a 1-based month, so 5 must come back as the Chinese name for May.
    EXPECT_EQ(calendar->calendar()->locale().monthName(5), QStringLiteral("五月"));
    calendar->mdiSubWindow()->close();
    // Flushing deferred deletes destroys whatever the close scheduled for deletion while area and
    // the session still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QLocale::setDefault(machine);
}

TEST(DialogFrames, ADialogHasNoMinimiseOrMaximiseButtonAndItsTitleFits)
{
    ClientSession client;
    TFrmBase dialog;
    dialog.setWindowTitle(QStringLiteral("员工登陆 示范休闲会所管理系统   Client System        Version: 1.0"));
    dialog.resize(200, 120);

    dialog.show();

    const Qt::WindowFlags flags = dialog.windowFlags();
    // Without CustomizeWindowHint the minimise and maximise hints below would be left to the
    // window manager.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "else the window manager chooses the buttons";
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The dialog was resized to 200 pixels wide, so showing it must widen the dialog until the
    // whole long mixed-script title fits.
    EXPECT_GT(dialog.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()));
}

TEST(DialogFrames, MdiChildrenKeepTheirButtonsAndCarryTheProgramsIcon)
{
    installChineseDesktop(*qApp);
    MainWindow w;
    w.frmMain.show();

    TFrmCDate* calendar = TFrmCDate::open(*w.frmMain.mdiArea());

    QMdiSubWindow* sub = calendar->mdiSubWindow();
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Unlike the dialog frame above, an MDI child keeps its minimise button and opens maximised.
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(pictureOf(sub->windowIcon()), pictureOf(programIcon()));
    EXPECT_EQ(pictureOf(w.frmMain.windowIcon()), pictureOf(programIcon()));
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CaptionKey, CtrlF1EditsTheCaptionsOfTheFocusedMdiChildOrElseOfTheMainWindow)
{
    MainWindow w;
    w.frmMain.show();
    // Key clicks go to the focus widget, which needs an active window; the ASSERT stops the test
    // if the platform never activates it.
    QApplication::setActiveWindow(&w.frmMain);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.frmMain));
    QStringList sections;
    // Each Ctrl+F1 runs one modal caption editor through the runner, and the script records the
    // section it was opened for. Two scripts are queued, one for each key press.
    const auto recordSection = [&](QDialog& dialog) { sections << static_cast<TFrmLanguageEdit&>(dialog).section(); };
    w.ui.runner->scripts << recordSection << recordSection;
    TFrmCDate* calendar = TFrmCDate::open(*w.frmMain.mdiArea());

    calendar->calendar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ControlModifier);
    // The navigation pages lie outside any MDI child, so this second press must edit the main
    // window's section.
    w.frmMain.navigationPages()->setFocus();
    QTest::keyClick(w.frmMain.navigationPages(), Qt::Key_F1, Qt::ControlModifier);

    // Sections in press order: first the calendar child, then the main window.
    EXPECT_EQ(sections, (QStringList{QStringLiteral("FrmCDate"), QStringLiteral("FrmMain")}));
    calendar->mdiSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Skin, TheStoredChoiceTicksTheBoxAndTheBoxAppliesAndStoresTheSkin)
{
    TestServer server{demoServer()};
    MainWindow w;
    useServer(server.port());
    // A login seam that always succeeds lets FormShow run without a login dialog.
    w.frmMain.seams().login = [](TFrmMain&) { return true; };
    // The choice is stored before FormShow, which must read it to tick the box and apply the skin.
    w.session().WriteClientSetting(QStringLiteral("ClientSkin"), QStringLiteral("true"));
    // The palette before showing is the desktop's own and serves as the reference for the
    // unskinned state.
    const QColor desktopWindow = QApplication::palette().color(QPalette::Window);

    ASSERT_TRUE(w.frmMain.FormShow());

    EXPECT_TRUE(w.frmMain.skinBox()->isChecked());
    const QColor skinned = QApplication::palette().color(QPalette::Window);
    EXPECT_NE(skinned, desktopWindow);
    // Each toggle writes the setting at once and swaps the application palette. Comparing against
    // skinned shows that reapplying the skin gives the same palette as the first time.
    w.frmMain.skinBox()->setChecked(false);
    EXPECT_EQ(w.session().ReadClientSetting(QStringLiteral("ClientSkin")), QStringLiteral("false"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktopWindow);
    w.frmMain.skinBox()->setChecked(true);
    EXPECT_EQ(w.session().ReadClientSetting(QStringLiteral("ClientSkin")), QStringLiteral("true"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), skinned);
    // Unticking restores the desktop palette, as checked above, before the window shuts down.
    w.frmMain.skinBox()->setChecked(false);
    w.frmMain.Shutdown();
}
