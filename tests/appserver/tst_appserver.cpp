/*
 * Runs a TestServer and clients against it to check the app server's handling of connections.
 * Covered here are the connection list and the signals about it, closing a single connection on a
 * broken frame, replies to pipelined requests arriving in order, the hello's checks of access key
 * and service class, a missing database, and idle and transaction time-outs. The later tests cover
 * disconnecting chosen clients, closing and reopening the server, and a port already in use. A
 * bystander client that must still work afterwards shows that the trouble of one connection stays
 * with it. Tests that move ConnectionClock hold a ClockGuard while they do.
 */
#include "AppServerTestSupport.h"

#include "appserver/ConnectionClock.h"
#include "remote/Codec.h"
#include "text/IniFile.h"

#include <QCborValue>
#include <QHostInfo>
#include <QMutex>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// One malformed input for the parameterised test: a name for the test's suffix and the raw bytes
// written to the socket as they are.
struct BrokenFrame {
    const char* name;
    QByteArray bytes;
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const BrokenFrame& frame, std::ostream* out)
{
    *out << frame.name;
}

class BrokenFrameTest : public ::testing::TestWithParam<BrokenFrame> {};

} // namespace

TEST(AppServerTest, ConnectionIsListedWithItsWorkstationUntilItCloses)
{
    TestServer server;
    auto client = server.connect();
    ASSERT_TRUE(server.waitForConnectionCount(1));
    const QList<server::ConnectionInfo> connections = server.server().connections();
    ASSERT_EQ(connections.size(), 1);
    EXPECT_GT(connections[0].id, 0u);
    EXPECT_EQ(connections[0].localPort, server.port());
    EXPECT_EQ(connections[0].peerAddress, QHostAddress(QHostAddress::LocalHost));
    // The client runs on the same machine, so its workstation is the local host's name.
    EXPECT_EQ(connections[0].workstation, QHostInfo::localHostName());
    EXPECT_LE(connections[0].connectedAt, connections[0].lastActivity);
    EXPECT_TRUE(stillWorks(*client));
    client->close();
    // After the client closes, the connection leaves the list.
    EXPECT_TRUE(server.waitForConnectionCount(0));
}

TEST(AppServerTest, SignalsArriveInTheServersThreadInOrder)
{
    TestServer server;
    QMutex mutex;
    QStringList events;
    QList<QThread*> threads;
    auto record = [&](const QString& event) {
        QMutexLocker lock(&mutex);
        events << event;
        threads << QThread::currentThread();
    };
    server::AppServer* appServer = &server.server();
    // Direct connections run each lambda in the thread that emits, so the recorded threads show
    // where the server emits. The mutex is needed because events are added in that thread while
    // the test's thread polls them.
    QObject::connect(appServer, &server::AppServer::connectionOpened, appServer,
                     [&](const server::ConnectionInfo& info) { record(QStringLiteral("opened %1").arg(info.id)); },
                     Qt::DirectConnection);
    QObject::connect(appServer, &server::AppServer::connectionActive, appServer,
                     [&](quint64 id, const QDateTime&) { record(QStringLiteral("active %1").arg(id)); },
                     Qt::DirectConnection);
    QObject::connect(appServer, &server::AppServer::connectionClosed, appServer,
                     [&](quint64 id) { record(QStringLiteral("closed %1").arg(id)); }, Qt::DirectConnection);

    auto client = server.connect();
    client->open(Provider, AnySelect);
    client->close();
    // Waits for all four events; the expected list has two active events for this one connection.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMutexLocker lock(&mutex);
        return events.size() == 4;
    }));
    QMutexLocker lock(&mutex);
    EXPECT_EQ(events, QStringList({"opened 1", "active 1", "active 1", "closed 1"}));
    // Every signal came from serverThread, none from the test's thread.
    for (QThread* thread : threads)
        EXPECT_EQ(thread, server.serverThread());
}

