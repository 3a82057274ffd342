// How the server holds against careless and hostile clients: statements that run too long or
// whose client went away, strangers that send too much or too slowly, guessed access keys, and
// more connections than it takes.
#include "AppServerTestSupport.h"

#include "appserver/KeyFailures.h"
#include "appserver/ServiceLog.h"

#include <QMutex>
#include <QScopeGuard>

#include <QElapsedTimer>
#include <QTest>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// A client whose endless statement is running on the server, inside a transaction when asked.
std::unique_ptr<RawClient> startEndlessStatement(const TestServer& server, bool inTransaction)
{
    auto client = std::make_unique<RawClient>(server.port());
    EXPECT_TRUE(std::holds_alternative<HelloReply>(client->call(HelloRequest{})));
    if (inTransaction) {
        EXPECT_TRUE(std::holds_alternative<TransactionReply>(client->call(TransactionRequest{TransactionOp::Begin})));
    }
    client->send(OpenRequest{Provider, EndlessSelect, {}});
    QTest::qWait(300);
    return client;
}

// Another client's write, which must not meet "database is locked".
void expectAnotherClientWrites(const TestServer& server)
{
    auto other = server.connect();
    try {
        EXPECT_EQ(other->execute(Provider, InsertType), 1);
    } catch (const RemoteError& error) {
        ADD_FAILURE() << error.what();
    }
}

bool logMentions(const TestServer& server, const QString& text)
{
    for (const IniEntry& entry : connectionLog(server)) {
        if (entry.value.contains(text))
            return true;
    }
    return false;
}

QString errorMessage(const Reply& reply)
{
    const auto* error = std::get_if<ErrorReply>(&reply);
    return error ? error->message : QString();
}

} // namespace

TEST(ServerLimitsTest, StatementOfAClientThatWentAwayIsStoppedAndItsTransactionUndone)
{
    TestServer server;
    addNumbers(server);
    startEndlessStatement(server, true).reset();   // the client leaves while its statement runs
    expectAnotherClientWrites(server);
    EXPECT_TRUE(server.waitForConnectionCount(0));
}

TEST(ServerLimitsTest, StatementPastTheRunTimeLimitFailsWhileOthersWrite)
{
    TestServerOptions options;
    options.limits.statementSeconds = 1;
    TestServer server(options);
    addNumbers(server);
    auto client = startEndlessStatement(server, false);
    expectAnotherClientWrites(server);
    const Reply reply = client->receive();
    EXPECT_TRUE(errorMessage(reply).contains(QStringLiteral("run-time limit"))) << errorMessage(reply).toStdString();
    EXPECT_TRUE(std::holds_alternative<OpenReply>(client->call(OpenRequest{Provider, AnySelect, {}})))
        << "the connection serves on after the limit";
}

TEST(ServerLimitsTest, TransactionLimitsEndTheConnectionEvenWhileAStatementRuns)
{
    struct Case {
        const char* name;
        int idleSeconds;
        int transactionSeconds;
        bool busy;
        const char* logged;
    };
    const Case cases[] = {
        {"idle-transaction limit, statement running", 1, 0, true, "without a new request"},
        {"transaction limit, statement running", 120, 1, true, "open for more than 1 s"},
        {"transaction limit, client idle", 120, 1, false, "open for more than 1 s"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestServerOptions options;
        options.transactionIdleLimitSeconds = test.idleSeconds;
        options.limits.transactionSeconds = test.transactionSeconds;
        TestServer server(options);
        addNumbers(server);
        auto client = test.busy ? startEndlessStatement(server, true) : [&] {
            auto idle = std::make_unique<RawClient>(server.port());
            idle->call(HelloRequest{});
            idle->call(TransactionRequest{TransactionOp::Begin});
            return idle;
        }();
        expectAnotherClientWrites(server);
        EXPECT_TRUE(client->waitUntilClosed());
        EXPECT_TRUE(logMentions(server, QString::fromUtf8(test.logged)));
    }
}

TEST(ServerLimitsTest, WrongOrMissingKeyIsRefusedLoggedAndClosed)
{
    TestServerOptions options;
    options.accessKey = QStringLiteral("site-key");
    TestServer server(options);
    for (const QString& key : {QString(), QStringLiteral("guess"), QStringLiteral("guess again")}) {
        SCOPED_TRACE(key.toStdString());
        RawClient client(server.port());
        HelloRequest hello;
        hello.accessKey = key;
        const Reply reply = client.call(hello);
        ASSERT_TRUE(std::holds_alternative<ErrorReply>(reply));
        EXPECT_EQ(int(std::get<ErrorReply>(reply).kind), int(ErrorKind::Refused));
        EXPECT_TRUE(client.waitUntilClosed());
    }
    // The first refusal of the minute is logged with its reason and address, the others counted.
    EXPECT_TRUE(logMentions(server, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(logMentions(server, QStringLiteral("gave no access key")));
    EXPECT_FALSE(logMentions(server, QStringLiteral("gave a wrong access key")));
    const ClockGuard clock;
    server::ConnectionClock::advance(61);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logMentions(server, QStringLiteral("2 further connections refused")); }));
}

