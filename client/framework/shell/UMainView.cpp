// The main window's menus, side buttons, shortcuts, navigation panel and status bar.
#include "framework/shell/UMain.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/widgets/DataLabel.h"
#include "framework/session/DefaultFiles.h"
#include "framework/session/DesktopCommands.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/StatusTexts.h"
#include "framework/shell/UAbout.h"
#include "framework/operators/UBaseEditPWD.h"
#include "framework/shell/UCDate.h"
#include "framework/operators/URight.h"
#include "framework/shell/WorkflowPage.h"
#include "framework/options/USysOption.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// A menu item or button that runs a command.
struct CommandEntry {
    // name becomes the object name, text the label, turned into a QString when the item is made,
    // and tag the number given to RunCommand.
    const char* name;
    const char16_t* text;
    int tag;
};

// Each table becomes one menu, with items in table order. Several numbers also appear on side
// buttons and shortcuts; for example, 3009 runs from the work menu, from btnRoomStatus and from
// Ctrl+3.
constexpr CommandEntry kSystemCommands[] = {
    {"mnuChangeOperator", u"更换操作员...", 1001}, {"mnuEditPassword", u"修改密码...", 1002},
    {"mnuSysOption", u"系统参数...", 1003},        {"mnuOperators", u"操作员管理...", 1004},
    {"mnuVIPUpgrade", u"升级设置", 2006},
};
constexpr CommandEntry kBaseCommands[] = {
    {"mnuBType", u"资料分类", 2001},
    {"mnuRoom", u"手牌(房号)", 2008},
    {"mnuGoods", u"消费项目", 2002},
    {"mnuEmployees", u"员工资料", 2004},
};
constexpr CommandEntry kWorkCommands[] = {
    {"mnuRoomStatus", u"消费安排", 3009}, {"mnuRoomOrder", u"消费预订", 3010}, {"mnuPosBC", u"当班交班", 3008},
    {"mnuYYKS", u"营业开始", 1005},       {"mnuYYBill", u"营业单据", 3011},    {"mnuJSEmp", u"技师管理", 3012},
};
constexpr CommandEntry kMemberCommands[] = {
    {"mnuVIP", u"会员登记", 2005},         {"mnuVIPDHRecord", u"积分兑换", 3003}, {"mnuVIPRecord", u"加减积分", 3004},
    {"mnuVIPMoney", u"会员充值", 3005},    {"mnuVIPMoneyPL", u"批量充值", 3007},  {"mnuVIPAlter", u"提醒备注", 3006},
    {"mnuVIPCalc", u"会员结算", 2007},
};
constexpr CommandEntry kGoodsCommands[] = {
    {"mnuVC", u"供货商", 2003},
    {"mnuStock", u"进货管理", 2009},
    {"mnuStore", u"库存管理", 2010},
    {"mnuStoreSum", u"商品库存量", 2012},
};
constexpr CommandEntry kFinanceCommands[] = {
    {"mnuVCInCome", u"供货付款帐", 2011},
    {"mnuInCome", u"收入支出登记", 2013},
    {"mnuVIPInCome", u"会员挂账收款", 2014},
};
// A button of the side panel: the fields of a command entry plus a standard style icon.
struct SideButton {
    const char* name;
    const char16_t* text;
    int tag;
    QStyle::StandardPixmap icon;
};
constexpr SideButton kSideButtons[] = {
    {"btnRoomStatus", u"消费安排", 3009, QStyle::SP_FileDialogListView},
    {"btnGoods", u"消费内容", 2002, QStyle::SP_FileDialogDetailedView},
    {"btnRoom", u"手牌房号", 2008, QStyle::SP_DirHomeIcon},
    {"btnRoomOrder", u"消费预订", 3010, QStyle::SP_FileDialogContentsView},
    {"btnVIPAlter", u"会员提醒", 3006, QStyle::SP_MessageBoxInformation},
    {"btnPosBC", u"当班/交班", 3008, QStyle::SP_BrowserReload},
};
// Ctrl+1 to Ctrl+6, in order.
constexpr int kShortcutCommands[] = {2008, 2002, 3009, 3010, 3006, 3008};

// Desktop calculators, in the order they are looked for; the menu item hides when none is installed.
const QStringList Calculators = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                 QStringLiteral("galculator"),       QStringLiteral("mate-calc"),
                                 QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};

