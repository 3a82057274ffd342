// KVDesk's main window against a real server with the demo rows: commands and rights, the report
// bar, the clock and the marquee, capture mode, the workflow page and the navigation panel, and
// the captions of the windows shipped in the default caption file.
#include "client/DeskTestSupport.h"
#include "framework/widgets/DataLabel.h"
#include "framework/session/DefaultFiles.h"
#include "framework/session/StatusTexts.h"
#include "framework/operators/UBaseEditPWD.h"
#include "framework/operators/UBaseLogin.h"
#include "framework/shell/ULockComputer.h"
#include "framework/operators/URight.h"
#include "framework/shell/WorkflowPage.h"
#include "framework/grids/ListWindow.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBox>
#include <QToolButton>

using namespace kv;
using namespace kv::test;

namespace {

class MainWindowCommands : public ConnectedMainWindow {
protected:
    // A stand-in for a later window, registered for the command.
    void registerStandIn(int tag, const char* name)
    {
        // The factory keeps name as a pointer, not a copy, so the string must outlive the
        // registration, as the string literals passed here do.
        w.frmMain.commands().registerWindow(tag, [this, name](QWidget* owner) -> TFrmBase* {
            // Counted before the window is built, so each call of the factory counts, whatever
            // then happens to the window.
            ++standInsMade;
            auto* window = new TFrmBase(owner);
            // The object name is what the tests compare with the active subwindow's widget to
            // learn which command opened it.
            window->setObjectName(QString::fromLatin1(name));
            return window;
        });
    }

    QList<QToolButton*> reportButtons(int section)
    {
        // Only the buttons placed directly on the section page are returned; any button nested
        // deeper inside it is left out.
        return w.frmMain.reportBar()->widget(section)->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    }

    int sectionOf(const QString& title)
    {
        // Returns the first section whose title matches exactly, or -1, which the callers'
        // ASSERT_GE checks reject.
        for (int i = 0; i < w.frmMain.reportBar()->count(); ++i) {
            if (w.frmMain.reportBar()->itemText(i) == title)
                return i;
        }
        return -1;
    }

    QStringList logEntries()
    {
        QStringList values;
        // Reads the PSetALog section of errorlog.ini in the session's home and keeps only the
        // values, in file order.
        for (const IniEntry& entry :
             IniFile(w.session().iniPath(QStringLiteral("errorlog.ini"))).readSection(QStringLiteral("PSetALog")))
            values << entry.value;
        return values;
    }

    int standInsMade = 0;
};

} // namespace

TEST_F(MainWindowCommands, TheFrontDeskIsRefusedWhatItWasNotGranted)
{
    logIn(QStringLiteral("01"));
    registerStandIn(3009, "FrmBaseRoomStatus");

    // Operator 01 has no grant for 1004: message 0011 is prompted and the runner shows nothing.
    w.frmMain.RunCommand(1004);   // operators and rights: not granted
    EXPECT_EQ(prompts(), QStringList{message("0011")});
    EXPECT_TRUE(w.ui.runner->shown.isEmpty());

    // 3009 is granted, so it goes through the registered factory and its window becomes the active
    // subwindow.
    w.frmMain.RunCommand(3009);   // room board: granted, opened as a list window
    EXPECT_EQ(standInsMade, 1);
    EXPECT_EQ(w.frmMain.mdiArea()->activeSubWindow()->widget()->objectName(), QStringLiteral("FrmBaseRoomStatus"));

    registerStandIn(3010, "FrmBaseRoomOrder");
    w.frmMain.RunCommand(3010);   // reservations: granted
    EXPECT_EQ(standInsMade, 2);

    // Once the right row is deleted, the command is refused: a missing row counts as no right. The
    // prompt count rising to 2 while standInsMade stays at 2 shows it was refused and not opened.
    storeSql(server, QStringLiteral("delete from B_UserRight where MTag='3009'"));
    w.frmMain.RunCommand(3009);   // its right row gone: refused, not opened to everybody
    EXPECT_EQ(prompts().last(), message("0011"));
    EXPECT_EQ(prompts().size(), 2);
    EXPECT_EQ(standInsMade, 2);
}

