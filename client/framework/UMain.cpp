#include "framework/UMain.h"

#include "dataset/ClientDataset.h"
#include "framework/CommandDispatcher.h"
#include "framework/DataLabel.h"
#include "framework/NetSettings.h"
#include "framework/ServerWait.h"
#include "framework/UBaseLogin.h"
#include "framework/UBaseServerNameProt.h"
#include "iplookup/IpRegistry.h"
#include "schema/CompanySchema.h"
#include "settings/Home.h"
#include "text/LogWriter.h"
#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace kv {

namespace {

const QString OnlineText = QStringLiteral("正常联网状态");
const QString OfflineText = QStringLiteral("系统断网");
// The first clock tick after login refreshes the marquee at once.
constexpr int TicksBeforeFirstRefresh = 1798;
constexpr int MemberRemindersCommand = 3006;
// How often a lost connection waits for a message box on screen to be answered.
constexpr int LossRetryMs = 100;

// The server port of the settings; an unusable one fails like an unreachable server, so that the
// settings dialog can correct it.
quint16 serverPort()
{
    const QString text = net::read(QString::fromLatin1(net::Port));
    const std::optional<quint16> port = net::portFromText(text);
    if (!port)
        throw remote::RemoteError(remote::ErrorKind::CannotConnect,
                                  QStringLiteral("unusable server port \"%1\"").arg(text));
    return *port;
}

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
    , m_serverWait(new ServerWaitIndicator(this))
{
    setObjectName(QStringLiteral("FrmMain"));
    m_dm.SocketCon().setCallWatcher(m_serverWait);
    m_session->makeCurrent();
    m_session->InstallDefaultFiles();
    m_exceptionHandler.setConnectionRecovery({[this] { return isConnectionLossUnderWay(); },
                                              [this] { handleConnectionLoss(QStringLiteral("0004")); }});
    m_mdiArea->setObjectName(QStringLiteral("MDIArea"));
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TFrmMain::followActiveWindow);
    m_reportList.setObjectName(QStringLiteral("CDS_Rep"));
    buildMenus();
    buildCentralArea();
    buildStatusBar();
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
    if (m_dm.SocketCon().callWatcher() == m_serverWait)
        m_dm.SocketCon().setCallWatcher(nullptr);
    detachConnectionHandlers();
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
    try {
        if (runStartSequence())
            return true;
    } catch (const std::exception& error) {
        m_exceptionHandler.handle(error);
    }
    if (!m_ending)
        Shutdown();
    return false;
}