// Returns the full path of the first listed calculator found by findExecutable, or empty when
// there is none. It is looked up again each time the calculator is opened.
QString installedCalculator()
{
    for (const QString& program : Calculators) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// Adds the item with its object name set; the caller connects triggered.
QAction* addMenuItem(QMenu* menu, const char* name, const QString& text)
{
    return named(menu->addAction(text), name);
}

QToolButton* sideButton(const char* name, const QString& text, QStyle::StandardPixmap icon, QWidget* parent)
{
    // parent must not be null, since its style supplies the icon. The button has a 32 px icon over
    // its text, a fixed height and at least 84×64 px.
    auto* button = named(new QToolButton(parent), name);
    button->setText(text);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setMinimumSize(84, 64);
    return button;
}

} // namespace

QMenu* TFrmMain::addCommandMenu(const char* name, const QString& title)
{
    // Menus appear in the menu bar in the order they are added.
    return named(menuBar()->addMenu(title), name);
}

void TFrmMain::buildMenus()
{
    // A generic lambda, so each array is iterated with its own length. Each item's tag is copied
    // into its own connection.
    const auto addCommands = [this](QMenu* menu, const auto& entries) {
        for (const CommandEntry& entry : entries) {
            const int tag = entry.tag;
            connect(addMenuItem(menu, entry.name, QString::fromUtf16(entry.text)), &QAction::triggered, this,
                    [this, tag] { RunCommand(tag); });
        }
    };
    QMenu* system = addCommandMenu("mnuSystem", QStringLiteral("【系统管理】(&S)"));
    addCommands(system, kSystemCommands);
    system->addSeparator();
    connect(addMenuItem(system, "mnuConnection", QStringLiteral("联机信息...")), &QAction::triggered, this,
            &TFrmMain::EditConnectionSettings);
    system->addSeparator();
    connect(addMenuItem(system, "mnuExit", QStringLiteral("退出系统(&Exit)")), &QAction::triggered, this, &QWidget::close);

    addCommands(addCommandMenu("mnuBase", QStringLiteral("【营业基础】(&B)")), kBaseCommands);
    addCommands(addCommandMenu("mnuWork", QStringLiteral("【营业消费】(&W)")), kWorkCommands);
    addCommands(addCommandMenu("mnuMember", QStringLiteral("【会员管理】(&V)")), kMemberCommands);
    QMenu* goods = addCommandMenu("mnuGoodsMenu", QStringLiteral("【商品管理】(&G)"));
    addCommands(goods, kGoodsCommands);
    // Each time the goods menu is about to open, command number 0 goes through the dispatcher
    // before it shows.
    connect(goods, &QMenu::aboutToShow, this, [this] { RunCommand(0); });
    addCommands(addCommandMenu("mnuFinance", QStringLiteral("财务管理(&F)")), kFinanceCommands);

    QMenu* tools = addCommandMenu("mnuTools", QStringLiteral("【常用工具】(&T)"));
    QAction* calculator = addMenuItem(tools, "mnuCalculator", QStringLiteral("计算器..."));
    // Decided once, when the menus are built; installing a calculator later does not show the item
    // until the next build.
    calculator->setVisible(!installedCalculator().isEmpty());
    connect(calculator, &QAction::triggered, this, &TFrmMain::openCalculator);
    connect(addMenuItem(tools, "mnuCalendar", QStringLiteral("万年历...")), &QAction::triggered, this,
            [this] { TFrmCDate::open(*m_mdiArea); });

    QMenu* about = addCommandMenu("mnuAbout", QStringLiteral("【关于】(&A)"));
    connect(addMenuItem(about, "mnuAboutBox", QStringLiteral("关于软件...")), &QAction::triggered, this,
            &TFrmMain::openAbout);
    connect(addMenuItem(about, "mnuWebSite", QStringLiteral("官方网站...")), &QAction::triggered, this,
            &TFrmMain::openWebSite);
    connect(addMenuItem(about, "mnuHelp", QStringLiteral("帮助(&help)")), &QAction::triggered, this,
            [this] { openHelpFile(session(), QStringLiteral("hlp.chm")); });
}

void TFrmMain::buildCentralArea()
{
    // The navigation panel and the MDI area share a splitter, and the side buttons stand outside
    // it on the left. m_mdiArea must exist before this runs.
    m_splitter = named(new QSplitter(Qt::Horizontal), "Splitter1");
    m_navPanel = buildNavigationPanel();
    m_splitter->addWidget(m_navPanel);
    m_splitter->addWidget(m_mdiArea);
    // Only the MDI area stretches, so extra window width goes to it and not to the navigation
    // panel.
    m_splitter->setStretchFactor(1, 1);
    // 1000 is only a starting share; the splitter fits the sizes to its real width.
    m_splitter->setSizes({NavigationWidth, 1000});

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSideButtons());
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);
}

