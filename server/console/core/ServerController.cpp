/*
 * Runs the listeners and the periodic work for both the console and the service. The constructor
 * fills empty timer, publisher and host-name options with defaults and creates three timers.
 * prepare() starts two of those timers, loads branding and the account, and checks the database;
 * initListeners() then builds one AppServer per stored listener and opens it. Each AppServer's
 * connection signals feed m_connections, keyed by the server's pointer, which drives the count
 * panel, host lookups and disconnectRows(). Publishing waits until the selected listener is open
 * and neither a dialog nor the transfer is busy; MaintenanceScope closes and later reopens
 * listeners around maintenance tools.
 */
#include "ServerController.h"

#include "Autostart.h"
#include "DatabaseCopy.h"
#include "ExceptionLog.h"
#include "ListenerStore.h"
#include "ServerTexts.h"

#include "appserver/ServiceLog.h"

#include "schema/CompanyDatabase.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace kv::server {

namespace {

// Value names read under SocketServerKeyPath: the program launched at start and the transaction
// idle limit.
const QString StartProgramValue = QStringLiteral("StartProgram");
const QString TransactionIdleValue = QStringLiteral("TransactionIdleSeconds");
constexpr int DefaultTransactionIdleSeconds = 120;

// How long a client's transaction may wait for its next request before it is rolled back; a
// value that is no positive number keeps the default.
int transactionIdleSeconds()
{
    const int seconds = SettingsKey::open(QString::fromLatin1(SocketServerKeyPath), false)
                            .readInteger(TransactionIdleValue, DefaultTransactionIdleSeconds);
    // A missing value gives the 120-second default, and so does a stored 0 or -5; a stored 300 is
    // kept.
    return seconds > 0 ? seconds : DefaultTransactionIdleSeconds;
}

// The fallback is built by the caller even when an injected object is used instead.
template<typename T>
std::shared_ptr<T> orDefault(std::shared_ptr<T> given, std::shared_ptr<T> fallback)
{
    return given ? std::move(given) : std::move(fallback);
}

} // namespace

ServerController::ServerController(ControllerOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // The defaults must be in place before the timers are created below, because timers.create
    // goes through m_options.timers.
    m_options.timers = orDefault<TimerSource>(m_options.timers, std::make_shared<QtTimerSource>());
    m_options.publisher = orDefault<AddressPublisher>(m_options.publisher, std::make_shared<RegistryPublisher>());
    m_options.hostNames = orDefault<HostNameResolver>(m_options.hostNames, std::make_shared<ReverseLookup>());
    TimerSource& timers = *m_options.timers;
    // Creating a timer does not start it: prepare() starts the clock and first-publication timers,
    // and starts republication only after branding loaded.
    m_republicationTimer = timers.create(RepublicationInterval, [this] { onRepublicationTick(); });
    m_firstPublicationTimer = timers.create(FirstPublicationInterval, [this] { onFirstPublicationTick(); });
    m_clockTimer = timers.create(ClockInterval, [this] { onClockTick(); });
}

ServerController::~ServerController()
{
    // Runs in the destructor body, while m_connections and every other member still exist.
    for (Listener& listener : m_listeners)
        listener.server->close();
}

// ---- start ----

DatabaseCheck ServerController::prepare()
{
    // Both timers run during the database check and are stopped again if the check ends the
    // program.
    m_firstPublicationTimer->start();
    m_clockTimer->start();
    // brandingRead is true only if both loads returned; after a throw, the members keep their
    // earlier values.
    const bool brandingRead = ExceptionLog::deliverLogged([&] {
        m_branding = Branding::load();
        m_account = PublishingAccount::load();
        return true;
    });
    m_transferFlags->setIdle(m_options.headOffice || !isTransferEnabled());
    // A damaged branding file skips the steps after it, but never the check of the database.
    const DatabaseCheck outcome = m_options.databaseCheck ? m_options.databaseCheck() : checkDatabase(databasePath());
    // The republication timer was never started, so stopping these two leaves no timer running.
    if (endsProgram(outcome)) {
        m_firstPublicationTimer->stop();
        m_clockTimer->stop();
        return outcome;
    }
    // After a failed branding or account load, republication, the outside program and the backup
    // folder are all skipped.
    if (!brandingRead)
        return outcome;
    // The four steps share one guard, so an exception in one skips those after it.
    ExceptionLog::deliverLogged([&] {
        m_republicationTimer->start();
        m_dialogBusy = false;
        startOutsideProgram();
        QDir().mkpath(Home::pathForWriting(QStringLiteral("DataBackup\\")));
        return true;
    });
    return outcome;
}