// Text a client chose reaches both logs escaped: it can neither start a forged entry nor send a
// terminal its control sequences.
TEST(ServerLimitsTest, ControlCharactersFromAClientAreEscapedInBothLogs)
{
    QStringList journal;
    QMutex journalMutex;
    server::ServiceLog::setSink([&](const QString& line) {
        QMutexLocker lock(&journalMutex);
        journal << line;
    });
    const auto quiet = qScopeGuard([] { server::ServiceLog::setSink({}); });
    TestServer server;
    HelloRequest hello;
    hello.service = QStringLiteral("Other\n2026-01-01 00:00:00=forged\x1b[2J\x07");
    RawClient client(server.port());
    ASSERT_TRUE(std::holds_alternative<ErrorReply>(client.call(hello)));
    EXPECT_TRUE(client.waitUntilClosed());

    const QList<IniEntry> log = connectionLog(server);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].value.contains(QStringLiteral("forged\\x1b[2J\\x07"))) << log[0].value.toStdString();
    QMutexLocker lock(&journalMutex);
    const QStringList refusals = journal.filter(QStringLiteral("forged"));
    ASSERT_EQ(refusals.size(), 1) << journal.join(u'|').toStdString();
    EXPECT_FALSE(refusals[0].contains(QChar(0x1b)));
    EXPECT_FALSE(refusals[0].contains(u'\n'));
}

TEST(ServerLimitsTest, RepeatedWrongKeysFromOneAddressAreSlowedForAMinute)
{
    const QHostAddress guesser(QStringLiteral("192.0.2.7"));
    const QHostAddress neighbour(QStringLiteral("192.0.2.8"));
    server::KeyFailures failures;
    for (int i = 0; i < server::KeyFailures::FreeFailures; ++i) {
        EXPECT_EQ(failures.delayFor(guesser, 1000 * i), 0) << i;
        failures.record(guesser, 1000 * i);
    }
    const qint64 afterFifth = 1000 * server::KeyFailures::FreeFailures;
    EXPECT_EQ(failures.delayFor(guesser, afterFifth), server::KeyFailures::DelayMs);
    EXPECT_EQ(failures.delayFor(neighbour, afterFifth), 0);
    // The first failure leaves the minute, and with it the fifth within it.
    EXPECT_EQ(failures.delayFor(guesser, server::KeyFailures::WindowMs), 0);
}

TEST(ServerLimitsTest, LargeFrameBeforeTheHelloIsRefusedUnbuffered)
{
    TestServer server;
    RawClient client(server.port());
    QTcpSocket& socket = client.socket();
    socket.write(lengthPrefix(60 * 1024 * 1024));
    const QByteArray chunk(1024 * 1024, 'x');
    qint64 mostBuffered = 0;
    for (int i = 0; i < 60 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(chunk);
        socket.waitForBytesWritten(200);
        mostBuffered = qMax(mostBuffered, server.server().bufferedBytes());
    }
    EXPECT_TRUE(client.waitUntilClosed());
    EXPECT_LE(mostBuffered, FrameHeaderSize + MaxFrameSizeBeforeHello);
    // The server's thread gives the connection's bytes back just after it closed the socket.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.server().bufferedBytes() == 0; }, 5000));
}

TEST(ServerLimitsTest, HellosBeyondTheSessionLimitAreRefused)
{
    TestServerOptions options;
    options.limits.maxConnections = 2;
    TestServer server(options);
    auto first = server.connect();
    auto second = server.connect();
    ASSERT_TRUE(server.waitForConnectionCount(2));
    RawClient stranger(server.port());   // no hello yet: takes no session's place
    try {
        server.connect();
        ADD_FAILURE() << "a third session was accepted";
    } catch (const RemoteError& error) {
        EXPECT_EQ(int(error.kind()), int(ErrorKind::CannotConnect)) << error.what();
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("limit of 2"))) << error.what();
    }
    EXPECT_TRUE(stillWorks(*first));
    EXPECT_TRUE(stillWorks(*second));
    second.reset();
    ASSERT_TRUE(server.waitForConnectionCount(2));
    EXPECT_TRUE(stillWorks(*server.connect())) << "a place freed is taken again";
}

