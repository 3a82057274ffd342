/*
 * Builds KVDesk's main window around an MDI area and a command dispatcher that checks rights
 * through HasRight, and supplies the steps that the shared start and end sequences call. After
 * connecting, it checks the database edition, then the login, then the stored navigation page.
 * Before the clock it sets the tick count and builds the report bar, and after it opens member
 * reminders when the workstation asks. The login and the member calculation at exit can be
 * replaced through the seams.
 */
#include "framework/shell/UMain.h"

#include "dataset/ClientDataset.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/widgets/DataLabel.h"
#include "framework/operators/UBaseLogin.h"
#include "schema/CompanySchema.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace kv {

namespace {

// The first clock tick after login refreshes the marquee at once.
constexpr int TicksBeforeFirstRefresh = 1798;
constexpr int MemberRemindersCommand = 3006;

} // namespace

TFrmMain::TFrmMain(TDM& dm, SessionFiles files, QWidget* parent)
    : ProgramMainWindow(dm, std::move(files), parent)
    , m_mdiArea(new QMdiArea(this))
    , m_commands(std::make_unique<CommandDispatcher>(session(), *m_mdiArea, *this,
                                                     [this](int tag) { return HasRight(tag); }))
{
    // Passes the connection's branding signal on as this window's own, which the background page
    // listens to.
    connect(&connection(), &ServerConnection::brandingLoaded, this, &TFrmMain::brandingLoaded);
    m_mdiArea->setObjectName(QStringLiteral("MDIArea"));
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TFrmMain::followActiveWindow);
    m_reportList.setObjectName(QStringLiteral("CDS_Rep"));
    buildMenus();
    buildCentralArea();
    buildStatusBar();
    buildShortcuts();
    registerOwnCommands();
}

TFrmMain::~TFrmMain()
{
    // The area outlives this part of the window and reports its sub-windows' end.
    disconnect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TFrmMain::followActiveWindow);
}

// ---- start -------------------------------------------------------------------------------------

bool TFrmMain::afterConnect()
{
    // When the edition does not match, message 0000 is shown and false ends the start sequence.
    if (!CheckDatabaseEdition()) {
        session().ShowMessageCode(QStringLiteral("0000"));
        return false;
    }
    if (!Login())
        return false;
    selectStoredNavigationPage();
    return true;
}

void TFrmMain::beforeClock()
{
    m_timerTicks = TicksBeforeFirstRefresh;
    BuildReportBar();
}

void TFrmMain::afterClock()
{
    // Only the exact text true opens the reminders; any other value, empty included, skips them.
    if (session().ReadClientSetting(QStringLiteral("VIPAlter")) == u"true")
        openMemberReminders();
}

void TFrmMain::openMemberReminders()
{
    // A supplied seam takes precedence; otherwise the dispatcher opens the window of command 3006.
    if (m_seams.openMemberReminders)
        m_seams.openMemberReminders(*this);
    else
        m_commands->openWindow(MemberRemindersCommand);
}

bool TFrmMain::Login()
{
    // Either path must return true for the start to go on, and the operator panel is updated only
    // on success.
    const bool accepted = m_seams.login ? m_seams.login(*this) : runLoginDialog();
    if (accepted)
        showOperator();
    return accepted;
}

bool TFrmMain::runLoginDialog()
{
    TFrmBaseLogin dialog(session(), dm(), windowTitle(), this);
    session().runModal(dialog);
    return dialog.Result();
}

void TFrmMain::showOperator()
{
    m_operatorName = session().UserName;
    m_operatorPanel->setText(QStringLiteral("【") + m_operatorName + QStringLiteral("】"));
}

bool TFrmMain::CheckDatabaseEdition()
{
    ClientDataset edition;
    edition.setConnection(&dm().SocketCon());
    edition.open(QStringLiteral("select top 1 * from S_Sys order by Aut_ID"));
    // An empty S_Sys table counts as the wrong edition. Only the IIT field of the first row by
    // Aut_ID is compared.
    return !edition.isEmpty() && edition.field(QStringLiteral("IIT")).asInteger() == schema::DatabaseEdition;
}

// ---- connection -------------------------------------------------------------------------------

bool TFrmMain::ConnectServer()
{
    return connection().ConnectServer();
}

bool TFrmMain::EditConnectionSettings()
{
    return connection().EditConnectionSettings();
}

// ---- end ---------------------------------------------------------------------------------------

void TFrmMain::beforeClose()
{
    const QString runCalculation =
        session().ReadIniText(session().files().options, QStringLiteral("VIPSet"), QStringLiteral("bCloseCalc"));
    // All three must hold: VIPSet/bCloseCalc in the options file is the text true, the session
    // files enable the calculation, and the seam is set.
    if (runCalculation == u"true" && session().files().memberCalculationAtExit && m_seams.runExitMemberCalculation)
        m_seams.runExitMemberCalculation(*this);
}

} // namespace kv