// The store's switches, key and limits are copied into members before the loop, because
// appendListener and sessionOptions read them.
QStringList ServerController::initListeners()
{
    const ListenerConfiguration configuration = ListenerStore::load();
    m_showHost = configuration.showHost;
    m_registeredOnly = configuration.registeredOnly;
    m_accessKey = configuration.accessKey;
    m_limits = configuration.limits;
    // A stored Any address counts as none given: m_listenAddress stays empty and openedAs uses the
    // options' address.
    if (configuration.address != QHostAddress(QHostAddress::Any))
        m_listenAddress = configuration.address;
    // An empty key is only reported to both logs; the listeners still open.
    if (m_accessKey.isEmpty()) {
        ExceptionLog::record(texts::NoAccessKey);
        ServiceLog::write(texts::NoAccessKey);
    }
    QStringList errors;
    // A port that fails to open stays in the list, closed, and its text is collected; the loop
    // goes on.
    for (const ListenerSettings& settings : configuration.listeners) {
        QString error;
        if (!openListener(appendListener(settings), &error))
            errors.append(error);
    }
    // The first listener is selected whether or not it opened.
    m_selected = m_listeners.empty() ? -1 : 0;
    showConnectionCount();
    emit listenersChanged();
    return errors;
}

void ServerController::startOutsideProgram() const
{
    // Whitespace-only means none. Otherwise the program starts detached, with no arguments, in the
    // home folder, and the launch result is ignored.
    const QString program =
        SettingsKey::open(QString::fromLatin1(SocketServerKeyPath), false).readString(StartProgramValue).trimmed();
    if (!program.isEmpty())
        QProcess::startDetached(program, {}, Home::root());
}

// ---- listeners ----

int ServerController::appendListener(const ListenerSettings& settings)
{
    // The AppServer gets the resolved settings, while m_listeners keeps the configured ones, which
    // are what saveListeners writes.
    auto server = std::make_unique<AppServer>(openedAs(settings), sessionOptions());
    server->setCheckInterval(m_options.idleCheckIntervalMs);
    server->setTransactionIdleLimit(transactionIdleSeconds());
    server->setLimits(m_limits);
    // The raw pointer identifies this listener's rows; it survives vector growth because the
    // server lives behind unique_ptr.
    const AppServer* key = server.get();
    connect(server.get(), &AppServer::connectionOpened, this,
            [this, key](const ConnectionInfo& info) { onConnectionOpened(key, info); });
    connect(server.get(), &AppServer::connectionClosed, this, [this, key](quint64 id) { onConnectionClosed(key, id); });
    m_listeners.push_back({settings, std::move(server)});
    return int(m_listeners.size()) - 1;
}

ListenerSettings ServerController::openedAs(const ListenerSettings& settings) const
{
    ListenerSettings opened = settings;
    opened.address = m_listenAddress.value_or(m_options.address);
    opened.tlsCertificateFile = ListenerStore::filePath(settings.tlsCertificateFile);
    opened.tlsKeyFile = ListenerStore::filePath(settings.tlsKeyFile);
    // With openPort set, the server opens on the mapped port while listenerSettings() still
    // reports the configured one.
    if (m_options.openPort)
        opened.port = m_options.openPort(settings.port);
    return opened;
}

SessionOptions ServerController::sessionOptions() const
{
    SessionOptions options;
    options.databasePath = databasePath();
    options.logFolder = Home::root();
    options.registeredOnly = m_registeredOnly;
    options.accessKey = m_accessKey;
    options.factory = m_options.sessionFactory;
    return options;
}

ListenerSettings ServerController::listenerSettings(int index) const
{
    return m_listeners.at(size_t(index)).settings;
}

AppServer& ServerController::server(int index) const
{
    return *m_listeners.at(size_t(index)).server;
}