TEST_F(MainWindowCommands, TheSystemOperatorReachesTheFrameworkWindows)
{
    logIn(QStringLiteral("00"));
    // The system operator gets both framework windows, shown through the runner under their object
    // names, in call order and with no prompt.
    w.frmMain.RunCommand(1004);
    w.frmMain.RunCommand(1002);
    EXPECT_EQ(w.ui.runner->shown, (QStringList{"FrmRight", "FrmBaseEditPWD"}));
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(MainWindowCommands, TheReportBarHasASectionPerClassAndCountsImages)
{
    logIn(QStringLiteral("01"));
    w.frmMain.BuildReportBar();
    // A second build must replace the first, so the count stays 2 rather than growing to 4.
    w.frmMain.BuildReportBar();   // built again, not added to

    ASSERT_EQ(w.frmMain.reportBar()->count(), 2);
    const int business = sectionOf(QStringLiteral("营业报表"));
    const int members = sectionOf(QStringLiteral("会员报表"));
    ASSERT_GE(business, 0);
    ASSERT_GE(members, 0);
    const QList<QToolButton*> items = reportButtons(business);
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0]->text(), QStringLiteral("营业单据明细"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("消费项目统计"));
    // Each section: its own number, one per item, one skipped.
    int image = 0;
    // Worked numbering: section 0 takes 0, its 7 items take 1 to 7, 8 is skipped, section 1 takes
    // 9 and its items follow from 10.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.frmMain.reportBar()->widget(i)->property("imageIndex").toInt(), image++);
        for (QToolButton* item : reportButtons(i))
            EXPECT_EQ(item->property("imageIndex").toInt(), image++);
        ++image;
    }

    QStringList opened;
    w.frmMain.registerReportViewer([&](QWidget* owner, const ReportDefinition& report) {
        opened << report.rid;
        return new TFrmBase(owner);
    });
    // 201 is a member report the front desk was not granted: the click prompts 0011 and opens no
    // viewer.
    reportButtons(members)[0]->click();   // 201: not granted to the front desk
    EXPECT_EQ(prompts(), QStringList{message("0011")});
    // 101 is granted: the viewer factory receives the definition whose rid is YY001, and no prompt
    // is added.
    items[0]->click();                    // 101: granted
    EXPECT_EQ(opened, QStringList{"YY001"});
    EXPECT_EQ(prompts().size(), 1);
}

