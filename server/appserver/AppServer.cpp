#include "appserver/AppServer.h"

#include "appserver/ConnectionRegistry.h"
#include "appserver/ConnectionThread.h"
#include "appserver/Listener.h"

#include "text/ProcessTuning.h"

#include <QMetaMethod>
#include <QTimer>

#include <map>

namespace kv::server {

struct AppServer::Impl {
    Impl(AppServer* owner, ListenerSettings listenerSettings, SessionOptions options)
        : q(owner), listener(std::move(listenerSettings)), session(std::move(options))
    {
    }

    void accept(qintptr descriptor);
    void reap(quint64 id);
    void forEachThread(const std::function<void(ConnectionThread&)>& call);

    AppServer* q = nullptr;
    ListenerSettings listener;
    SessionOptions session;
    Listener* socket = nullptr;   // child of q, so it follows q to another thread
    std::shared_ptr<ConnectionRegistry> registry = std::make_shared<ConnectionRegistry>();
    std::map<quint64, std::unique_ptr<ConnectionThread>> threads;
    quint64 nextId = 1;
    int checkIntervalMs = 60 * 1000;
    int transactionIdleLimitMs = 120 * 1000;
    QTimer* freedMemoryTimer = nullptr;   // child of q, as the socket
};

// How often the server looks whether it is idle and keeps more freed memory than it should.
constexpr int FreedMemoryCheckMs = 5000;

void AppServer::Impl::accept(qintptr descriptor)
{
    ConnectionSetup setup;
    setup.id = nextId++;
    setup.descriptor = descriptor;
    setup.session = session;
    setup.timeoutMinutes = listener.timeoutMinutes;
    setup.checkIntervalMs = checkIntervalMs;
    setup.transactionIdleLimitMs = transactionIdleLimitMs;
    setup.registry = registry;

    auto thread = std::make_unique<ConnectionThread>(setup, q);
    const quint64 id = setup.id;
    QObject::connect(thread.get(), &QThread::finished, q, [this, id] { reap(id); }, Qt::QueuedConnection);
    thread->start();
    threads.emplace(id, std::move(thread));
}

void AppServer::Impl::reap(quint64 id)
{
    auto found = threads.find(id);
    if (found == threads.end())
        return;
    found->second->wait();
    threads.erase(found);
}

void AppServer::Impl::forEachThread(const std::function<void(ConnectionThread&)>& call)
{
    for (auto& [id, thread] : threads)
        call(*thread);
}

AppServer::AppServer(ListenerSettings listener, SessionOptions session, QObject* parent)
    : QObject(parent), m_impl(std::make_unique<Impl>(this, std::move(listener), std::move(session)))
{
    qRegisterMetaType<kv::server::ConnectionInfo>();
    m_impl->socket = new Listener([this](qintptr descriptor) { m_impl->accept(descriptor); }, this);
    m_impl->freedMemoryTimer = new QTimer(this);
    m_impl->freedMemoryTimer->setInterval(FreedMemoryCheckMs);
    connect(m_impl->freedMemoryTimer, &QTimer::timeout, this, [this] {
        if (m_impl->registry->becameIdleSinceLastAsked())
            kv::returnExcessFreedMemory();
    });
}

void AppServer::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&AppServer::connectionActive))
        m_impl->registry->setActivityWatched(true);
}

void AppServer::disconnectNotify(const QMetaMethod& signal)
{
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&AppServer::connectionActive))
        m_impl->registry->setActivityWatched(isSignalConnected(QMetaMethod::fromSignal(&AppServer::connectionActive)));
}

AppServer::~AppServer()
{
    close();
}

bool AppServer::open(QString* error)
{
    if (m_impl->socket->isListening())
        return true;
    if (m_impl->socket->listen(m_impl->listener.address, m_impl->listener.port)) {
        m_impl->freedMemoryTimer->start();
        return true;
    }
    if (error)
        *error = m_impl->socket->errorString();
    return false;
}

void AppServer::close()
{
    m_impl->freedMemoryTimer->stop();
    m_impl->socket->close();
    m_impl->forEachThread([](ConnectionThread& thread) { thread.requestClose(); });
    m_impl->forEachThread([](ConnectionThread& thread) { thread.wait(); });
    m_impl->threads.clear();
}

bool AppServer::isOpen() const
{
    return m_impl->socket->isListening();
}

quint16 AppServer::port() const
{
    return m_impl->socket->isListening() ? m_impl->socket->serverPort() : m_impl->listener.port;
}

ListenerSettings AppServer::listener() const
{
    return m_impl->listener;
}

void AppServer::setListener(const ListenerSettings& settings)
{
    m_impl->listener = settings;
}

SessionOptions AppServer::sessionOptions() const
{
    return m_impl->session;
}

void AppServer::setSessionOptions(const SessionOptions& options)
{
    m_impl->session = options;
}

QList<ConnectionInfo> AppServer::connections() const
{
    return m_impl->registry->all();
}

int AppServer::connectionCount() const
{
    return m_impl->registry->count();
}

void AppServer::disconnectClients(const QList<quint64>& ids)
{
    for (quint64 id : ids) {
        auto found = m_impl->threads.find(id);
        if (found != m_impl->threads.end())
            found->second->requestClose();
    }
}

void AppServer::setCheckInterval(int milliseconds)
{
    m_impl->checkIntervalMs = milliseconds;
    m_impl->forEachThread([milliseconds](ConnectionThread& thread) {
        thread.postToWorker([milliseconds](ConnectionWorker& worker) { worker.setCheckInterval(milliseconds); });
    });
}

void AppServer::setTransactionIdleLimit(int seconds)
{
    const int milliseconds = seconds * 1000;
    m_impl->transactionIdleLimitMs = milliseconds;
    m_impl->forEachThread([milliseconds](ConnectionThread& thread) {
        thread.postToWorker([milliseconds](ConnectionWorker& worker) { worker.setTransactionIdleLimit(milliseconds); });
    });
}

} // namespace kv::server
