#include "common/server/TestServer.h"

#include "remote/SiteCertificate.h"
#include "schema/CompanyDatabase.h"

#include <QTest>

#include <future>
#include <stdexcept>

namespace kv::test {

namespace {

const QString LoopbackHost = QStringLiteral("127.0.0.1");
const QString TestAdminPassword = QStringLiteral("test-admin");

} // namespace

TestServer::TestServer(TestServerOptions options) : m_options(std::move(options))
{
    if (m_options.createDatabase && !m_options.headOffice)
        createDatabase();
    startServer();
}

TestServer::~TestServer()
{
    QMetaObject::invokeMethod(
        m_server, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
}

QString TestServer::databasePath() const
{
    return m_home.path(QString::fromUtf16(schema::CompanyDatabaseName));
}

void TestServer::createDatabase() const
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    schema::CompanyDatabaseOptions options;
    options.demoRows = m_options.demoRows;
    options.demoFrontDeskEvening = m_options.demoFrontDeskEvening;
    options.adminPassword = TestAdminPassword;
    schema::createCompanyDatabase(databasePath(), options);
}

void TestServer::createCertificate(server::ListenerSettings& listener)
{
    listener.tlsCertificateFile = m_home.path(QStringLiteral("tls/kvserver.crt"));
    listener.tlsKeyFile = m_home.path(QStringLiteral("tls/kvserver.key"));
    QString error;
    if (!remote::createSiteCertificate(listener.tlsCertificateFile, listener.tlsKeyFile, &error)
        || !remote::ServerIdentity::parse(listener.tlsCertificateFile, &m_identity, &error))
        throw std::runtime_error(error.toStdString());
}

void TestServer::startServer()
{
    server::ListenerSettings listener;
    listener.port = 0;
    listener.address = QHostAddress::LocalHost;
    listener.timeoutMinutes = m_options.timeoutMinutes;
    if (m_options.tls)
        createCertificate(listener);
    server::SessionOptions session;
    session.databasePath = databasePath();
    session.logFolder = logFolder();
    session.accessKey = m_options.accessKey;
    session.registeredOnly = m_options.registeredOnly;
    if (m_options.headOffice)
        session.factory = headoffice::headOfficeSessionFactory(*m_options.headOffice);

    auto started = std::make_shared<std::promise<server::AppServer*>>();
    std::future<server::AppServer*> ready = started->get_future();
    m_thread.reset(QThread::create([started, listener, session, options = m_options] {
        server::AppServer server(listener, session);
        server.setCheckInterval(options.checkIntervalMs);
        server.setTransactionIdleLimit(options.transactionIdleLimitSeconds);
        server.setLimits(options.limits);
        QString error;
        if (!server.open(&error)) {
            started->set_exception(std::make_exception_ptr(std::runtime_error(error.toStdString())));
            return;
        }
        started->set_value(&server);
        QEventLoop loop;
        loop.exec();
        server.close();
    }));
    m_thread->start();
    try {
        m_server = ready.get();
    } catch (...) {
        m_thread->wait();
        throw;
    }
    m_port = m_server->port();
}

std::unique_ptr<remote::Connection> TestServer::connect(std::optional<QString> accessKey) const
{
    auto connection = std::make_unique<remote::Connection>();
    connection->setServerIdentity(m_identity);
    connection->connectTo(LoopbackHost, m_port, accessKey.value_or(m_options.accessKey));
    return connection;
}

void TestServer::invoke(const std::function<void(server::AppServer&)>& call) const
{
    server::AppServer* target = m_server;
    QMetaObject::invokeMethod(
        m_server, [target, &call] { call(*target); }, Qt::BlockingQueuedConnection);
}

bool TestServer::waitForConnectionCount(int count, int timeoutMs) const
{
    return QTest::qWaitFor([this, count] { return m_server->connectionCount() == count; }, timeoutMs);
}

db::Database TestServer::openDatabase() const
{
    return db::Database::open(databasePath());
}

} // namespace kv::test