TEST_F(MainWindowCommands, AReportOpensInItsViewerOnlyWhenExactlyOneRowHasItsNumber)
{
    logIn(QStringLiteral("00"));
    w.frmMain.BuildReportBar();
    QList<ReportDefinition> opened;
    w.frmMain.registerReportViewer([&](QWidget* owner, const ReportDefinition& report) {
        opened << report;
        auto* viewer = new TFrmBase(owner);
        viewer->setObjectName(QStringLiteral("FrmRep"));
        return viewer;
    });

    // With exactly one row for 201, its definition reaches the viewer with its name, form name,
    // date field and SQL, and the runner shows the viewer.
    w.frmMain.OpenReport(QStringLiteral("201"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].name, QStringLiteral("会员充值明细"));
    EXPECT_EQ(opened[0].frmName, QStringLiteral("RepHY001"));
    EXPECT_EQ(opened[0].dateField, QStringLiteral("P_Date"));
    EXPECT_TRUE(opened[0].sql0.startsWith(QStringLiteral("select PYID")));
    EXPECT_EQ(w.ui.runner->shown, QStringList{"FrmRep"});

    // Neither a missing number nor a duplicated one opens a viewer, and neither prompts; the
    // checks after 168 cover both cases.
    w.frmMain.OpenReport(QStringLiteral("999"));   // no such report
    // A second S_Rep row with iTag 201 is inserted, then the bar is rebuilt so the duplicate is
    // seen.
    storeSql(server, QStringLiteral("insert into S_Rep(iTag,RID,RName,iClass) values('201','HY009','重复','会员报表')"));
    w.frmMain.BuildReportBar();
    w.frmMain.OpenReport(QStringLiteral("201"));   // two rows
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(MainWindowCommands, AnOpenWindowNamedAfterTheReportIsBroughtToTheFront)
{
    logIn(QStringLiteral("00"));
    w.frmMain.BuildReportBar();
    auto* list = new TFrmBase;
    list->setObjectName(QStringLiteral("RepYY001"));
    list->showInMdiArea(*w.frmMain.mdiArea());
    auto* other = new TFrmBase;
    other->setObjectName(QStringLiteral("Other"));
    other->showInMdiArea(*w.frmMain.mdiArea());
    w.frmMain.mdiArea()->setActiveSubWindow(other->mdiSubWindow());

    // An open window already named RepYY001 is made active again; the test expects no prompt and
    // no viewer, since none was registered.
    w.frmMain.OpenReport(QStringLiteral("101"));

    EXPECT_EQ(w.frmMain.mdiArea()->activeSubWindow(), list->mdiSubWindow());
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(MainWindowCommands, TheReportDesignerIsOnlyForSystemOperators)
{
    int designers = 0;
    w.frmMain.registerReportDesigner([&](QWidget* owner) {
        ++designers;
        return new TFrmBase(owner);
    });
    logIn(QStringLiteral("01"));
    // A double-click on the connection panel of the status bar is one way into the designer;
    // OpenReportDesigner is the direct way in.
    auto& connectionPanel = child<DataLabel>(w.frmMain, "StatusConnection");
    QTest::mouseDClick(&connectionPanel, Qt::LeftButton);
    EXPECT_EQ(prompts(), QStringList{message("0011")});
    w.frmMain.OpenReportDesigner();
    EXPECT_EQ(designers, 0);

    // As operator 00, both ways build a designer, one each, raising the count to 2.
    logIn(QStringLiteral("00"));
    QTest::mouseDClick(&connectionPanel, Qt::LeftButton);
    EXPECT_EQ(designers, 1);
    w.frmMain.OpenReportDesigner();
    EXPECT_EQ(designers, 2);
    EXPECT_EQ(prompts().size(), 2);
}

TEST_F(MainWindowCommands, WorkflowLinksRunTheirCommandAndABrokenOneIsOnlyLogged)
{
    logIn(QStringLiteral("00"));
    registerStandIn(2002, "FrmBaseGoods");
    // The page a new home gets is written in GBK and read back as such.
    EXPECT_TRUE(isGbkEncodable(QString::fromUtf8(defaultWorkflowPage())));
    EXPECT_TRUE(w.frmMain.workflowPage()->toPlainText().contains(QStringLiteral("营业开始")));

    // Both links name 2002, but only one window is built and only one subwindow exists, so the
    // second link reuses the open window.
    w.frmMain.followWorkflowLink(QUrl(QStringLiteral("x@2002")));
    w.frmMain.followWorkflowLink(QUrl(QStringLiteral("@2002")));
    EXPECT_EQ(standInsMade, 1);
    EXPECT_EQ(w.frmMain.mdiArea()->subWindowList().size(), 1);

    // A link with no number after the @ prompts nothing; one error log entry ending with the
    // address is written instead.
    w.frmMain.followWorkflowLink(QUrl(QStringLiteral("x@abc")));
    EXPECT_TRUE(prompts().isEmpty());
    const QStringList log = logEntries();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("x@abc")));

    // An ordinary web address is not a command; it is passed to the opener with its host intact.
    w.frmMain.followWorkflowLink(QUrl(QStringLiteral("http://www.example.com/")));
    ASSERT_EQ(w.ui.opener->opened.size(), 1);
    EXPECT_EQ(w.ui.opener->opened[0].host(), QStringLiteral("www.example.com"));
}