QWidget* TFrmMain::buildSideButtons()
{
    auto* panel = named(new QWidget, "SidePanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 4, 2, 4);
    // Command buttons go at the top, a stretch in the middle, and the panel toggle and the close
    // button at the bottom.
    for (const SideButton& entry : kSideButtons) {
        const int tag = entry.tag;
        QToolButton* button = sideButton(entry.name, QString::fromUtf16(entry.text), entry.icon, panel);
        connect(button, &QToolButton::clicked, this, [this, tag] { RunCommand(tag); });
        layout->addWidget(button);
    }
    layout->addStretch();
    QToolButton* toggle =
        sideButton("btnNavigation", QStringLiteral("隐藏/显示信息栏"), QStyle::SP_ToolBarHorizontalExtensionButton, panel);
    connect(toggle, &QToolButton::clicked, this, &TFrmMain::toggleNavigationPanel);
    layout->addWidget(toggle);
    QToolButton* close = sideButton("btnCloseSystem", QStringLiteral("关闭系统"), QStyle::SP_DialogCloseButton, panel);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
    return panel;
}

QWidget* TFrmMain::buildNavigationPanel()
{
    m_navPages = named(new QTabWidget, "bsSkinPageControl1");
    m_navPages->setMinimumWidth(160);

    auto* workflowSheet = named(new QWidget, "bsSkinTabSheet1");
    m_workflow = named(new WorkflowPage(workflowSheet), "WebBrowser1");
    (new QVBoxLayout(workflowSheet))->addWidget(m_workflow);
    connect(m_workflow, &QTextBrowser::anchorClicked, this, &TFrmMain::followWorkflowLink);
    // The page lives under the ini path, and installDefaultFile is given the built-in page before
    // loadPage reads that file.
    const QString page = session().iniPath(QStringLiteral("nav\\inf.htm"));
    installDefaultFile(page, defaultWorkflowPage());
    m_workflow->loadPage(page);

    auto* reportSheet = named(new QWidget, "bsSkinTabSheet2");
    m_reportBar = named(new QToolBox(reportSheet), "bsSkinButtonsBar1");
    (new QVBoxLayout(reportSheet))->addWidget(m_reportBar);

    auto* extraSheet = named(new QWidget, "bsSkinTabSheet3");
    auto* airTopUp = named(new QPushButton(QStringLiteral("空中充值登记"), extraSheet), "bsSkinButton1");
    connect(airTopUp, &QPushButton::clicked, this, [this] { RunCommand(9001); });
    auto* extraLayout = new QVBoxLayout(extraSheet);
    extraLayout->addWidget(airTopUp);
    extraLayout->addStretch();

    m_navPages->addTab(workflowSheet, QStringLiteral("操作流程"));
    m_navPages->addTab(reportSheet, QStringLiteral("经理分析"));
    m_navPages->addTab(extraSheet, QStringLiteral("附加功能"));
    // The third tab is hidden from the start, so its button for command 9001 cannot be reached,
    // and selectStoredNavigationPage never selects that tab.
    m_navPages->setTabVisible(2, false);
    // Connected only now: building the pages must not overwrite the stored choice.
    connect(m_navPages, &QTabWidget::currentChanged, this, [this](int index) {
        // Stores the index as text; selectStoredNavigationPage parses it back.
        session().WriteClientSetting(QStringLiteral("ClientNavIndex"), QString::number(index));
    });
    return m_navPages;
}

void TFrmMain::buildStatusBar()
{
    // Each panel is a sunken DataLabel at least 120 px wide, owned by the main window until the
    // status bar takes it.
    const auto panel = [this](const char* name) {
        auto* label = named(new DataLabel(this), name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(120);
        return label;
    };
    m_operatorPanel = panel("StatusOperator");
    m_clockPanel = panel("StatusClock");
    // As wide as any time it shows, so that the panels after it never move.
    m_clockPanel->setFixedWidth(
        m_clockPanel->fontMetrics().horizontalAdvance(mainClockText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58))))
        + 2 * m_clockPanel->frameWidth() + 12);
    m_connectionPanel = panel("StatusConnection");
    // Lets eventFilter catch a double-click here and open the report designer.
    m_connectionPanel->installEventFilter(this);
    showConnectionStatusIn(m_connectionPanel);

    m_marqueePanel = named(new QFrame(this), "Panel1");
    // Matches the height of the sunken panels so the marquee sits level with them.
    m_marqueePanel->setMinimumHeight(m_operatorPanel->sizeHint().height());
    m_marquee = named(new DataLabel(m_marqueePanel), "lblMsg");
    // The layout ignores the label's text width, so a long message cannot widen the status bar.
    // RefreshMarquee sets the panel's minimum width instead.
    m_marquee->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* marqueeLayout = new QHBoxLayout(m_marqueePanel);
    marqueeLayout->setContentsMargins(6, 0, 6, 0);
    marqueeLayout->addWidget(m_marquee);

    m_captureSwitch = named(new QLineEdit(this), "bsSkinEdit1");
    // A 12 px field for typing INIT; Enter hands it to confirmCaptureSwitch.
    m_captureSwitch->setFixedWidth(12);
    connect(m_captureSwitch, &QLineEdit::returnPressed, this, &TFrmMain::confirmCaptureSwitch);

    statusBar()->addWidget(m_operatorPanel);
    statusBar()->addWidget(m_clockPanel);
    statusBar()->addWidget(m_connectionPanel);
    // Stretch 1 gives the marquee all the width the other panels leave.
    statusBar()->addWidget(m_marqueePanel, 1);
    statusBar()->addPermanentWidget(makeSkinBox());
    statusBar()->addPermanentWidget(m_captureSwitch);
}