TEST_P(BrokenFrameTest, ClosesOnlyItsOwnConnectionAndSaysWhy)
{
    TestServerOptions options;
    options.checkIntervalMs = 200;
    TestServer server(options);
    auto bystander = server.connect();
    RawClient offender(server.port());
    // Both connections are listed before the bad bytes go out, so the count falling to 1 means
    // only the offender was closed.
    ASSERT_TRUE(server.waitForConnectionCount(2));

    offender.write(GetParam().bytes);
    EXPECT_TRUE(offender.waitUntilClosed());
    EXPECT_TRUE(server.waitForConnectionCount(1));
    EXPECT_TRUE(stillWorks(*bystander));
    // Exactly one log entry, naming a protocol error, for the offending connection.
    const QList<IniEntry> log = connectionLog(server);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].value.contains(QStringLiteral("protocol error"))) << log[0].value.toStdString();
}

// The four cases are bytes that are not CBOR, valid CBOR that is no request, a length beyond
// MaxFrameSize, and a frame cut short with nothing more sent.
INSTANTIATE_TEST_SUITE_P(
    AppServerTest, BrokenFrameTest,
    ::testing::Values(
        BrokenFrame{"NotCbor", lengthPrefix(5) + QByteArray("hello")},
        BrokenFrame{"CborButNoRequest", frame(QCborValue(7).toCbor())},
        BrokenFrame{"LongerThanAnyFrame", lengthPrefix(quint32(MaxFrameSize + 1)) + QByteArray(16, 'x')},
        BrokenFrame{"TruncatedThenSilent", lengthPrefix(100) + QByteArray(10, 'x')}),
    [](const ::testing::TestParamInfo<BrokenFrame>& info) { return std::string(info.param.name); });

TEST(AppServerTest, ClientSendingAheadOfItsRepliesGetsEveryReplyInOrder)
{
    TestServer server;
    RawClient client(server.port());
    // The hello goes first and alone; then every open is written at once without any reply being
    // read.
    ASSERT_TRUE(std::holds_alternative<HelloReply>(client.call(HelloRequest{})));
    // Two megabytes a reply: the server holds back while several wait unread.
    constexpr int Requests = 12;
    QByteArray burst;
    for (int i = 0; i < Requests; ++i) {
        // Each open returns its number i in N and about two megabytes in Filler, so twelve of them
        // pile up unread and the order of the replies can be checked.
        const QString sql = QStringLiteral("select %1 as N, String(2000000, 'x') as Filler").arg(i);
        burst += frame(encodeRequest(OpenRequest{Provider, sql, {}}));
    }
    client.write(burst);
    // Gives the server time to produce replies that the client has not read yet.
    QTest::qWait(200);
    for (int i = 0; i < Requests; ++i) {
        const Reply reply = client.receive();
        ASSERT_TRUE(std::holds_alternative<OpenReply>(reply)) << i;
        // The i-th reply carries N = i, so replies came back in request order.
        EXPECT_EQ(std::get<OpenReply>(reply).packet.value(0, 0).toLongLong(), i);
    }
}

TEST(AppServerTest, HelloIsRefusedForAWrongKeyOrAnUnregisteredClass)
{
    TestServerOptions options;
    options.accessKey = QStringLiteral("s3cret 钥匙");
    TestServer server(options);

    // An empty key, a wrong one and one differing only in case are each refused; connect throws a
    // RemoteError of kind Refused.
    for (const QString& key : {QString(), QStringLiteral("wrong"), QStringLiteral("S3CRET 钥匙")}) {
        try {
            server.connect(key);
            ADD_FAILURE() << "accepted the key " << key.toStdString();
        } catch (const RemoteError& error) {
            EXPECT_EQ(int(error.kind()), int(ErrorKind::Refused)) << error.what();
        }
    }
    // The refusals leave the server serving a client that gives the right key.
    EXPECT_TRUE(stillWorks(*server.connect()));

    HelloRequest otherClass;
    otherClass.service = QStringLiteral("Other.Server");
    otherClass.accessKey = options.accessKey;
    // The right key with another service name is refused.
    const Reply refused = RawClient(server.port()).call(otherClass);
    ASSERT_TRUE(std::holds_alternative<ErrorReply>(refused));
    EXPECT_EQ(int(std::get<ErrorReply>(refused).kind), int(ErrorKind::Refused));

    HelloRequest byClassId;
    // The service may also be named by ServiceClassId.
    byClassId.service = ServiceClassId;
    byClassId.accessKey = options.accessKey;
    EXPECT_TRUE(std::holds_alternative<HelloReply>(RawClient(server.port()).call(byClassId)));
}