bool TFrmMain::runStartSequence()
{
    if (m_session->ReadClientSetting(QStringLiteral("ClientSkin")) == u"true")
        m_skinBox->setChecked(true);
    ApplyCaptions();
    if (!ConnectServer())
        return false;
    m_title = m_branding.title + QStringLiteral("   ") + QCoreApplication::applicationName()
        + QStringLiteral("        Version: ") + m_branding.version;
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

QString TFrmMain::ReadNetSetting(const QString& name)
{
    return net::read(name);
}

void TFrmMain::WriteNetSetting(const QString& name, const QString& text)
{
    net::write(name, text);
}

void TFrmMain::openBranding()
{
    m_dm.openBranding();
    m_branding = m_dm.readBranding();
    emit brandingLoaded();
}

bool TFrmMain::ConnectServer()
{
    const QScopedValueRollback deliberate(m_connectionWork, m_connectionWork + 1);
    for (;;) {
        openBranding();
        if (ReadNetSetting(QString::fromLatin1(net::NetType)).isEmpty()) {
            if (!runSettingsDialog())
                return false;
            continue;
        }
        switch (attemptConnection()) {
        case Attempt::Connected:
            return true;
        case Attempt::Ended:
            return false;
        case Attempt::Failed:
            if (!runSettingsDialog())
                return false;
            break;
        }
    }
}

// A connection that is open stays open until the new one has said hello, so a failed attempt
// from the settings dialog loses nothing.
TFrmMain::Attempt TFrmMain::attemptConnection()
{
    remote::Connection& socket = m_dm.SocketCon();
    try {
        const quint16 port = serverPort();
        const QString address = serverAddress(ReadNetSetting(QString::fromLatin1(net::NetType)));
        remote::ServerIdentity identity;
        QString unusable;
        if (!remote::ServerIdentity::parse(ReadNetSetting(QString::fromLatin1(net::ServerCertificate)), &identity,
                                           &unusable))
            throw remote::RemoteError(remote::ErrorKind::CannotConnect, unusable);
        socket.setServerIdentity(identity);
        attachConnectionHandlers();
        socket.setCallTimeout(net::callTimeoutSeconds());
        socket.connectTo(address, port, ReadNetSetting(QString::fromLatin1(net::AccessKey)));
        m_dm.openGridSettings();
        return Attempt::Connected;
    } catch (const remote::RemoteError& error) {
        if (error.kind() == remote::ErrorKind::ProtocolMismatch) {
            m_session->ShowMessageCode(QStringLiteral("0002"));
            return Attempt::Ended;
        }
        // A certificate that is not the site's shows as 0003 too; the log says which it was.
        appendLogEntry(m_exceptionHandler.logPath(), QStringLiteral("PSetALog"), error.message());
    } catch (const std::exception& error) {
        // The local database failed; the user sees 0003, the reason goes to the log.
        appendLogEntry(m_exceptionHandler.logPath(), QStringLiteral("PSetALog"), QString::fromUtf8(error.what()));
    }
    m_session->ShowMessageCode(QStringLiteral("0003"));
    return Attempt::Failed;
}

QString TFrmMain::serverAddress(const QString& mode) const
{
    const std::optional<net::Mode> known = net::modeFromText(mode);
    if (!known)
        return {};
    const net::ModeValueNames names = net::valueNames(*known);
    if (*known != net::Mode::Three)
        return ReadNetSetting(names.server);
    return lookupServerAddress(ReadNetSetting(names.company), ReadNetSetting(names.server),
                               ReadNetSetting(names.password));
}

bool TFrmMain::runSettingsDialog()
{
    TFrmBaseServerNameProt dialog(this);
    m_session->runModal(dialog);
    return dialog.Result();
}

bool TFrmMain::EditConnectionSettings()
{
    const QScopedValueRollback deliberate(m_connectionWork, m_connectionWork + 1);
    const net::Snapshot previous = net::Snapshot::take();
    if (runSettingsDialog() && !ConnectServer())
        previous.restore();
    return m_dm.SocketCon().isConnected();
}

void TFrmMain::attachConnectionHandlers()
{
    remote::Connection* socket = &m_dm.SocketCon();
    if (!m_afterConnect)
        m_afterConnect = connect(socket, &remote::Connection::connected, this, &TFrmMain::onConnected);
    if (!m_afterDisconnect)
        m_afterDisconnect = connect(socket, &remote::Connection::disconnected, this, &TFrmMain::onDisconnected);
}

void TFrmMain::detachConnectionHandlers()
{
    disconnect(m_afterConnect);
    disconnect(m_afterDisconnect);
    m_afterConnect = {};
    m_afterDisconnect = {};
}

void TFrmMain::onConnected()
{
    m_connectionPanel->setText(OnlineText);
}

// The connection reports its end in the middle of a failing call, so the loss is handled later,
// once that call's own error has reached its handler. A close made while connecting on purpose
// is no loss.
void TFrmMain::onDisconnected()
{
    m_connectionPanel->setText(OfflineText);
    if (m_ending || m_connectionWork > 0 || m_lossPending)
        return;
    m_lossPending = true;
    QTimer::singleShot(0, this, &TFrmMain::handlePendingLoss);
}

void TFrmMain::handlePendingLoss()
{
    if (!m_lossPending)
        return;
    // The settings dialog waits until the box on screen is answered, so no box is left behind it.
    if (m_session->prompter().isShowing()) {
        QTimer::singleShot(LossRetryMs, this, &TFrmMain::handlePendingLoss);
        return;
    }
    handleConnectionLoss(QStringLiteral("0008"));
}

bool TFrmMain::isConnectionLossUnderWay() const
{
    return m_connectionWork > 0 || m_lossPending;
}

void TFrmMain::handleConnectionLoss(const QString& endMessage)
{
    m_lossPending = false;
    if (m_ending || m_connectionWork > 0 || m_dm.SocketCon().isConnected())
        return;
    if (EditConnectionSettings())
        return;
    m_connectionPanel->setText(OfflineText);
    m_session->ShowMessageCode(endMessage);
    Shutdown();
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
    if (m_devicesReleased)
        return;
    m_devicesReleased = true;
    detachConnectionHandlers();
    m_dm.SocketCon().close();
    if (m_session->CardReaderHandle > 0 && m_seams.closeCardReader)
        m_seams.closeCardReader(m_session->CardReaderHandle);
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
        if (runCalculation == u"true" && m_seams.runExitMemberCalculation)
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