// The member sale (3002) is on no menu: the workflow page is its way in, clicked as staff do.
TEST_F(MainWindowCommands, TheMemberSaleIsReachedFromTheShippedWorkflowPage)
{
    logIn(QStringLiteral("00"));
    registerStandIn(3002, "FrmBaseSale");
    WorkflowPage& page = *w.frmMain.workflowPage();
    ASSERT_TRUE(page.toHtml().contains(QStringLiteral("@3002")));
    // The link as staff see it: the words 会员消费, and what a click on them follows.
    QString href;
    // Both loops walk the page's text fragments until the one reading 会员消费 is found; the outer
    // loop stops after the block that held it.
    for (QTextBlock block = page.document()->begin(); block.isValid() && href.isEmpty(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().text() == QStringLiteral("会员消费"))
                href = fragment.fragment().charFormat().anchorHref();
        }
    }
    ASSERT_FALSE(href.isEmpty());
    // Emitting anchorClicked sends the address down the same path a user's click takes, rather
    // than calling followWorkflowLink directly.
    emit page.anchorClicked(QUrl(href));

    EXPECT_EQ(standInsMade, 1);
    ASSERT_EQ(w.frmMain.mdiArea()->subWindowList().size(), 1);
}

TEST(WorkflowLinks, TheNumberAfterTheFirstAtSignIsTheCommand)
{
    struct Case {
        QString address;
        WorkflowLink::Kind kind;
        int tag;
    };
    // Text before the first @ is ignored. Only digits may follow it: a second @, a non-digit or
    // nothing at all makes the link Malformed with tag 0. An address with no @ is one to Follow.
    const Case cases[] = {
        {QStringLiteral("@3009"), WorkflowLink::Kind::Command, 3009},
        {QStringLiteral("inf.htm@2002"), WorkflowLink::Kind::Command, 2002},
        {QStringLiteral("@0"), WorkflowLink::Kind::Command, 0},
        {QStringLiteral("@12@3"), WorkflowLink::Kind::Malformed, 0},
        {QStringLiteral("@"), WorkflowLink::Kind::Malformed, 0},
        {QStringLiteral("@30x"), WorkflowLink::Kind::Malformed, 0},
        {QStringLiteral("help.htm"), WorkflowLink::Kind::Follow, 0},
    };
    for (const Case& c : cases) {
        const WorkflowLink link = parseWorkflowLink(c.address);
        EXPECT_EQ(link.kind, c.kind) << c.address.toStdString();
        EXPECT_EQ(link.tag, c.tag) << c.address.toStdString();
    }
}

TEST_F(MainWindowCommands, TheFirstTickFillsTheMarqueeAndTheNextRefreshComes601TicksLater)
{
    w.session().CompanyName = QStringLiteral("甲公司");
    // Starting the counter at 1798 makes the next tick refresh the marquee, as after the start
    // sequence.
    w.frmMain.setTimerTicks(1798);   // as the start sequence leaves it
    auto& marquee = child<DataLabel>(w.frmMain, "lblMsg");

    w.frmMain.Timer1Timer();
    EXPECT_EQ(marquee.text(), marqueeText(w.session()));
    EXPECT_TRUE(marquee.text().startsWith(QStringLiteral("甲公司  ")));
    // The status clock uses zero-padded date and time with one space between them, for example
    // 2024年05月01日 08:05:09.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}年\\d{2}月\\d{2}日 \\d{2}:\\d{2}:\\d{2}$"))
                    .match(child<DataLabel>(w.frmMain, "StatusClock").text())
                    .hasMatch());

    w.session().CompanyName = QStringLiteral("乙公司");
    // During the next 600 ticks the old company name stays. The 601st tick refreshes the text with
    // 乙公司, and the counter reads 0 after that refresh.
    for (int tick = 1; tick <= 600; ++tick)
        w.frmMain.Timer1Timer();
    EXPECT_TRUE(marquee.text().startsWith(QStringLiteral("甲公司")));
    w.frmMain.Timer1Timer();
    EXPECT_TRUE(marquee.text().startsWith(QStringLiteral("乙公司")));
    EXPECT_EQ(w.frmMain.TimerTicks(), 0);
}