// A host without the key holds hundreds of sockets that never say hello: the server keeps as many
// of them waiting as any address may hold, gives the place of the oldest to each newer one and
// logs the flood once, and the workstations that have the key, of the same address block, go on
// being served.
TEST(ServerLimitsTest, StrangersSocketsDoNotLockOutKeyedClients)
{
    TestServerOptions options;
    options.accessKey = QStringLiteral("site-key");
    TestServer server(options);
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 500; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(socket->bind(stranger));
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        sockets.push_back(std::move(socket));
    }
    for (auto& socket : sockets)
        socket->waitForConnected(5000);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
                   return socket->state() == QAbstractSocket::ConnectedState;
               }) == server::ServerLimits{}.waitingPerAddressFrom;
    }, 10000));

    auto keyed = server.connect();
    EXPECT_TRUE(stillWorks(*keyed));
    EXPECT_EQ(keyed->execute(Provider, InsertType), 1);
    const QList<IniEntry> log = connectionLog(server);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const IniEntry& entry) { return entry.value.contains(QStringLiteral("127.0.0.2")); }),
              1);
}

TEST(ServerLimitsTest, SilentAndSlowSendersAreClosedWithoutAnIdleTimeOut)
{
    ClockGuard clock;
    TestServer server;   // no idle time-out
    RawClient silent(server.port());
    RawClient slow(server.port());
    ASSERT_TRUE(std::holds_alternative<HelloReply>(slow.call(HelloRequest{})));
    slow.write(lengthPrefix(1000) + QByteArray(10, 'x'));
    auto working = server.connect();
    ASSERT_TRUE(server.waitForConnectionCount(3));

    // The server may read the partial frame only after a first step of the clock, which would then
    // start the frame's time afresh: keep the clock moving until both are closed.
    QElapsedTimer waited;
    waited.start();
    while (!(silent.waitUntilClosed(200) && slow.waitUntilClosed(200)) && waited.elapsed() < 120000)
        server::ConnectionClock::advance(60);
    EXPECT_TRUE(silent.waitUntilClosed(0));
    EXPECT_TRUE(slow.waitUntilClosed(0));
    EXPECT_TRUE(logMentions(server, QStringLiteral("no hello within")));
    EXPECT_TRUE(logMentions(server, QStringLiteral("slower than the minimum")));
    EXPECT_TRUE(stillWorks(*working)) << "a client between requests is no slow sender";
}

TEST(ServerLimitsTest, OverlongSqlIsRefusedBeforeItIsRead)
{
    TestServer server;
    auto client = server.connect();
    const QString overlong = QStringLiteral("select '") + QString(server::MaxClientSqlChars, u'x') + u'\'';
    try {
        client->open(Provider, overlong);
        ADD_FAILURE() << "opened";
    } catch (const RemoteError& error) {
        EXPECT_EQ(int(error.kind()), int(ErrorKind::ServerError));
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("longer than the limit"))) << error.what();
    }
    EXPECT_TRUE(stillWorks(*client));
}

// The text of a statement takes the server's memory while it is translated: when the budget of
// all connections cannot hold it, the statement is refused and the connection serves on.
TEST(ServerLimitsTest, SqlTextThatTheMemoryBudgetCannotHoldIsRefused)
{
    TestServerOptions options;
    options.limits.maxBufferedBytes = 4 * 1024 * 1024;
    TestServer server(options);
    auto client = server.connect();
    const QString wide = QStringLiteral("select '") + QString(100000, u'x') + u'\'';
    try {
        client->open(Provider, wide);
        ADD_FAILURE() << "opened";
    } catch (const RemoteError& error) {
        EXPECT_EQ(int(error.kind()), int(ErrorKind::ServerError));
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("short of memory"))) << error.what();
    }
    EXPECT_TRUE(stillWorks(*client));
    // What a statement claimed is given back just after its reply went out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.server().bufferedBytes() == 0; }, 5000));
}

// A client that stops reading its reply holds the request, not the server: the statement limit
// still ends it, and the connection with it.
TEST(ServerLimitsTest, StatementLimitEndsAReplyTheClientDoesNotRead)
{
    TestServerOptions options;
    options.limits.statementSeconds = 1;
    TestServer server(options);
    addNumbers(server);
    auto bystander = server.connect();
    RawClient client(server.port());
    client.socket().setReadBufferSize(64 * 1024);
    ASSERT_TRUE(std::holds_alternative<HelloReply>(client.call(HelloRequest{})));
    client.send(OpenRequest{Provider, QStringLiteral("select String(1000, 'x') from Numbers a, Numbers b, Numbers c"), {}});
    // What is asked is that the end comes, not how soon: under the sanitizer on a loaded machine
    // it has taken over 30 s.
    EXPECT_TRUE(server.waitForConnectionCount(1, 60000));
    // The run-time limit, or on a slow machine the stall limit when the statement stopped for the
    // client's full window before its second was over.
    EXPECT_TRUE(logMentions(server, QStringLiteral("the reply was not read"))
                || logMentions(server, QStringLiteral("took nothing of its reply")));
    EXPECT_TRUE(stillWorks(*bystander));
}