TEST(AppServerTest, AnyClassIsAcceptedWhenNotRegisteredOnly)
{
    TestServerOptions options;
    options.registeredOnly = false;
    TestServer server(options);
    HelloRequest otherClass;
    otherClass.service = QStringLiteral("Other.Server");
    // With registeredOnly off, a hello naming another service is greeted.
    EXPECT_TRUE(std::holds_alternative<HelloReply>(RawClient(server.port()).call(otherClass)));
}

TEST(AppServerTest, MissingDatabaseLetsClientsConnectButFailsTheirFirstRequestAndCloses)
{
    TestServerOptions options;
    options.createDatabase = false;
    TestServer server(options);
    // Connecting succeeds even though the database file is absent; only the first request fails.
    auto client = server.connect();
    try {
        client->open(Provider, AnySelect);
        ADD_FAILURE() << "opened a missing database";
    } catch (const RemoteError& error) {
        EXPECT_EQ(int(error.kind()), int(ErrorKind::ServerError)) << error.what();
    }
    // Every further request would fail the same way: the session ends instead.
    EXPECT_TRUE(server.waitForConnectionCount(0));
    EXPECT_FALSE(stillWorks(*client));
    // The failed open did not create the database file.
    EXPECT_FALSE(QFile::exists(server.databasePath()));
}

TEST(AppServerTest, IdleClientIsClosedAfterTheTimeOutAndABusyOneStays)
{
    ClockGuard clock;
    TestServerOptions options;
    options.timeoutMinutes = 1;
    options.checkIntervalMs = 50;
    TestServer server(options);
    auto idle = server.connect();
    auto busy = server.connect();
    ASSERT_TRUE(server.waitForConnectionCount(2));

    // Ten seconds pass at every tick; the busy client sends something each time.
    for (int tick = 0; tick < 5; ++tick) {
        server::ConnectionClock::advance(10);
        ASSERT_TRUE(stillWorks(*busy));
        QTest::qWait(120);
    }
    // Fifty seconds have passed, under the one-minute time-out, so both clients remain.
    EXPECT_EQ(server.server().connectionCount(), 2) << "closed before the time-out";
    // Two more ticks bring the idle client to seventy seconds, past the minute.
    for (int tick = 0; tick < 2; ++tick) {
        server::ConnectionClock::advance(10);
        ASSERT_TRUE(stillWorks(*busy));
        QTest::qWait(120);
    }
    EXPECT_TRUE(server.waitForConnectionCount(1));
    EXPECT_FALSE(stillWorks(*idle));
    EXPECT_TRUE(stillWorks(*busy));
    EXPECT_TRUE(connectionLog(server).isEmpty()) << "an idle close is no error";
}