void ServerController::selectListener(int index)
{
    // Any index outside 0..count-1, such as 3 with three listeners, clears the selection to -1.
    m_selected = index >= 0 && index < listenerCount() ? index : -1;
}

bool ServerController::isListenerOpen(int index) const
{
    // Out-of-range indexes, -1 included, give false without calling server().
    return index >= 0 && index < listenerCount() && server(index).isOpen();
}

bool ServerController::selectedListenerOpen() const
{
    return isListenerOpen(m_selected);
}

bool ServerController::hasConnections(int index) const
{
    const AppServer* key = &server(index);
    for (const ConnectionListModel::Row& row : m_connections.rows()) {
        if (row.server == key)
            return true;
    }
    return false;
}

bool ServerController::openListener(int index, QString* error)
{
    Listener& listener = m_listeners.at(size_t(index));
    QString reason;
    if (listener.server->open(&reason))
        return true;
    // The message names the configured port, not one mapped by openPort.
    if (error)
        *error = texts::ErrorOpeningPort.arg(listener.settings.port).arg(reason);
    return false;
}

void ServerController::closeListener(int index)
{
    server(index).close();
}

int ServerController::addListener(quint16 port)
{
    ListenerSettings settings;
    settings.port = port;
    const int index = appendListener(settings);
    m_selected = index;
    emit listenersChanged();
    return index;
}

void ServerController::removeListener(int index)
{
    // The server is closed and its rows dropped before erase destroys it, so no row keeps a
    // pointer to a freed server.
    auto position = m_listeners.begin() + index;
    position->server->close();
    m_connections.removeAll(position->server.get());
    m_listeners.erase(position);
    // The selection resets to the first listener even when another was selected.
    m_selected = m_listeners.empty() ? -1 : 0;
    showConnectionCount();
    emit listenersChanged();
}

bool ServerController::reconfigureListener(int index, const ListenerSettings& settings, QString* error)
{
    Listener& listener = m_listeners.at(size_t(index));
    // The new settings are kept even when reopening fails; the listener then stays closed with
    // them.
    listener.server->close();
    listener.settings = settings;
    listener.server->setListener(openedAs(settings));
    emit listenersChanged();
    return openListener(index, error);
}

// ---- maintenance ----

QList<int> ServerController::closeOpenListeners()
{
    QList<int> closed;
    // The indexes stay meaningful only while no listener is added or removed before
    // reopenListeners.
    for (int index = 0; index < listenerCount(); ++index) {
        if (isListenerOpen(index)) {
            closeListener(index);
            closed.append(index);
        }
    }
    return closed;
}

QStringList ServerController::reopenListeners(const QList<int>& indexes)
{
    QStringList errors;
    for (int index : indexes) {
        QString error;
        // Indexes past the end are skipped: index 2, after a removal left two listeners, is
        // ignored.
        if (index < listenerCount() && !openListener(index, &error))
            errors.append(error);
    }
    return errors;
}

void ServerController::setTransferBusy(bool busy)
{
    // Resetting the count restarts the stale-flag timeout in onClockTick.
    m_transferFlags->setBusy(busy);
    m_transferBusyTicks = 0;
}

// ---- connections ----

void ServerController::onConnectionOpened(const AppServer* server, const ConnectionInfo& info)
{
    // With names shown, the host column starts empty and the asynchronous lookup fills it.
    m_connections.add(server, info, m_showHost ? QString() : texts::HostNotShown);
    if (m_showHost)
        lookUpHost(server, info.id, info.peerAddress);
    showConnectionCount();
}

void ServerController::onConnectionClosed(const AppServer* server, quint64 id)
{
    m_connections.remove(server, id);
    showConnectionCount();
}

void ServerController::lookUpHost(const AppServer* server, quint64 id, const QHostAddress& address)
{
    m_options.hostNames->lookUp(address, this, [this, server, id](const QString& host) {
        // The switch may have been turned off while the lookup ran.
        if (m_showHost)
            m_connections.setHost(server, id, host.isEmpty() ? texts::UnknownHost : host);
    });
}

