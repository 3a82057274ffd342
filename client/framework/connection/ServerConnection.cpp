#include "framework/connection/ServerConnection.h"

#include "framework/session/ExceptionHandler.h"
#include "framework/connection/LostSaveSettlement.h"
#include "framework/connection/NetSettings.h"
#include "framework/connection/ServerWait.h"
#include "framework/connection/UBaseServerNameProt.h"
#include "framework/session/UCanYinPublic.h"
#include "iplookup/IpRegistry.h"
#include "text/LogWriter.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QTimer>

namespace kv {

namespace {

const QString OnlineText = QStringLiteral("正常联网状态");
const QString OfflineText = QStringLiteral("系统断网");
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

// The title of the window the operator works in: the dialog in front, or the window of the main
// window's area that has the focus.
QString activeWindowTitle()
{
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        const bool framed = widget->isWindow() || qobject_cast<QMdiSubWindow*>(widget->parentWidget());
        if (framed && !widget->windowTitle().isEmpty())
            return widget->windowTitle();
    }
    QWidget* window = QApplication::activeWindow();
    return window ? window->windowTitle() : QString();
}

} // namespace

ServerConnection::ServerConnection(TCanYinPublic& session, TDM& dm, ExceptionHandler& handler, QWidget* dialogs)
    : QObject(dialogs)
    , m_session(session)
    , m_dm(dm)
    , m_handler(handler)
    , m_dialogs(dialogs)
    , m_serverWait(new ServerWaitIndicator(this))
{
    m_dm.SocketCon().setCallWatcher(m_serverWait);
    installLostSaveSettlement();
}

ServerConnection::~ServerConnection()
{
    if (m_dm.SocketCon().callWatcher() == m_serverWait)
        m_dm.SocketCon().setCallWatcher(nullptr);
    m_dm.SocketCon().setLostSaveHandler(nullptr);
    detachHandlers();
}

void ServerConnection::installLostSaveSettlement()
{
    LostSaveSettlement::Hooks hooks;
    hooks.connectAgain = [this] { return m_settingsOnLoss && EditConnectionSettings(); };
    hooks.describeSave = [] { return activeWindowTitle(); };
    hooks.giveUp = [this] { endAfterUnsettledSave(); };
    // The loss the settlement comes from is dealt with there.
    hooks.settling = [this](bool underWay) {
        m_connectionWork += underWay ? 1 : -1;
        if (underWay)
            m_lossPending = false;
    };
    m_lostSaves = std::make_unique<LostSaveSettlement>(m_session, std::move(hooks));
    m_dm.SocketCon().setLostSaveHandler(m_lostSaves.get());
}

void ServerConnection::endAfterUnsettledSave()
{
    m_endWithoutSettings = true;
    m_lossPending = true;
    QTimer::singleShot(0, this, &ServerConnection::handlePendingLoss);
}

QString ServerConnection::ReadNetSetting(const QString& name)
{
    return net::read(name);
}

void ServerConnection::WriteNetSetting(const QString& name, const QString& text)
{
    net::write(name, text);
}

void ServerConnection::openBranding()
{
    m_dm.openBranding();
    m_branding = m_dm.readBranding();
    emit brandingLoaded();
}

bool ServerConnection::ConnectServer()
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
ServerConnection::Attempt ServerConnection::attemptConnection()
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
        attachHandlers();
        socket.setCallTimeout(net::callTimeoutSeconds());
        socket.connectTo(address, port, ReadNetSetting(QString::fromLatin1(net::AccessKey)));
        m_dm.openGridSettings();
        m_lostSaves->settleEarlierSaves(socket);
        return Attempt::Connected;
    } catch (const remote::RemoteError& error) {
        if (error.kind() == remote::ErrorKind::ProtocolMismatch) {
            m_session.ShowMessageCode(QStringLiteral("0002"));
            return Attempt::Ended;
        }
        // A certificate that is not the site's shows as 0003 too; the log says which it was.
        appendLogEntry(m_handler.logPath(), QStringLiteral("PSetALog"), error.message());
    } catch (const std::exception& error) {
        // The local database failed; the user sees 0003, the reason goes to the log.
        appendLogEntry(m_handler.logPath(), QStringLiteral("PSetALog"), QString::fromUtf8(error.what()));
    }
    m_session.ShowMessageCode(QStringLiteral("0003"));
    return Attempt::Failed;
}

QString ServerConnection::serverAddress(const QString& mode) const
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

bool ServerConnection::runSettingsDialog()
{
    TFrmBaseServerNameProt dialog(m_dialogs);
    if (m_afterLoss)
        dialog.showLossNote();
    m_session.runModal(dialog);
    return dialog.Result();
}

bool ServerConnection::EditConnectionSettings()
{
    const QScopedValueRollback deliberate(m_connectionWork, m_connectionWork + 1);
    const net::Snapshot previous = net::Snapshot::take();
    if (runSettingsDialog() && !ConnectServer())
        previous.restore();
    return m_dm.SocketCon().isConnected();
}

void ServerConnection::attachHandlers()
{
    remote::Connection* socket = &m_dm.SocketCon();
    if (!m_afterConnect)
        m_afterConnect = connect(socket, &remote::Connection::connected, this, [this] { setStatus(OnlineText); });
    if (!m_afterDisconnect)
        m_afterDisconnect = connect(socket, &remote::Connection::disconnected, this, &ServerConnection::onDisconnected);
}

void ServerConnection::detachHandlers()
{
    disconnect(m_afterConnect);
    disconnect(m_afterDisconnect);
    m_afterConnect = {};
    m_afterDisconnect = {};
}

void ServerConnection::setStatus(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

// The connection reports its end in the middle of a failing call, so the loss is handled later,
// once that call's own error has reached its handler. A close made while connecting on purpose
// is no loss.
void ServerConnection::onDisconnected()
{
    setStatus(OfflineText);
    if (m_released || m_connectionWork > 0 || m_lossPending)
        return;
    m_lossPending = true;
    QTimer::singleShot(0, this, &ServerConnection::handlePendingLoss);
}

void ServerConnection::handlePendingLoss()
{
    if (!m_lossPending)
        return;
    // The settings dialog (or the end) waits until the box on screen is answered, so no box is
    // left behind it.
    if (m_session.prompter().isShowing()) {
        QTimer::singleShot(LossRetryMs, this, &ServerConnection::handlePendingLoss);
        return;
    }
    handleConnectionLoss(QStringLiteral("0008"));
}

bool ServerConnection::isLossUnderWay() const
{
    return m_connectionWork > 0 || m_lossPending;
}

void ServerConnection::handleConnectionLoss(const QString& endMessage)
{
    m_lossPending = false;
    if (m_released)
        return;
    if (m_endWithoutSettings) {
        // The operator was told why (9373).
        setStatus(OfflineText);
        emit lost();
        return;
    }
    if (m_released || m_connectionWork > 0 || m_dm.SocketCon().isConnected())
        return;
    const QScopedValueRollback lossNote(m_afterLoss, true);
    if (m_settingsOnLoss && EditConnectionSettings())
        return;
    setStatus(OfflineText);
    m_session.ShowMessageCode(endMessage);
    emit lost();
}

void ServerConnection::release(const std::function<void(int handle)>& closeCardReader)
{
    if (m_released)
        return;
    m_released = true;
    detachHandlers();
    m_dm.SocketCon().close();
    if (m_session.CardReaderHandle > 0 && closeCardReader)
        closeCardReader(m_session.CardReaderHandle);
}

} // namespace kv
