// Clients that vanish in the middle of a reply: reset by the peer, or the client program killed.
// The server must drop that connection alone, roll back its transaction and serve everyone else.
#include "AppServerTestSupport.h"

#include <QProcess>
#include <QTest>

#include <sys/socket.h>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// Enough rows of enough bytes for many parts of an open.
const QString ManyParts = QStringLiteral("select a.N, String(2000, 'x') as Filler from Numbers a, Numbers b");

// Closing with a zero linger time sends a reset instead of the orderly end.
void resetConnection(QTcpSocket& socket)
{
    const linger now{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket.close();
}

struct Interruption {
    const char* name;
    QString sql;
    bool readFirstPart;   // the reply has begun arriving when the client goes
};

void PrintTo(const Interruption& interruption, std::ostream* out)
{
    *out << interruption.name;
}

// A server with a client that stays while others come and go.
class ServerWithBystander {
protected:
    ServerWithBystander() { addNumbers(server); }
    TestServer server;
    std::unique_ptr<Connection> bystander = server.connect();
};

class ResetDuringReplyTest : public ServerWithBystander, public ::testing::TestWithParam<Interruption> {};
class ConnectionEndsTest : public ServerWithBystander, public ::testing::Test {};

} // namespace

TEST_P(ResetDuringReplyTest, OnlyThatConnectionEndsAndItsTransactionIsRolledBack)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RawClient client(server.port());
        ASSERT_TRUE(std::holds_alternative<HelloReply>(client.call(HelloRequest{})));
        ASSERT_TRUE(std::holds_alternative<TransactionReply>(client.call(TransactionRequest{TransactionOp::Begin})));
        ASSERT_TRUE(std::holds_alternative<ExecuteReply>(client.call(ExecuteRequest{Provider, InsertType, {}})));
        client.send(OpenRequest{Provider, GetParam().sql, {}});
        if (GetParam().readFirstPart) {
            ASSERT_TRUE(client.socket().waitForReadyRead(5000));
        } else {
            QTest::qWait(300);
        }
        resetConnection(client.socket());
        ASSERT_TRUE(server.waitForConnectionCount(1, 10000));
        EXPECT_EQ(scalar(server, PendingTypes), 0);
        EXPECT_TRUE(stillWorks(*bystander));
        EXPECT_EQ(bystander->execute(Provider, QStringLiteral("update B_User set U_ID = U_ID")), 1)
            << "the write lock is free";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionEndsTest, ResetDuringReplyTest,
    ::testing::Values(Interruption{"MultiPartOpen", ManyParts, true},
                      Interruption{"LongStatement", EndlessSelect, false}),
    [](const ::testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

TEST_F(ConnectionEndsTest, KilledClientProgramDuringALargeOpenLeavesTheServerServing)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess client;
        client.start(QStringLiteral(KV_KVCLIENT_PATH),
                     {QStringLiteral("--port"), QString::number(server.port()), QStringLiteral("open"), ManyParts});
        ASSERT_TRUE(client.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.server().connectionCount() == 2; }, 10000));
        QTest::qWait(150 * (round + 1));
        client.kill();
        client.waitForFinished(5000);
        ASSERT_TRUE(server.waitForConnectionCount(1, 10000));
        EXPECT_TRUE(stillWorks(*bystander));
    }
}
