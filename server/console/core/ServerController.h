#pragma once
// KVServer's engine without a screen, driven by the console window and by the service alike: the
// listeners and their connections, the start checks, the publishing of the address at the IP
// registry, the status clock, the pause state, the busy flags and the closing steps.
#include "AddressPublisher.h"
#include "Branding.h"
#include "ConnectionListModel.h"
#include "DatabaseCheck.h"
#include "HostNameResolver.h"
#include "TimerSource.h"
#include "TransferFlags.h"

#include "appserver/AppServer.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv::server {

// The panels of the console's status bar.
enum class StatusPanel { Clock, Address, Connections, Transfer };

struct ControllerOptions {
    bool serviceMode = false;
    std::shared_ptr<TimerSource> timers;             // null: QTimer and the wall clock
    std::shared_ptr<AddressPublisher> publisher;     // null: the IP registry
    std::shared_ptr<HostNameResolver> hostNames;     // null: reverse DNS
    // The port a configured port is really opened on; tests map every port to 0 (a free one).
    std::function<quint16(quint16)> openPort;
    QHostAddress address = QHostAddress::Any;
    int idleCheckIntervalMs = 60 * 1000;             // how often idle connections are looked for
    QString autostartFolder;                         // empty: $XDG_CONFIG_HOME/autostart
    // The head office's server: its sessions come from sessionFactory, databaseCheck checks its
    // database at start, and there is no company file to copy each day and no branch transfer.
    bool headOffice = false;
    SessionFactory sessionFactory;                   // empty: the company's data module
    std::function<DatabaseCheck()> databaseCheck;    // empty: the company database of the home
};

class ServerController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds FirstPublicationInterval{20 * 1000};
    static constexpr std::chrono::milliseconds RepublicationInterval{60 * 1000};
    static constexpr std::chrono::milliseconds ClockInterval{1000};
    static constexpr int TransferBusyTickLimit = 600;

    explicit ServerController(ControllerOptions options = {}, QObject* parent = nullptr);
    ~ServerController() override;   // closes every listener; writes nothing

    // --- start ---
    // The steps made before any listener exists: branding, publishing account, database check,
    // the publishing timers, the outside program and the DataBackup folder. An exception in
    // them is logged and skips the rest. The program must end when endsProgram(result).
    DatabaseCheck prepare();
    // Loads the listeners from the store and opens them: the texts of the ports that could not
    // be opened (those stay closed). Throws ListenerStoreError when the store is unusable.
    QStringList initListeners();
    bool isServiceMode() const { return m_options.serviceMode; }

    // --- listeners (the port list) ---
    int listenerCount() const { return int(m_listeners.size()); }
    ListenerSettings listenerSettings(int index) const;   // as configured (and stored)
    AppServer& server(int index) const;
    int selectedListener() const { return m_selected; }   // -1 when there is none
    void selectListener(int index);
    bool isListenerOpen(int index) const;
    bool selectedListenerOpen() const;
    bool hasConnections(int index) const;
    // Opens a listener; false with "Error opening port ..." in error.
    bool openListener(int index, QString* error = nullptr);
    // Closes it: its connections end and their open transactions roll back.
    void closeListener(int index);
    // A new listener with default values, not opened yet, selected; returns its index.
    int addListener(quint16 port);
    // Closes and removes the listener; the first one is selected then.
    void removeListener(int index);
    // Closes the listener, takes the settings and opens it again.
    bool reconfigureListener(int index, const ListenerSettings& settings, QString* error = nullptr);

    // --- maintenance ---
    // Closes every open listener and returns when all their connections have ended: the
    // indexes of those that were open, for reopenListeners().
    QList<int> closeOpenListeners();
    // The texts of those that could not be opened again.
    QStringList reopenListeners(const QList<int>& indexes);
    bool isDialogBusy() const { return m_dialogBusy; }
    void setDialogBusy(bool busy) { m_dialogBusy = busy; }
    // The branch transfer's flags (TransferFlags.h); idle unless the settings switch the transfer on.
    bool isTransferBusy() const { return m_transferFlags->isBusy(); }
    void setTransferBusy(bool busy);
    bool isTransferDisabled() const { return m_transferFlags->isIdle(); }
    const std::shared_ptr<TransferFlags>& transferFlags() const { return m_transferFlags; }
    bool isHeadOffice() const { return m_options.headOffice; }

    // --- connections ---
    ConnectionListModel& connections() { return m_connections; }
    int connectionCount() const { return m_connections.rowCount(); }
    void disconnectRows(const QList<int>& rows);
    bool showsHostNames() const { return m_showHost; }
    void setShowHostNames(bool show);   // refills the host column of every row
    bool isRegisteredOnly() const { return m_registeredOnly; }
    void setRegisteredOnly(bool on);    // for connections accepted from now on
    bool allowsXml() const { return m_allowXml; }
    // Whether clients must give the access key of the store; without one every client is accepted.
    bool requiresAccessKey() const { return !m_accessKey.isEmpty(); }
    void setAllowXml(bool on) { m_allowXml = on; }

    // --- pause ---
    // The pause command's caption: "暂停服务", or "启动服务" after it paused the server.
    QString pauseCommandText() const;
    // Closes the selected listener, or opens it again; false with the reason when it cannot open,
    // and then the caption stays "启动服务".
    bool togglePause(QString* error = nullptr);

    // --- publishing ---
    const PublishingAccount& account() const { return m_account; }
    void setAccount(const PublishingAccount& account) { m_account = account; }
    enum class LoginResult { Published, Incomplete, SameAsHeadOffice, NotStored };
    // Checks the account, stores it and publishes at once.
    LoginResult login(const PublishingAccount& account);
    // Empties the publishing and the head-office account, here and in the store.
    bool clearAccounts();
    // Starts one publication when the account is complete and the publisher has somewhere to
    // publish; otherwise nothing.
    void publishAddress();
    bool isFirstPublicationDone() const { return m_firstPublicationDone; }

    // --- status, branding, files ---
    QString statusText(StatusPanel panel) const;
    // The fourth panel, the branch transfer's.
    void setTransferStatus(const QString& text) { setStatus(StatusPanel::Transfer, text); }
    TimerSource& timers() const { return *m_options.timers; }
    const Branding& branding() const { return m_branding; }
    QString databasePath() const;
    QDateTime now() const;

    // --- closing ---
    bool saveListeners() const;
    // Copies the database to today's DataBackup copy, replacing it; a failure is logged.
    bool makeDailyCopy();

    // --- start with the system ---
    bool startsWithSystem() const;
    bool setStartsWithSystem(bool on);

