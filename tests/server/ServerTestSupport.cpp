#include "ServerTestSupport.h"

#include "core/ListenerStore.h"

#include "db/Database.h"
#include "remote/Connection.h"
#include "schema/CompanyDatabase.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <atomic>

namespace kv::test {

class ManualTimerSource::Handle : public server::CycleTimer {
public:
    Handle(ManualTimerSource& source, std::list<Timer>::iterator timer) : m_source(source), m_timer(timer) {}
    ~Handle() override { m_source.m_timers.erase(m_timer); }
    void start() override
    {
        m_timer->active = true;
        m_timer->dueMs = m_source.m_elapsedMs + m_timer->intervalMs;
    }
    void stop() override { m_timer->active = false; }
    bool isActive() const override { return m_timer->active; }

private:
    ManualTimerSource& m_source;
    std::list<Timer>::iterator m_timer;
};

ManualTimerSource::ManualTimerSource(QDateTime start) : m_start(std::move(start)) {}

std::unique_ptr<server::CycleTimer> ManualTimerSource::create(std::chrono::milliseconds interval,
                                                             std::function<void()> onTick)
{
    m_timers.push_back({interval.count(), 0, false, std::move(onTick)});
    return std::make_unique<Handle>(*this, std::prev(m_timers.end()));
}

void ManualTimerSource::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_elapsedMs + by.count();
    for (;;) {
        Timer* next = nullptr;
        for (Timer& timer : m_timers) {
            if (timer.active && timer.dueMs <= target && (!next || timer.dueMs < next->dueMs))
                next = &timer;
        }
        if (!next)
            break;
        m_elapsedMs = next->dueMs;
        next->dueMs += next->intervalMs;
        next->onTick();
    }
    m_elapsedMs = target;
}

void RecordingPublisher::publish(const server::PublishingAccount& account, QObject*,
                                 std::function<void(const QString& answer)> done)
{
    startedAtMs.append(m_clock->elapsedMs());
    accounts.append(account);
    done(answer);
}

void FixedHostNames::lookUp(const QHostAddress& address, QObject*, std::function<void(const QString&)> done)
{
    ++lookups;
    done(names.value(address.toString()));
}

ServerSite::ServerSite(bool createDatabase)
{
    if (!createDatabase)
        return;
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    schema::CompanyDatabaseOptions options;
    options.adminPassword = QStringLiteral("test-admin");
    schema::createCompanyDatabase(databasePath(), options);
}

QString ServerSite::databasePath() const
{
    return m_home.path(QString::fromUtf16(schema::CompanyDatabaseName));
}

void ServerSite::setServerValue(const QString& subkey, const QString& name, const QString& value) const
{
    SettingsKey key = SettingsKey::open(QString::fromLatin1(server::SocketServerKeyPath));
    if (!subkey.isEmpty())
        key = key.subkey(subkey);
    key.writeString(name, value);
}

QStringList ServerSite::serverSubkeys() const
{
    return SettingsKey::open(QString::fromLatin1(server::SocketServerKeyPath), false).subkeys();
}

QString ServerSite::serverValue(const QString& subkey, const QString& name) const
{
    return SettingsKey::open(QString::fromLatin1(server::SocketServerKeyPath), false).subkey(subkey, false).readString(name);
}

server::ControllerOptions ServerSite::controllerOptions() const
{
    server::ControllerOptions options;
    options.timers = clock;
    options.publisher = publisher;
    options.hostNames = hostNames;
    options.openPort = [](quint16) { return quint16(0); };
    options.address = QHostAddress::LocalHost;
    options.autostartFolder = autostartFolder();
    return options;
}

class RemoteConnectionHolder {
public:
    std::unique_ptr<remote::Connection> connection;   // created and destroyed in the client's thread
};

ThreadedClient::ThreadedClient(quint16 port)
    : m_context(std::make_unique<QObject>()), m_holder(std::make_shared<RemoteConnectionHolder>())
{
    m_context->moveToThread(&m_thread);
    m_thread.start();
    m_connected = runThere([holder = m_holder, port] {
        holder->connection = std::make_unique<remote::Connection>();
        holder->connection->connectTo(QStringLiteral("127.0.0.1"), port);
        return true;
    });
}

ThreadedClient::~ThreadedClient()
{
    runThere([holder = m_holder] {
        holder->connection.reset();
        return true;
    });
    m_thread.quit();
    m_thread.wait();
}

bool ThreadedClient::works()
{
    return runThere([holder = m_holder] {
        if (!holder->connection)
            return false;
        holder->connection->open(QStringLiteral("DPSQL"), QStringLiteral("select U_ID from B_User"));
        return true;
    });
}

bool ThreadedClient::beginTransaction()
{
    return runThere([holder = m_holder] {
        if (!holder->connection)
            return false;
        holder->connection->dbTran();
        return true;
    });
}

bool ThreadedClient::runThere(const std::function<bool()>& work)
{
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    QMetaObject::invokeMethod(
        m_context.get(),
        [work, outcome] {
            bool succeeded = false;
            try {
                succeeded = work();
            } catch (const std::exception&) {
                succeeded = false;
            }
            *outcome = succeeded ? 1 : 0;
        },
        Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return *outcome >= 0; }, 30000))
        return false;
    return *outcome == 1;
}

void execOnDatabase(const QString& path, const QString& script)
{
    db::Database database = db::Database::open(path);
    database.exec(script);
}

} // namespace kv::test