// Rows are grouped per listener, so each server gets one disconnectClients call; out-of-range rows
// are ignored. For example, rows {0,2} on two different listeners give two calls with one id each.
void ServerController::disconnectRows(const QList<int>& rows)
{
    for (const Listener& listener : m_listeners) {
        QList<quint64> ids;
        for (int row : rows) {
            if (row >= 0 && row < m_connections.rowCount() && m_connections.row(row).server == listener.server.get())
                ids.append(m_connections.row(row).id);
        }
        if (!ids.isEmpty())
            listener.server->disconnectClients(ids);
    }
}

void ServerController::setShowHostNames(bool show)
{
    m_showHost = show;
    // The loop walks a copy of the rows, so updates through setHost do not touch the list being
    // iterated.
    for (const ConnectionListModel::Row& row : QList<ConnectionListModel::Row>(m_connections.rows())) {
        m_connections.setHost(row.server, row.id, show ? QString() : texts::HostNotShown);
        if (show)
            lookUpHost(row.server, row.id, row.address);
    }
}

void ServerController::setRegisteredOnly(bool on)
{
    // Existing servers get the new value here; listeners built later take it through
    // sessionOptions().
    m_registeredOnly = on;
    for (Listener& listener : m_listeners) {
        SessionOptions options = listener.server->sessionOptions();
        options.registeredOnly = on;
        listener.server->setSessionOptions(options);
    }
}

void ServerController::showConnectionCount()
{
    setStatus(StatusPanel::Connections, texts::ConnectionCount.arg(connectionCount()));
}

// ---- pause ----

QString ServerController::pauseCommandText() const
{
    return m_pausedByCommand ? texts::ResumeCommand : texts::PauseCommand;
}

bool ServerController::togglePause(QString* error)
{
    // Pausing closes the selected listener only if it is open. Resuming reopens it only when one
    // is selected and closed; with no selection, the state still flips.
    if (!m_pausedByCommand) {
        if (selectedListenerOpen())
            closeListener(m_selected);
    } else if (m_selected >= 0 && !selectedListenerOpen() && !openListener(m_selected, error)) {
        // Still paused: the command keeps offering to start the server.
        return false;
    }
    m_pausedByCommand = !m_pausedByCommand;
    emit pauseCommandChanged(pauseCommandText());
    return true;
}

// ---- publishing ----

bool ServerController::readyToPublish() const
{
    // If any condition fails, both publishing timers skip that tick.
    return selectedListenerOpen() && !m_dialogBusy && !isTransferBusy();
}

void ServerController::onFirstPublicationTick()
{
    // The first-publication timer keeps ticking every 20 seconds until the server is ready, then
    // stops for good.
    if (!readyToPublish())
        return;
    m_firstPublicationTimer->stop();
    m_firstPublicationDone = true;
    publishAddress();
    emit accountCheckDue();
}

void ServerController::onRepublicationTick()
{
    // Republication waits while the first-publication timer is still active.
    if (readyToPublish() && !m_firstPublicationTimer->isActive()) {
        publishAddress();
        emit accountCheckDue();
    }
}

void ServerController::publishAddress()
{
    // An incomplete account or an unavailable publisher skips publishing, and no signal is sent.
    if (!m_account.isComplete() || !m_options.publisher->isAvailable())
        return;
    emit publicationStarted();
    m_options.publisher->publish(m_account, this, [this](const QString& answer) {
        setStatus(StatusPanel::Address, texts::LocalAddressPrefix + answer);
    });
}

ServerController::LoginResult ServerController::login(const PublishingAccount& account)
{
    if (!account.isComplete())
        return LoginResult::Incomplete;
    // An account equal to the stored head-office one is refused before anything is stored.
    if (account == PublishingAccount::loadHeadOffice())
        return LoginResult::SameAsHeadOffice;
    // The account is taken into memory before storing, so after NotStored it is still the one in
    // use.
    m_account = account;
    if (!account.store())
        return LoginResult::NotStored;
    publishAddress();
    return LoginResult::Published;
}

bool ServerController::clearAccounts()
{
    // Memory is emptied and the signal is sent even when clearAll fails; only the result reports
    // the store.
    m_account = {};
    const bool cleared = PublishingAccount::clearAll();
    emit accountsCleared();
    return cleared;
}

// ---- status ----

