// Several opens in one round trip: their results in order, or the error of the one that failed.
#include "AppServerTestSupport.h"

#include "appserver/ClientSession.h"

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

QList<OpenRequest> opens(std::initializer_list<QString> sqls)
{
    QList<OpenRequest> requests;
    for (const QString& sql : sqls)
        requests.append({Provider, sql, {}});
    return requests;
}

// A session in this process over the server's file, past its hello.
std::unique_ptr<server::ClientSession> greetedSession(const TestServer& server)
{
    server::SessionOptions options;
    options.databasePath = server.databasePath();
    options.registeredOnly = false;
    auto session = server::createSession(options);
    EXPECT_TRUE(std::holds_alternative<HelloReply>(session->handle(HelloRequest{})));
    return session;
}

} // namespace

TEST(BatchTest, ResultsComeInTheOrderOfTheOpensAndTheConnectionGoesOn)
{
    TestServer server;
    auto client = server.connect();
    client->execute(Provider, InsertType);
    const QList<DataPacket> results = client->openAll(
        {{Provider, PendingTypes, {}},
         {QStringLiteral("PQuery"), QStringLiteral("select U_ID from B_User where U_ID=?"), {QStringLiteral("nobody")}},
         {Provider, AnySelect, {}},
         {Provider, PendingTypes, {}}});
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0].value(0, 0).toLongLong(), 1);
    EXPECT_EQ(results[1].rowCount(), 0);
    EXPECT_EQ(results[1].fields.front().name, QStringLiteral("U_ID"));
    EXPECT_GE(results[2].rowCount(), 1);
    EXPECT_EQ(results[3].fields, results[0].fields) << "a list named by number reads as the one described";
    EXPECT_TRUE(client->openAll({}).isEmpty());
    EXPECT_TRUE(stillWorks(*client));
}

// An open that fails fails the batch as it would fail alone: nothing of the others comes back,
// and the session goes on. Writing statements are refused as an open refuses them.
TEST(BatchTest, AFailedOpenFailsTheBatchWithItsReason)
{
    TestServer server;
    auto client = server.connect();
    const struct {
        const char* name;
        QList<OpenRequest> opens;
        const char* reason;
    } cases[] = {
        {"no such table", opens({AnySelect, QStringLiteral("select * from NoSuchTable")}), "NoSuchTable"},
        {"a write", opens({AnySelect, InsertType}), "returns rows"},
        {"an unknown provider", {{Provider, AnySelect, {}}, {QStringLiteral("NOPE"), AnySelect, {}}}, "NOPE"},
    };
    for (const auto& c : cases) {
        try {
            client->openAll(c.opens);
            ADD_FAILURE() << c.name << ": the batch succeeded";
        } catch (const RemoteError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::ServerError) << c.name;
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(c.reason))) << c.name << ": " << error.message().toStdString();
        }
    }
    EXPECT_EQ(scalar(server, PendingTypes), 0) << "the write in a batch ran";
    EXPECT_TRUE(stillWorks(*client));
}

// The results travel in one frame: a batch whose results would not fit fails, before its values
// outgrow the server's reply, and the client opens the large one alone.
TEST(BatchTest, ResultsThatWouldNotFitInOneReplyFailTheBatch)
{
    TestServer server;
    {
        db::Database database = server.openDatabase();
        database.exec(u"CREATE TABLE Wide (T TEXT)");
        database.exec(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 40) "
                      u"INSERT INTO Wide SELECT printf('%.2000000c', 'x') FROM n");
    }
    auto client = server.connect();
    try {
        client->openAll(opens({AnySelect, QStringLiteral("select T from Wide")}));
        ADD_FAILURE() << "80 MB of results came in one batch";
    } catch (const RemoteError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ServerError);
        EXPECT_TRUE(error.message().contains(QStringLiteral("opened alone"))) << error.message().toStdString();
    }
    EXPECT_EQ(client->open(Provider, QStringLiteral("select T from Wide")).rowCount(), 40);
}

TEST(BatchTest, AnInProcessSessionAnswersABatchWhole)
{
    TestServer server;
    const auto session = greetedSession(server);
    const Reply reply = session->handle(BatchRequest{opens({AnySelect, PendingTypes})});
    ASSERT_TRUE(std::holds_alternative<BatchReply>(reply));
    EXPECT_EQ(std::get<BatchReply>(reply).results.size(), 2);
}

// The opens of a batch read in one transaction of their own, so that one may find by a key what
// another returns; inside the client's transaction they read in that one and leave it open.
TEST(BatchTest, ABatchReadsInATransactionThatEndsWithItUnlessTheClientsOwnHoldsIt)
{
    TestServer server;
    const auto session = greetedSession(server);
    const auto pendingIn = [](const Reply& reply) {
        EXPECT_TRUE(std::holds_alternative<BatchReply>(reply));
        return std::holds_alternative<BatchReply>(reply) ? std::get<BatchReply>(reply).results.at(1).value(0, 0).toLongLong() : -1;
    };

    EXPECT_EQ(pendingIn(session->handle(BatchRequest{opens({AnySelect, PendingTypes})})), 0);
    EXPECT_FALSE(session->inTransaction());
    EXPECT_TRUE(std::holds_alternative<ErrorReply>(session->handle(BatchRequest{opens({AnySelect, QStringLiteral("select * from NoSuchTable")})})));
    EXPECT_FALSE(session->inTransaction()) << "a failed batch leaves no transaction either";
    EXPECT_EQ(scalar(server, PendingTypes), 0);
    {
        db::Database other = server.openDatabase();
        other.exec(InsertType);   // no read of the batch holds the file's state any more
    }

    ASSERT_TRUE(std::holds_alternative<TransactionReply>(session->handle(TransactionRequest{TransactionOp::Begin})));
    ASSERT_TRUE(std::holds_alternative<ExecuteReply>(session->handle(ExecuteRequest{Provider, InsertType, {}})));
    EXPECT_EQ(pendingIn(session->handle(BatchRequest{opens({AnySelect, PendingTypes})})), 2) << "the client's own write is seen";
    EXPECT_TRUE(session->inTransaction()) << "the client's transaction stays open";
    ASSERT_TRUE(std::holds_alternative<TransactionReply>(session->handle(TransactionRequest{TransactionOp::Rollback})));
    EXPECT_EQ(scalar(server, PendingTypes), 1);
}
