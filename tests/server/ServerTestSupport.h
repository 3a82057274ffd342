#pragma once
// What the server console's tests share: a clock moved by hand, a publisher and a host-name
// lookup that answer at once, and a temporary site with a company database and store settings.
#include "common/TempHome.h"

#include "core/AddressPublisher.h"
#include "core/HostNameResolver.h"
#include "core/ServerController.h"
#include "core/TimerSource.h"

#include <QTemporaryDir>
#include <QThread>

#include <list>
#include <memory>

namespace kv::test {

// Virtual time: advance() ticks every timer that falls due on the way, in time order, and
// timers due together in the order they were created.
class ManualTimerSource : public server::TimerSource {
public:
    explicit ManualTimerSource(QDateTime start = QDateTime(QDate(2024, 5, 6), QTime(9, 0)));

    std::unique_ptr<server::CycleTimer> create(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    QDateTime now() const override { return m_start.addMSecs(m_elapsedMs); }

    void advance(std::chrono::milliseconds by);
    qint64 elapsedMs() const { return m_elapsedMs; }
    // Moves the clock to now without ticking (for pictures whose clock should match their rows).
    void setNow(const QDateTime& now) { m_start = now.addMSecs(-m_elapsedMs); }

private:
    struct Timer {
        qint64 intervalMs = 0;
        qint64 dueMs = 0;
        bool active = false;
        std::function<void()> onTick;
    };
    class Handle;

    QDateTime m_start;
    qint64 m_elapsedMs = 0;
    std::list<Timer> m_timers;
};

// Records when each publication started (in the manual clock's milliseconds) and answers at once.
class RecordingPublisher : public server::AddressPublisher {
public:
    explicit RecordingPublisher(std::shared_ptr<ManualTimerSource> clock) : m_clock(std::move(clock)) {}
    void publish(const server::PublishingAccount& account, QObject* context,
                 std::function<void(const QString& answer)> done) override;

    QList<qint64> startedAtMs;
    QList<server::PublishingAccount> accounts;
    QString answer = QStringLiteral("203.0.113.7");

private:
    std::shared_ptr<ManualTimerSource> m_clock;
};

// Answers every lookup at once with the name set for the address, or with nothing.
class FixedHostNames : public server::HostNameResolver {
public:
    void lookUp(const QHostAddress& address, QObject* context, std::function<void(const QString&)> done) override;
    QMap<QString, QString> names;   // address text -> host name
    int lookups = 0;
};

// A temporary home with a company database (unless asked otherwise) and its settings store.
class ServerSite {
public:
    explicit ServerSite(bool createDatabase = true);

    const TempHome& home() const { return m_home; }
    QString databasePath() const;
    QString autostartFolder() const { return m_home.folder() + QStringLiteral("/autostart"); }

    // Writes a value below "SOFTWARE\\Tarnel\\Socket Server" (subkey empty: on the key itself).
    void setServerValue(const QString& subkey, const QString& name, const QString& value) const;
    QStringList serverSubkeys() const;
    QString serverValue(const QString& subkey, const QString& name) const;

    // Options for a controller that opens every port on a free port of 127.0.0.1, with the
    // manual clock, the recording publisher and the fixed host names.
    server::ControllerOptions controllerOptions() const;

    std::shared_ptr<ManualTimerSource> clock = std::make_shared<ManualTimerSource>();
    std::shared_ptr<RecordingPublisher> publisher = std::make_shared<RecordingPublisher>(clock);
    std::shared_ptr<FixedHostNames> hostNames = std::make_shared<FixedHostNames>();

private:
    TempHome m_home;
};

class RemoteConnectionHolder;

// A client program's connection on a thread of its own: the server under test lives in the test's
// thread, and its calls block, so the test's thread keeps processing events while it waits.
class ThreadedClient {
public:
    explicit ThreadedClient(quint16 port);
    ~ThreadedClient();   // disconnects
    ThreadedClient(const ThreadedClient&) = delete;
    ThreadedClient& operator=(const ThreadedClient&) = delete;

    bool isConnected() const { return m_connected; }
    // An open that the server answered.
    bool works();
    // DBTran, left open.
    bool beginTransaction();
    // Runs work there; false when it threw or returned false.
    bool runThere(const std::function<bool()>& work);

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;   // lives in m_thread
    std::shared_ptr<RemoteConnectionHolder> m_holder;
    bool m_connected = false;
};

// Runs a SQL script on the site's company database.
void execOnDatabase(const QString& path, const QString& script);

} // namespace kv::test