TEST(Marquee, TextJoinsSevenPartsAndTheClocksShowTheTime)
{
    SessionFields session;
    session.CompanyName = QStringLiteral("公司");
    session.CompanyTel = QStringLiteral("1");
    session.LocalCompanyName = QStringLiteral("分店");
    session.LocalCompanyAddr = QStringLiteral("路");
    // The seven parts: name, two spaces, telephone, four spaces, local name, six spaces, address.
    // The lead is the name, two spaces and the telephone only.
    EXPECT_EQ(marqueeText(session), QStringLiteral("公司  1    分店      路"));
    EXPECT_EQ(marqueeLead(session), QStringLiteral("公司  1"));
    EXPECT_EQ(mainClockText(QDateTime(QDate(2024, 5, 1), QTime(8, 5, 9))), QStringLiteral("2024年05月01日 08:05:09"));
    // The lock window's clock differs from the main clock only by having two spaces between the
    // date and the time.
    EXPECT_EQ(lockClockText(QDateTime(QDate(2024, 5, 1), QTime(8, 5, 9))), QStringLiteral("2024年05月01日  08:05:09"));
}

// The company's name and telephone stand still beside the clock and are never cut off, however
// long the text after them is.
TEST_F(MainWindowCommands, TheCompanyTextStandsStillAndItsStartIsNeverCutOff)
{
    // A long name and a 200-character address make the text much wider than a 1024-pixel window.
    w.session().CompanyName = QStringLiteral("示范休闲会所连锁经营有限公司第一分店");
    w.session().CompanyTel = QStringLiteral("020-12345678");
    w.session().LocalCompanyAddr = QString(200, QChar(u'路'));
    w.frmMain.resize(1024, 700);
    w.frmMain.show();
    w.frmMain.setTimerTicks(1798);
    w.frmMain.Timer1Timer();
    QCoreApplication::processEvents();
    auto& marquee = child<DataLabel>(w.frmMain, "lblMsg");
    const QWidget* panel = marquee.parentWidget();
    const QRect before = marquee.geometry();
    const QPoint panelBefore = panel->pos();

    for (int tick = 0; tick < 5; ++tick) {
        w.frmMain.Timer1Timer();
        QTest::qWait(20);
    }

    // Neither the label nor its panel moves across ticks, so any movement of the text happens
    // inside the label.
    EXPECT_EQ(marquee.geometry(), before);
    EXPECT_EQ(panel->pos(), panelBefore);
    const int leadWidth = marquee.fontMetrics().horizontalAdvance(marqueeLead(w.session()));
    EXPECT_GE(marquee.width(), leadWidth);
    const QWidget& skin = child<QWidget>(w.frmMain, "chkSkin");
    // The end of the lead, mapped into main-window coordinates, must not pass the left edge of
    // chkSkin.
    EXPECT_LE(panel->mapTo(&w.frmMain, QPoint(marquee.x() + leadWidth, 0)).x(), skin.mapTo(&w.frmMain, QPoint(0, 0)).x());
}

