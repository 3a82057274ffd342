#pragma once
// The real AppServer on 127.0.0.1 and a free port, running on a thread of its own over a company
// database in a fresh temporary home, so that tests talk to it through real sockets with the
// clients' synchronous Connection.
#include "appserver/AppServer.h"
#include "common/TempHome.h"
#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"

#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace kv::test {

struct TestServerOptions {
    bool createDatabase = true;   // false leaves the company database absent
    bool demoRows = false;
    bool demoFrontDeskEvening = false;   // with demoRows: open bills, rooms in use (the demo's evening)
    QString accessKey;            // the key the server demands; connect() offers it
    bool registeredOnly = true;
    int timeoutMinutes = 0;
    int checkIntervalMs = 60 * 1000;
    int transactionIdleLimitSeconds = 120;
    server::ServerLimits limits;
    bool tls = false;             // the listener speaks TLS with a certificate made for the test
    // The head office's server instead: its sessions on this PostgreSQL database; no company
    // database is made.
    std::optional<headoffice::HeadOfficeOptions> headOffice;
};

class TestServer {
public:
    explicit TestServer(TestServerOptions options = {});
    ~TestServer();   // closes the server (open transactions roll back) and ends its thread
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    quint16 port() const { return m_port; }
    QString databasePath() const;
    QString logFolder() const { return m_home.root(); }
    const TempHome& home() const { return m_home; }

    // A connection made and greeted in the calling thread, with the options' access key unless
    // another is given, over TLS trusting the server's certificate when the listener speaks it.
    // Throws remote::RemoteError as Connection::connectTo does.
    std::unique_ptr<remote::Connection> connect(std::optional<QString> accessKey = std::nullopt) const;
    // The fingerprint of the listener's certificate; unset without TLS.
    const remote::ServerIdentity& serverIdentity() const { return m_identity; }

    // The server lives in serverThread(): connections() and connectionCount() may be called from
    // anywhere, everything else through invoke(), which runs call there and waits for it.
    server::AppServer& server() const { return *m_server; }
    QThread* serverThread() const { return m_thread.get(); }
    void invoke(const std::function<void(server::AppServer&)>& call) const;

    // Waits until the server holds exactly count connections; false when it does not in time.
    bool waitForConnectionCount(int count, int timeoutMs = 5000) const;

    // A direct connection to the database file, for checking what the server stored.
    db::Database openDatabase() const;

private:
    void createDatabase() const;
    void createCertificate(server::ListenerSettings& listener);
    void startServer();

    TestServerOptions m_options;
    TempHome m_home;
    std::unique_ptr<QThread> m_thread;
    server::AppServer* m_server = nullptr;   // owned by m_thread's function
    quint16 m_port = 0;
    remote::ServerIdentity m_identity;
};

} // namespace kv::test