TEST(AppServerTest, IdleTransactionIsRolledBackAndItsConnectionClosed)
{
    ClockGuard clock;
    TestServer server;
    auto client = server.connect();
    auto other = server.connect();
    client->dbTran();
    client->execute(Provider, InsertType);
    // The server notes the transaction idle once its answer is out, which may be after the client
    // has it: the clock moves on until the server has acted.
    bool closed = false;
    // Up to 300 tries, each moving the clock a second past the idle limit and waiting 100 ms for
    // the count to reach 1.
    for (int tries = 0; tries < 300 && !closed; ++tries) {
        server::ConnectionClock::advance(TestServerOptions{}.transactionIdleLimitSeconds + 1);
        closed = server.waitForConnectionCount(1, 100);
    }
    ASSERT_TRUE(closed);

    // The rolled-back insert is gone, and the other client's insert succeeds, so the write lock
    // was released.
    EXPECT_EQ(scalar(server, PendingTypes), 0);
    EXPECT_FALSE(stillWorks(*client));
    EXPECT_EQ(other->execute(Provider, InsertType), 1);
    const QList<IniEntry> log = connectionLog(server);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].value.contains(QStringLiteral("rolled back"))) << log[0].value.toStdString();
}

// Six requests, each three quarters of the limit after the last: the transaction outlives the
// limit several times over.
TEST(AppServerTest, TransactionWithRequestsGoingOnIsNotTimedOut)
{
    ClockGuard clock;
    TestServer server;
    auto client = server.connect();
    client->dbTran();
    for (int i = 0; i < 6; ++i) {
        client->execute(Provider, InsertType);
        // With six requests the clock moves four and a half limits in all, yet no gap between
        // requests reaches one limit.
        server::ConnectionClock::advance(TestServerOptions{}.transactionIdleLimitSeconds * 3 / 4);
        // The server's thread looks at every connection each quarter second.
        QTest::qWait(300);
    }
    client->dbComit();
    // After the commit all six inserts are counted.
    EXPECT_EQ(scalar(server, PendingTypes), 6);
}

TEST(AppServerTest, DisconnectingOneClientLeavesTheOthers)
{
    TestServer server;
    auto first = server.connect();
    auto second = server.connect();
    ASSERT_TRUE(server.waitForConnectionCount(2));
    const quint64 firstId = server.server().connections().front().id;
    first->dbTran();
    first->execute(Provider, InsertType);

    // The second id, 999, belongs to neither client; only the first client goes, and its open
    // transaction is rolled back.
    server.invoke([firstId](server::AppServer& appServer) { appServer.disconnectClients({firstId, 999}); });
    ASSERT_TRUE(server.waitForConnectionCount(1));
    EXPECT_NE(server.server().connections().front().id, firstId);
    EXPECT_FALSE(stillWorks(*first));
    EXPECT_TRUE(stillWorks(*second));
    EXPECT_EQ(scalar(server, PendingTypes), 0);
}

TEST(AppServerTest, CloseEndsEveryClientAndRollsBackTheirTransactions)
{
    TestServer server;
    auto writer = server.connect();
    auto reader = server.connect();
    writer->dbTran();
    writer->execute(Provider, InsertType);

    bool stillOpen = true;
    // close runs on the server's thread through invoke; as soon as it returns, the server reports
    // itself closed with no connections.
    server.invoke([&stillOpen](server::AppServer& appServer) {
        appServer.close();
        stillOpen = appServer.isOpen() || appServer.connectionCount() != 0;
    });
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(scalar(server, PendingTypes), 0);
    EXPECT_FALSE(stillWorks(*writer));
    EXPECT_FALSE(stillWorks(*reader));
    // While closed, the server accepts no new connection.
    EXPECT_THROW(server.connect(), RemoteError);

    // A closed server opens again (on a new free port, since the test asks for any).
    quint16 port = 0;
    server.invoke([&port](server::AppServer& appServer) {
        // port stays 0 if the server cannot open again, which fails the check after invoke.
        if (appServer.open())
            port = appServer.port();
    });
    ASSERT_NE(port, 0);
    Connection again;
    again.connectTo(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(stillWorks(again));
}

TEST(AppServerTest, PortInUseIsReported)
{
    TestServer first;
    server::ListenerSettings listener;
    listener.address = QHostAddress::LocalHost;
    listener.port = first.port();
    // Same address and port as the running first server, so opening fails, fills error and leaves
    // second closed.
    server::AppServer second(listener, {});
    QString error;
    EXPECT_FALSE(second.open(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(second.isOpen());
}