signals:
    void statusChanged(kv::server::StatusPanel panel, const QString& text);
    void listenersChanged();
    void pauseCommandChanged(const QString& text);
    void publicationStarted();
    // The publishing timers ran: the branch transfer checks its head-office account now.
    void accountCheckDue();
    // "清空账号" emptied the publishing and the head-office account.
    void accountsCleared();

private:
    struct Listener {
        ListenerSettings settings;
        std::unique_ptr<AppServer> server;
    };

    int appendListener(const ListenerSettings& settings);
    ListenerSettings openedAs(const ListenerSettings& settings) const;
    SessionOptions sessionOptions() const;
    bool readyToPublish() const;
    void onFirstPublicationTick();
    void onRepublicationTick();
    void onClockTick();
    void onConnectionOpened(const AppServer* server, const ConnectionInfo& info);
    void onConnectionClosed(const AppServer* server, quint64 id);
    void lookUpHost(const AppServer* server, quint64 id, const QHostAddress& address);
    void showConnectionCount();
    void setStatus(StatusPanel panel, const QString& text);
    void startOutsideProgram() const;
    QStringList autostartCommand() const;

    ControllerOptions m_options;
    std::vector<Listener> m_listeners;
    int m_selected = -1;
    ConnectionListModel m_connections;
    bool m_showHost = false;
    bool m_registeredOnly = true;
    bool m_allowXml = false;
    QString m_accessKey;
    std::optional<QHostAddress> m_listenAddress;   // from the store; otherwise the options' address
    ServerLimits m_limits;
    bool m_pausedByCommand = false;
    bool m_dialogBusy = false;
    std::shared_ptr<TransferFlags> m_transferFlags = std::make_shared<TransferFlags>();
    int m_transferBusyTicks = 0;
    bool m_firstPublicationDone = false;
    PublishingAccount m_account;
    Branding m_branding;
    QString m_status[4];
    std::unique_ptr<CycleTimer> m_republicationTimer;   // created first: it goes first when both fall due
    std::unique_ptr<CycleTimer> m_firstPublicationTimer;
    std::unique_ptr<CycleTimer> m_clockTimer;
};

// Holds the dialog-busy flag, and closes every listener when asked, while a maintenance tool is
// open; both are restored when it ends.
class MaintenanceScope {
public:
    MaintenanceScope(ServerController& controller, bool closeListeners);
    ~MaintenanceScope();
    MaintenanceScope(const MaintenanceScope&) = delete;
    MaintenanceScope& operator=(const MaintenanceScope&) = delete;

    // The ports that could not be opened again, when the scope ended early through finish().
    QStringList finish();

private:
    ServerController& m_controller;
    QList<int> m_closed;
    bool m_finished = false;
};

} // namespace kv::server