void TFrmMain::buildShortcuts()
{
    // Qt::Key_1 to Qt::Key_6 are consecutive codes, so the increment pairs Ctrl+1 with 2008 and so
    // on up to Ctrl+6 with 3008.
    int key = Qt::Key_1;
    for (const int tag : kShortcutCommands) {
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(key++)));
        connect(shortcut, &QAction::triggered, this, [this, tag] { RunCommand(tag); });
        // Added to the main window, so with the default window context the shortcut works wherever
        // the focus is inside it.
        addAction(shortcut);
    }
    // The one Ctrl+F1 of the whole frame: it edits the captions of the MDI child that has the
    // focus, or else those of the main window.
    auto* captions = new QAction(this);
    captions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    connect(captions, &QAction::triggered, this, [this] {
        if (TFrmBase* child = focusedMdiChild())
            child->ctrlF1Execute();
        else
            ctrlF1Execute();
    });
    addAction(captions);
}

void TFrmMain::registerOwnCommands()
{
    // 1001 runs relogin, not a window. 1003, which registerFrameworkWindows gives TFrmSysOption,
    // also gets a follow-up that reloads the company info and refreshes the marquee.
    m_commands->registerAction(1001, [this] { relogin(); });
    m_commands->registerFollowUp(1003, [this] {
        session().LoadCompanyInfo();
        RefreshMarquee();
    });
}

void TFrmMain::openCalculator()
{
    const QString calculator = installedCalculator();
    // Starts the program detached and does not wait for it. A failed start is ignored.
    if (!calculator.isEmpty())
        QProcess::startDetached(calculator, {});
}

void TFrmMain::openWebSite()
{
    openWebAddress(session(), branding().http);
}

TFrmBase* TFrmMain::focusedMdiChild() const
{
    // Walks up from the focus widget to the first TFrmBase that sits in a subwindow of this MDI
    // area. It returns null when nothing has focus or the focus is outside such a form.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        auto* form = qobject_cast<TFrmBase*>(widget);
        if (form && form->mdiSubWindow() && m_mdiArea->isAncestorOf(form))
            return form;
    }
    return nullptr;
}

void TFrmMain::openAbout()
{
    // Lives on the stack only for its modal run.
    TFrmAbout about(dm(), this);
    session().runModal(about);
}

// The windows of this library's commands; the program's main registers them with the others.
void registerFrameworkWindows(TFrmMain& frmMain)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    // Session and data module are captured by reference, so they must outlive the dispatcher's
    // factories. Each time the command opens, a new window is made and given the owner.
    frmMain.commands().registerWindow(
        1002, [&session, &dm](QWidget* owner) -> TFrmBase* { return new TFrmBaseEditPWD(session, dm, owner); });
    frmMain.commands().registerWindow(
        1004, [&session, &dm](QWidget* owner) -> TFrmBase* { return new TFrmRight(session, dm, owner); });
    frmMain.commands().registerWindow(
        1003, [&session, &dm](QWidget* owner) -> TFrmBase* { return new TFrmSysOption(session, dm, owner); });
}

} // namespace kv
