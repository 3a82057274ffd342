#pragma once
// The thread of one accepted connection. Its worker, socket and Session are created and destroyed
// inside the thread, so the client's database connection never crosses threads.
#include "appserver/ConnectionWorker.h"

#include <QMutex>
#include <QThread>

#include <functional>

namespace kv::server {

class ConnectionThread : public QThread {
    Q_OBJECT
public:
    // The worker's signals are relayed, queued, to these signals of server.
    ConnectionThread(ConnectionSetup setup, AppServer* server);

    quint64 id() const { return m_setup.id; }
    // Asks the connection to end, logging why when a reason is given; the thread finishes soon
    // after. Callable from any thread.
    void requestClose(const QString& reason = {});
    // Runs call on the worker inside the connection thread, when the worker still exists.
    void postToWorker(std::function<void(ConnectionWorker&)> call);

protected:
    void run() override;

private:
    void serve();

    ConnectionSetup m_setup;
    AppServer* m_server = nullptr;
    QMutex m_workerMutex;
    ConnectionWorker* m_worker = nullptr;   // lives on run()'s stack
};

} // namespace kv::server
