/*
 * Checks the session's hello handshake and what the session allows afterwards. A table of cases
 * varies the service name, the protocol version, the client's key, whether only the registered
 * service is accepted, and the key the server expects. Each case builds a fresh Session, sends the
 * hello, and then tries an open, which must either work or still be refused. The other tests show
 * that every request before a hello is refused, that a missing database fails each request but not
 * the hello and is never created, which provider names exist, and that the read-only provider
 * refuses every write.
 */
#include "SessionTestSupport.h"

#include <QFileInfo>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;
using server::Session;

namespace {

// One handshake case; fields left at their defaults mean the current protocol version and
// registered-only mode.
struct HelloCase {
    const char* name;
    QString service;
    int version = ProtocolVersion;
    QString key;
    bool registeredOnly = true;
    QString expectedKey;            // the server's access key
    // The kind of error the hello gets, or nullopt when the hello is accepted.
    std::optional<ErrorKind> refusal;   // nullopt: accepted
};

// The service name and class id match in any letter case, while any other name passes only when
// registeredOnly is false. Any version other than ProtocolVersion, higher or lower, gets
// ProtocolMismatch. A key must equal the expected one exactly, in case and length; when the server
// expects no key, any key is accepted.
const HelloCase kHelloCases[] = {
    {"service name", ServiceName, ProtocolVersion, {}, true, {}, std::nullopt},
    {"service name in other case", QStringLiteral("misserver.fdserver"), ProtocolVersion, {}, true, {}, std::nullopt},
    {"class id", ServiceClassId, ProtocolVersion, {}, true, {}, std::nullopt},
    {"class id in lower case", ServiceClassId.toLower(), ProtocolVersion, {}, true, {}, std::nullopt},
    {"other name, any class allowed", QStringLiteral("Other.Server"), ProtocolVersion, {}, false, {}, std::nullopt},
    {"other name, registered only", QStringLiteral("Other.Server"), ProtocolVersion, {}, true, {}, ErrorKind::Refused},
    {"other version", ServiceName, ProtocolVersion + 1, {}, true, {}, ErrorKind::ProtocolMismatch},
    {"a client of rows one value at a time", ServiceName, 1, {}, true, {}, ErrorKind::ProtocolMismatch},
    {"a client that reads every field list anew", ServiceName, 2, {}, true, {}, ErrorKind::ProtocolMismatch},
    {"right key", ServiceName, ProtocolVersion, QStringLiteral("s3cret"), true, QStringLiteral("s3cret"), std::nullopt},
    {"no key", ServiceName, ProtocolVersion, {}, true, QStringLiteral("s3cret"), ErrorKind::Refused},
    {"wrong key", ServiceName, ProtocolVersion, QStringLiteral("s3creT"), true, QStringLiteral("s3cret"), ErrorKind::Refused},
    {"longer key", ServiceName, ProtocolVersion, QStringLiteral("s3cret!"), true, QStringLiteral("s3cret"), ErrorKind::Refused},
    {"key the server does not ask for", ServiceName, ProtocolVersion, QStringLiteral("any"), true, {}, std::nullopt},
};

} // namespace

TEST_F(SessionTest, HelloIsCheckedForClassVersionAndKey)
{
    for (const HelloCase& test : kHelloCases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own session, so the greeted state of one case never carries into the
        // next.
        server::SessionOptions sessionOptions = options();
        sessionOptions.registeredOnly = test.registeredOnly;
        sessionOptions.accessKey = test.expectedKey;
        Session session(sessionOptions);
        HelloRequest hello;
        hello.service = test.service;
        hello.protocolVersion = test.version;
        hello.accessKey = test.key;
        const Reply reply = session.handle(hello);
        if (test.refusal) {
            expectError(reply, *test.refusal);
            // A refused client gets nothing else either.
            expectError(session.handle(OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from B_User"), {}}),
                        ErrorKind::Refused);
        } else {
            expectReply<HelloReply>(reply);
            open(session, QStringLiteral("select * from B_User"));
        }
        // The greeted flag follows the hello's outcome in both branches.
        EXPECT_EQ(session.isGreeted(), !test.refusal.has_value());
    }
}

TEST_F(SessionTest, EveryRequestBeforeHelloIsRefused)
{
    Session session(options());
    // One request of every kind besides the hello, a delete and a transaction begin among them.
    const Request requests[] = {
        OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from B_User"), {}},
        ExecuteRequest{QStringLiteral("DPSQL"), QStringLiteral("delete from B_User"), {}},
        ApplyRequest{QStringLiteral("DPSQL1"), Delta{}, 0},
        TransactionRequest{TransactionOp::Begin},
    };
    for (const Request& request : requests)
        expectError(session.handle(request), ErrorKind::Refused);
    EXPECT_FALSE(session.isGreeted());
    // B_User still holds its one row, so the delete was never run.
    EXPECT_EQ(count(QStringLiteral("B_User")), 1);
}

TEST_F(SessionTest, MissingDatabaseFailsEachRequestButNotTheHello)
{
    server::SessionOptions sessionOptions = options();
    // The session is pointed at a database file that does not exist.
    sessionOptions.databasePath = m_home.path(QStringLiteral("Data/Missing.db"));
    const auto session = greeted(sessionOptions);
    // The open fails the same way on the second attempt, and by the end the file has still not
    // been created.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ErrorReply error = expectError(
            session->handle(OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from B_User"), {}}),
            ErrorKind::ServerError);
        EXPECT_TRUE(error.message.contains(QStringLiteral("does not exist"))) << error.message.toStdString();
    }
    expectError(transaction(*session, TransactionOp::Begin), ErrorKind::ServerError);
    EXPECT_FALSE(QFileInfo::exists(sessionOptions.databasePath));
}

TEST_F(SessionTest, ProvidersAreTheModulesOwnNamesOnly)
{
    const auto session = greeted();
    // There are 13 provider names, and every one but the bill provider opens a plain select on
    // B_User.
    EXPECT_EQ(Session::providerNames().size(), 13);
    for (const QString& provider : Session::providerNames()) {
        if (provider == QStringLiteral("DSPXF"))
            continue;   // the bill provider reads bills only
        EXPECT_EQ(open(*session, QStringLiteral("select U_ID from B_User"), provider).rowCount(), 1) << provider.toStdString();
    }
    const ErrorReply error = expectError(
        session->handle(OpenRequest{QStringLiteral("DPSQL9"), QStringLiteral("select U_ID from B_User"), {}}),
        ErrorKind::ServerError);
    EXPECT_TRUE(error.message.contains(QStringLiteral("DPSQL9")));
}

TEST_F(SessionTest, TheReadOnlyProviderOpensQueriesAndWritesNothing)
{
    const auto session = greeted();
    const QString provider = Session::ReadOnlyProviderName;
    const remote::DataPacket users = open(*session, QStringLiteral("select * from B_User"), provider);
    ASSERT_EQ(users.rowCount(), 1);
    // Three ways to write: an execute, an apply that removes the row, and a delete sent as an
    // open.
    const Request writes[] = {
        ExecuteRequest{provider, QStringLiteral("delete from B_User"), {}},
        ApplyRequest{provider, DeltaBuilder(users).remove(0).delta(), 0},
        OpenRequest{provider, QStringLiteral("delete from B_User"), {}},
    };
    for (const Request& request : writes)
        expectError(session->handle(request), ErrorKind::ServerError);
    // The one user row is still there after all three refusals.
    EXPECT_EQ(open(*session, QStringLiteral("select * from B_User"), provider).rowCount(), 1);
}