void ServerController::onClockTick()
{
    // Runs each ClockInterval. With 1000 ms and a limit of 600, an unheld busy flag is cleared on
    // the 601st consecutive busy tick, about ten minutes.
    setStatus(StatusPanel::Clock, now().toString(texts::ClockFormat));
    // A flag left set by a step that no longer runs is cleared; one a step or window holds stays.
    if (!isTransferBusy() || m_transferFlags->isBusyHeld())
        m_transferBusyTicks = 0;
    else if (++m_transferBusyTicks > TransferBusyTickLimit)
        setTransferBusy(false);
    // While the selected listener is closed, the count panel reads the paused text. On reopening,
    // only that text is cleared; the next connection change writes the count again.
    if (!selectedListenerOpen())
        setStatus(StatusPanel::Connections, texts::PausedStatus);
    else if (statusText(StatusPanel::Connections) == texts::PausedStatus)
        setStatus(StatusPanel::Connections, QString());
}

QString ServerController::statusText(StatusPanel panel) const
{
    return m_status[int(panel)];
}

void ServerController::setStatus(StatusPanel panel, const QString& text)
{
    // Unchanged text emits nothing, so the per-second clock sends a signal only when its text
    // changes.
    if (m_status[int(panel)] == text)
        return;
    m_status[int(panel)] = text;
    emit statusChanged(panel, text);
}

QString ServerController::databasePath() const
{
    return Home::path(QString::fromUtf16(schema::CompanyDatabaseName));
}

QDateTime ServerController::now() const
{
    return m_options.timers->now();
}

// ---- closing ----

bool ServerController::saveListeners() const
{
    // The configuration is built fresh from the configured settings and the two switches; its
    // other fields keep their defaults.
    ListenerConfiguration configuration;
    for (const Listener& listener : m_listeners)
        configuration.listeners.append(listener.settings);
    configuration.showHost = m_showHost;
    configuration.registeredOnly = m_registeredOnly;
    return ListenerStore::save(configuration);
}

bool ServerController::makeDailyCopy()
{
    if (m_options.headOffice)
        return true;   // its data lives on the PostgreSQL server, not in a file of the home
    // The date comes from timers->now(), so an injected TimerSource decides which day's copy is
    // written.
    const QString target = Home::pathForWriting(dailyCopyName(now().date()));
    QString error;
    if (copyDatabase(databasePath(), target, &error))
        return true;
    ExceptionLog::record(QStringLiteral("the daily copy %1 was not made: %2").arg(target, error));
    return false;
}

// ---- start with the system ----

bool ServerController::startsWithSystem() const
{
    return Autostart(m_options.autostartFolder).isEnabled();
}

bool ServerController::setStartsWithSystem(bool on)
{
    Autostart autostart(m_options.autostartFolder);
    return on ? autostart.enable(autostartCommand()) : autostart.disable();
}

QStringList ServerController::autostartCommand() const
{
    // The command relaunches this executable with the current home and settings file, so it starts
    // against the same data.
    return {QCoreApplication::applicationFilePath(), QStringLiteral("--home"), Home::root(),
            QStringLiteral("--settings"), SettingsKey::defaultStoreFile()};
}

// ---- MaintenanceScope ----

MaintenanceScope::MaintenanceScope(ServerController& controller, bool closeListeners) : m_controller(controller)
{
    // Setting dialog-busy first holds back publishing for the whole scope.
    m_controller.setDialogBusy(true);
    if (closeListeners)
        m_closed = m_controller.closeOpenListeners();
}

MaintenanceScope::~MaintenanceScope()
{
    // Calls finish() if the owner did not, so listeners also reopen when the scope is left by an
    // exception.
    finish();
}

QStringList MaintenanceScope::finish()
{
    // A second call returns an empty list, so the destructor after an explicit finish() does
    // nothing.
    if (m_finished)
        return {};
    m_finished = true;
    // The ports reopen before dialog-busy clears, so publishing resumes only once they are back.
    const QStringList errors = m_controller.reopenListeners(m_closed);
    m_controller.setDialogBusy(false);
    for (const QString& error : errors)
        ExceptionLog::record(error);
    return errors;
}

} // namespace kv::server
