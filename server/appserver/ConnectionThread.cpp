/*
 * Runs one connection: serve() builds the worker on the thread's own stack, relays its signals to
 * the server through queued connections, and publishes it under the mutex so that requestClose and
 * postToWorker can reach it from other threads. The event loop then runs until the worker finishes
 * and quits the thread; after that, the pointer is cleared and the worker is finished.
 */
#include "appserver/ConnectionThread.h"

#include "appserver/DescriptorBudget.h"

#include <QScopeGuard>

namespace kv::server {

ConnectionThread::ConnectionThread(ConnectionSetup setup, AppServer* server)
    : m_setup(std::move(setup)), m_server(server)
{
}

void ConnectionThread::requestClose(const QString& reason)
{
    // The flag covers a close asked for before the worker is published, when postToWorker drops
    // the call.
    requestInterruption();
    postToWorker([reason](ConnectionWorker& worker) {
        if (reason.isEmpty())
            worker.closeConnection();
        else
            worker.closeBecause(reason);
    });
}

void ConnectionThread::postToWorker(std::function<void(ConnectionWorker&)> call)
{
    // The lock orders this check against serve() clearing m_worker, so a call is posted only while
    // the worker is published.
    QMutexLocker lock(&m_workerMutex);
    if (m_worker) {
        ConnectionWorker* worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, call] { call(*worker); }, Qt::QueuedConnection);
    }
}

void ConnectionThread::run()
{
    // The descriptors the server reckoned for this connection are free once its worker is gone.
    const auto released = qScopeGuard([] { DescriptorBudget::process().release(); });
    serve();
}

void ConnectionThread::serve()
{
    ConnectionWorker worker(m_setup);
    connect(&worker, &ConnectionWorker::opened, m_server, &AppServer::connectionOpened, Qt::QueuedConnection);
    connect(&worker, &ConnectionWorker::active, m_server, &AppServer::connectionActive, Qt::QueuedConnection);
    connect(&worker, &ConnectionWorker::closed, m_server, &AppServer::connectionClosed, Qt::QueuedConnection);
    {
        QMutexLocker lock(&m_workerMutex);
        m_worker = &worker;
    }
    if (worker.start()) {
        // A close asked for before the worker could receive it.
        if (isInterruptionRequested())
            worker.closeConnection();
        // A worker that start() or the close already finished leaves nothing for the event loop to
        // serve.
        if (!worker.isFinished())
            exec();
    }
    {
        QMutexLocker lock(&m_workerMutex);
        m_worker = nullptr;
    }
    // Returns at once when the worker finished itself already.
    worker.finish();
}

} // namespace kv::server
