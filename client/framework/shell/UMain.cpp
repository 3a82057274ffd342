#include "framework/shell/UMain.h"

#include "dataset/ClientDataset.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/widgets/DataLabel.h"
#include "framework/operators/UBaseLogin.h"
#include "schema/CompanySchema.h"
#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace kv {

namespace {

// The first clock tick after login refreshes the marquee at once.
constexpr int TicksBeforeFirstRefresh = 1798;
constexpr int MemberRemindersCommand = 3006;

} // namespace

TFrmMain::TFrmMain(TDM& dm, SessionFiles files, QWidget* parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_session(std::make_unique<TCanYinPublic>(&dm, std::move(files)))
    , m_exceptionHandler(*m_session, [this] { Shutdown(); })
    , m_mdiArea(new QMdiArea(this))
    , m_commands(std::make_unique<CommandDispatcher>(*m_session, *m_mdiArea, *this,
                                                     [this](int tag) { return HasRight(tag); }))
    , m_timer1(new QTimer(this))
    , m_connection(new ServerConnection(*m_session, dm, m_exceptionHandler, this))
{
    setObjectName(QStringLiteral("FrmMain"));
    m_session->makeCurrent();
    m_session->InstallDefaultFiles();
    m_connection->setSettingsOnLoss(m_session->files().settingsOnConnectionLoss);
    connect(m_connection, &ServerConnection::brandingLoaded, this, &TFrmMain::brandingLoaded);
    connect(m_connection, &ServerConnection::lost, this, &TFrmMain::Shutdown);
    m_exceptionHandler.setConnectionRecovery({[this] { return m_connection->isLossUnderWay(); },
                                              [this] { m_connection->handleConnectionLoss(QStringLiteral("0004")); }});
    m_mdiArea->setObjectName(QStringLiteral("MDIArea"));
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TFrmMain::followActiveWindow);
    m_reportList.setObjectName(QStringLiteral("CDS_Rep"));
    buildMenus();
    buildCentralArea();
    buildStatusBar();
    connect(m_connection, &ServerConnection::statusChanged, m_connectionPanel, &QLabel::setText);
    buildShortcuts();
    registerOwnCommands();
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
}

TFrmMain::~TFrmMain()
{
    // The area outlives this part of the window and reports its sub-windows' end.
    disconnect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TFrmMain::followActiveWindow);
}

QString TFrmMain::AppPath() const
{
    return m_session->AppDir + u'/';
}

QString TFrmMain::connectionStatus() const
{
    return m_connectionPanel->text();
}

// ---- start -------------------------------------------------------------------------------------

bool TFrmMain::FormShow()
{
    return m_exceptionHandler.runStart([this] { return runStartSequence(); },
                                       [this] {
                                           if (!m_ending)
                                               Shutdown();
                                       });
}

bool TFrmMain::runStartSequence()
{
    if (m_session->ReadClientSetting(QStringLiteral("ClientSkin")) == u"true")
        m_skinBox->setChecked(true);
    ApplyCaptions();
    if (!ConnectServer())
        return false;
    m_title = branding().title + QStringLiteral("   ") + QCoreApplication::applicationName()
        + QStringLiteral("        Version: ") + branding().version;
    setWindowTitle(m_title);
    if (!CheckDatabaseEdition()) {
        m_session->ShowMessageCode(QStringLiteral("0000"));
        return false;
    }
    if (!Login())
        return false;
    selectStoredNavigationPage();
    {
        WaitCursor busy;
        m_session->LoadCompanyInfo();
    }
    m_timerTicks = TicksBeforeFirstRefresh;
    BuildReportBar();
    m_dm.reloadDictionaries();
    m_timer1->start();
    if (m_session->ReadClientSetting(QStringLiteral("VIPAlter")) == u"true")
        openMemberReminders();
    if (m_session->CardReaderType == 1 && m_seams.openCardReader)
        m_session->CardReaderHandle = m_seams.openCardReader(m_session->CardReaderPort);
    return true;
}

void TFrmMain::openMemberReminders()
{
    if (m_seams.openMemberReminders)
        m_seams.openMemberReminders(*this);
    else
        m_commands->openWindow(MemberRemindersCommand);
}

bool TFrmMain::Login()
{
    const bool accepted = m_seams.login ? m_seams.login(*this) : runLoginDialog();
    if (accepted)
        showOperator();
    return accepted;
}

bool TFrmMain::runLoginDialog()
{
    TFrmBaseLogin dialog(*m_session, m_dm, windowTitle(), this);
    m_session->runModal(dialog);
    return dialog.Result();
}

void TFrmMain::showOperator()
{
    m_operatorName = m_session->UserName;
    m_operatorPanel->setText(QStringLiteral("【") + m_operatorName + QStringLiteral("】"));
}

bool TFrmMain::CheckDatabaseEdition()
{
    ClientDataset edition;
    edition.setConnection(&m_dm.SocketCon());
    edition.open(QStringLiteral("select top 1 * from S_Sys order by Aut_ID"));
    return !edition.isEmpty() && edition.field(QStringLiteral("IIT")).asInteger() == schema::DatabaseEdition;
}

// ---- connection -------------------------------------------------------------------------------

bool TFrmMain::ConnectServer()
{
    return m_connection->ConnectServer();
}

bool TFrmMain::EditConnectionSettings()
{
    return m_connection->EditConnectionSettings();
}

// ---- end ---------------------------------------------------------------------------------------

void TFrmMain::Shutdown()
{
    m_ending = true;
    releaseDevices();
    emit ended();
    close();
}

void TFrmMain::releaseDevices()
{
    m_connection->release(m_seams.closeCardReader);
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    if (!m_ending) {
        if (!m_session->ShowMessageCode(QStringLiteral("0007"), true)) {
            event->ignore();
            return;
        }
        const QString runCalculation =
            m_session->ReadIniText(m_session->files().options, QStringLiteral("VIPSet"), QStringLiteral("bCloseCalc"));
        if (runCalculation == u"true" && m_session->files().memberCalculationAtExit && m_seams.runExitMemberCalculation)
            m_seams.runExitMemberCalculation(*this);
        m_ending = true;
        emit ended();
    }
    releaseDevices();
    event->accept();
}

void TFrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The main window is always maximised; only minimising is allowed.
    if (event->type() == QEvent::WindowStateChange && isVisible()
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        setWindowState(windowState() | Qt::WindowMaximized);
}

} // namespace kv