TEST_F(MainWindowCommands, TypingInitInAnyCaseSwitchesCaptureModeOn)
{
    auto& edit = child<QLineEdit>(w.frmMain, "bsSkinEdit1");
    // Text other than init, here initx, leaves capture mode off, but the edit is still cleared on
    // Return.
    QTest::keyClicks(&edit, QStringLiteral("initx"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(w.session().CaptureCaptions);
    EXPECT_TRUE(edit.text().isEmpty());

    // The comparison ignores case, so iNiT switches capture mode on.
    QTest::keyClicks(&edit, QStringLiteral("iNiT"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_TRUE(w.session().CaptureCaptions);
    EXPECT_TRUE(edit.text().isEmpty());
}

namespace {

// The smallest list window: the types, with no editor.
class TypeList : public ListWindow {
public:
    // The list shows B_BaseType with a single column, TName, headed 名称 and 100 pixels wide.
    TypeList(TCanYinPublic& session, TDM& dm) : ListWindow(session, dm, config()) { setObjectName(QStringLiteral("FrmTypeList")); }

protected:
    // Returning nullptr means this list never opens an editor.
    std::unique_ptr<TFrmBase> createEditor(const QVariant&) override { return nullptr; }

private:
    static Config config()
    {
        Config config;
        config.table = QStringLiteral("B_BaseType");
        config.columns = {{QStringLiteral("TName"), QStringLiteral("名称"), 100}};
        return config;
    }
};

} // namespace

// Every list window takes the work area whole while it is the active window: the navigation
// panel and its splitter give way, and come back when another window is active or it closes.
TEST_F(MainWindowCommands, AListWindowTakesTheWorkAreaWhileItIsActive)
{
    w.frmMain.resize(1200, 800);
    w.frmMain.show();
    const QSplitter& splitter = child<QSplitter>(w.frmMain, "Splitter1");
    ASSERT_TRUE(w.frmMain.isNavigationShown());
    const QString title = w.frmMain.windowTitle();
    auto* list = new TypeList(w.session(), w.dm);
    QMdiSubWindow* listFrame = list->showInMdiArea(*w.frmMain.mdiArea());
    w.frmMain.mdiArea()->setActiveSubWindow(listFrame);
    QCoreApplication::processEvents();

    // While the list is active, the navigation panel and the splitter's handle 1 are hidden and
    // the list's frame is maximized.
    EXPECT_FALSE(w.frmMain.isNavigationShown());
    EXPECT_FALSE(splitter.handle(1)->isVisible());
    EXPECT_TRUE(listFrame->isMaximized());

    auto* other = new TFrmBase;
    QMdiSubWindow* otherFrame = other->showInMdiArea(*w.frmMain.mdiArea());
    w.frmMain.mdiArea()->setActiveSubWindow(otherFrame);
    // Making any other window active brings the panel back, and making the list active again hides
    // it.
    EXPECT_TRUE(w.frmMain.isNavigationShown());
    w.frmMain.mdiArea()->setActiveSubWindow(listFrame);
    EXPECT_FALSE(w.frmMain.isNavigationShown());

    otherFrame->close();
    listFrame->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.frmMain.isNavigationShown());
    EXPECT_TRUE(splitter.handle(1)->isVisible());
    // Once both windows are closed, the panel returns at NavigationWidth and the window title is
    // what it was before the list opened.
    EXPECT_EQ(splitter.sizes().first(), TFrmMain::NavigationWidth);
    EXPECT_EQ(w.frmMain.windowTitle(), title) << "no closed window's name is left in the title";

    // Hidden by the user, the panel stays hidden after the list.
    w.frmMain.toggleNavigationPanel();
    auto* again = new TypeList(w.session(), w.dm);
    QMdiSubWindow* againFrame = again->showInMdiArea(*w.frmMain.mdiArea());
    w.frmMain.mdiArea()->setActiveSubWindow(againFrame);
    againFrame->close();
    QCoreApplication::processEvents();
    // The panel was hidden with toggleNavigationPanel before this list opened, so closing the list
    // leaves it hidden.
    EXPECT_FALSE(w.frmMain.isNavigationShown());
}

TEST_F(MainWindowCommands, TheNavigationPanelHidesAndComesBackAt400Pixels)
{
    w.frmMain.resize(1200, 800);
    w.frmMain.show();
    ASSERT_TRUE(w.frmMain.isNavigationShown());

    w.frmMain.toggleNavigationPanel();
    EXPECT_FALSE(w.frmMain.isNavigationShown());
    w.frmMain.toggleNavigationPanel();
    EXPECT_TRUE(w.frmMain.isNavigationShown());
    // Showing the panel again sets the first splitter section back to NavigationWidth.
    EXPECT_EQ(child<QSplitter>(w.frmMain, "Splitter1").sizes().first(), TFrmMain::NavigationWidth);

    w.frmMain.navigationPages()->setCurrentIndex(1);
    // Choosing a page stores its index as the client setting ClientNavIndex, read back here as the
    // text 1.
    EXPECT_EQ(w.session().ReadClientSetting(QStringLiteral("ClientNavIndex")), QStringLiteral("1"));
    EXPECT_FALSE(w.frmMain.navigationPages()->isTabVisible(2));
}

TEST(StartSequenceOfTheDesk, SelectsTheStoredPageAndBuildsTheReportBar)
{
    // This test runs without the fixture: it stores page index 1 before FormShow and swaps the
    // login seam for a direct login as 01.
    TestServer server{demoServer()};
    MainWindow w;
    useServer(server.port());
    w.session().WriteClientSetting(QStringLiteral("ClientNavIndex"), QStringLiteral("1"));
    w.frmMain.seams().login = [&](TFrmMain&) {
        logInAs(w.session(), w.dm.SocketCon(), QStringLiteral("01"));
        return true;
    };

    // FormShow restores the stored page, builds the report bar and fills the status panels. The
    // title ends with the version, and it still does after ApplyCaptions.
    ASSERT_TRUE(w.frmMain.FormShow());

    EXPECT_EQ(w.frmMain.navigationPages()->currentIndex(), 1);
    EXPECT_EQ(w.frmMain.reportBar()->count(), 2);
    EXPECT_EQ(child<DataLabel>(w.frmMain, "StatusOperator").text(), QStringLiteral("【前台收银】"));
    EXPECT_EQ(child<DataLabel>(w.frmMain, "StatusConnection").text(), QStringLiteral("正常联网状态"));
    EXPECT_EQ(child<QTabWidget>(w.frmMain, "bsSkinPageControl1").tabText(0), QStringLiteral("操作流程"));
    EXPECT_TRUE(w.frmMain.windowTitle().endsWith(QStringLiteral("Version: 1.0")));
    w.frmMain.ApplyCaptions();   // captions leave the title alone
    EXPECT_TRUE(w.frmMain.windowTitle().endsWith(QStringLiteral("Version: 1.0")));
    EXPECT_TRUE(w.ui.prompter->prompts.isEmpty());
    w.frmMain.Shutdown();
}

TEST_F(MainWindowCommands, ReportBarCaptionsAreRecordedAndAppliedButNeverInventedFromKeys)
{
    logIn(QStringLiteral("00"));
    w.frmMain.BuildReportBar();
    const QString first = reportButtons(0)[0]->text();

    // With capture off and no entry in the file, the button keeps its text; no caption is made up
    // from the key.
    w.frmMain.ApplyCaptions();
    EXPECT_EQ(reportButtons(0)[0]->text(), first);

    w.session().CaptureCaptions = true;
    // With capture on, the current text is written to language.cs under FrmMain, keyed
    // bsSkinButtonsBar1Sections0BTN0.
    w.frmMain.ApplyCaptions();
    IniFile captions(w.session().iniPath(QStringLiteral("language.cs")));
    EXPECT_EQ(captions.readString(QStringLiteral("FrmMain"), QStringLiteral("bsSkinButtonsBar1Sections0BTN0")), first);

    w.session().CaptureCaptions = false;
    captions.writeString(QStringLiteral("FrmMain"), QStringLiteral("bsSkinButtonsBar1Sections0BTN0"),
                         QStringLiteral("改名的报表"));
    // With capture off again, the edited value in the file is applied to the button.
    w.frmMain.ApplyCaptions();
    EXPECT_EQ(reportButtons(0)[0]->text(), QStringLiteral("改名的报表"));
}

TEST_F(MainWindowCommands, EveryCaptionOfTheDeskWindowsIsShipped)
{
    logIn(QStringLiteral("00"));
    w.frmMain.ApplyCaptions();
    // Each window is shown so that its captions are looked up in the caption file.
    TFrmBaseLogin login(w.session(), w.dm, QString(), &w.frmMain);
    login.show();
    TFrmLockComputer lock(w.session(), w.dm, QString(), &w.frmMain);
    lock.show();
    TFrmBaseEditPWD password(w.session(), w.dm, &w.frmMain);
    password.show();
    TFrmRight rights(w.session(), w.dm, &w.frmMain);
    rights.show();

    // A caption missing from the file would have been added as key=key.
    IniFile captions(w.session().iniPath(QStringLiteral("language.cs")));
    // Every section must hold at least three entries, and none may have its value equal to its
    // key, the sign of an added caption.
    for (const char* section : {"FrmMain", "FrmBaseLogin", "FrmLockComputer", "FrmBaseEditPWD", "FrmRight"}) {
        const QList<IniEntry> entries = captions.readSection(QString::fromLatin1(section));
        EXPECT_GE(entries.size(), 3) << section;
        for (const IniEntry& entry : entries)
            EXPECT_NE(entry.key, entry.value) << section;
    }
    EXPECT_EQ(child<QAbstractButton>(w.frmMain, "btnRoomStatus").text(), QStringLiteral("消费安排"));
    EXPECT_EQ(rights.pages()->tabText(1), QStringLiteral("权限设置"));
    lock.hide();
}
