/*
 * Drives a Connection against two kinds of peer: a ScriptedPeer that plays the server's side over
 * a real localhost socket, and a FakeCarrier (reached through connectOverFake or a FakeTransport)
 * that records each request and hands back queued replies in order. Each test scripts the peer,
 * connects, makes calls such as open, execute, apply and dbTran/dbComit/dbRoll, then checks the
 * data returned, the ErrorKind of any RemoteError thrown, and how many connected and disconnected
 * signals the QSignalSpy objects caught. errorOf and failureOf turn a thrown RemoteError into a
 * value, so one EXPECT_EQ can compare the kind. goodsPacket supplies the served data.
 */
#include "FakeCarrier.h"
#include "MessageDifference.h"
#include "ScriptedPeer.h"

#include "remote/Connection.h"
#include "remote/SocketTransport.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::remote;
using kv::remote::test::connectOverFake;
using kv::remote::test::difference;
using kv::remote::test::FakeCarrier;
using kv::remote::test::FakeTransport;
using kv::remote::test::PeerSocket;
using kv::remote::test::ScriptedPeer;

namespace {

const QString Localhost = QStringLiteral("127.0.0.1");

// Runs the action and returns the RemoteError it throws, or nullopt when it returns normally; any
// other exception is not caught here and reaches the test framework.
std::optional<RemoteError> errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RemoteError& error) {
        return error;
    }
    return std::nullopt;
}

// Comparing the result with an ErrorKind fails when nothing was thrown, because nullopt never
// equals a kind, so a call that wrongly succeeds fails the test.
std::optional<ErrorKind> failureOf(const std::function<void()>& action)
{
    const auto error = errorOf(action);
    return error ? std::optional(error->kind()) : std::nullopt;
}

// Two fields: GCode with width 20 and its type left at FieldDef's default, and a Money Price, with
// one row "A01" holding 125000 units. Each call builds a fresh packet, and tests compare packets
// with difference rather than by identity.
DataPacket goodsPacket()
{
    FieldDef code;
    code.name = QStringLiteral("GCode");
    code.width = 20;
    FieldDef price;
    price.name = QStringLiteral("Price");
    price.type = FieldType::Money;
    return {{code, price}, {{QStringLiteral("A01"), QVariant::fromValue(Money::fromUnits(125000))}}};
}

} // namespace

TEST(SocketConnection, helloIntroducesTheClientAndCallsGetTheirReplies)
{
    HelloRequest hello;
    const DataPacket served = goodsPacket();
    // The script reads the hello, accepts it, answers the next request with served, then waits for
    // the client to close; hello is captured by reference and checked only after peer.finish().
    ScriptedPeer peer([&](PeerSocket& socket) {
        hello = std::get<HelloRequest>(*socket.read());
        socket.send(HelloReply{});
        socket.read();
        socket.send(OpenReply{served});
        socket.waitForClientToClose();
    });
    Connection connection;
    QSignalSpy connected(&connection, &Connection::connected);
    QSignalSpy disconnected(&connection, &Connection::disconnected);

    // No event loop runs between connectTo and the checks below, so connectTo itself must wait for
    // the hello's answer and emit connected before it returns.
    connection.connectTo(Localhost, peer.port(), QStringLiteral("site key"));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(connected.count(), 1);
    // difference returns an empty string when the two values match and a description of the
    // mismatch otherwise.
    EXPECT_EQ(difference(connection.open("DPSQL", "select * from B_Goods"), served), "");
    connection.close();
    // close emits disconnected at once, with no event loop needed, for the count to be 1 here.
    EXPECT_EQ(disconnected.count(), 1);

    peer.finish();
    // The hello carries the service name and protocol version, the access key given to connectTo,
    // and the local host name as the workstation.
    EXPECT_EQ(hello.service, ServiceName);
    EXPECT_EQ(hello.protocolVersion, ProtocolVersion);
    EXPECT_EQ(hello.accessKey, QStringLiteral("site key"));
    EXPECT_EQ(hello.workstation, QHostInfo::localHostName());
}

TEST(SocketConnection, aFailedHelloSaysWhy)
{
    struct Case {
        const char* intent;
        ScriptedPeer::Script script;
        ErrorKind expected;
    };
    // answer reads the hello and sends an encoded Reply; answerRaw sends bytes as they are, so a
    // case can supply something that is not a valid message at all.
    const auto answer = [](Reply reply) {
        return [reply](PeerSocket& socket) {
            socket.read();
            socket.send(reply);
        };
    };
    const auto answerRaw = [](QByteArray bytes) {
        return [bytes](PeerSocket& socket) {
            socket.read();
            socket.sendRaw(bytes);
        };
    };
    // Refused is passed through as it is; anything that is not this protocol, or a reply of the
    // wrong kind, becomes ProtocolMismatch; a server error or a peer that never answers becomes
    // CannotConnect.
    const std::vector<Case> cases{
        {"a wrong access key", answer(ErrorReply{ErrorKind::Refused, "access key"}), ErrorKind::Refused},
        {"an HTTP server", answerRaw("HTTP/1.0 400 Bad Request\r\n\r\n"), ErrorKind::ProtocolMismatch},
        {"a frame that is not CBOR", answerRaw(frame("\xff\xfe")), ErrorKind::ProtocolMismatch},
        {"a peer that closes at once", [](PeerSocket&) {}, ErrorKind::ProtocolMismatch},
        {"another protocol version", answer(HelloReply{ProtocolVersion + 1}), ErrorKind::ProtocolMismatch},
        {"a server that names the mismatch", answer(ErrorReply{ErrorKind::ProtocolMismatch, "v2"}), ErrorKind::ProtocolMismatch},
        {"another kind of reply", answer(ExecuteReply{1}), ErrorKind::ProtocolMismatch},
        {"a server error", answer(ErrorReply{ErrorKind::ServerError, "disk full"}), ErrorKind::CannotConnect},
        {"a silent peer",
         [](PeerSocket& socket) {
             socket.read();
             socket.waitForClientToClose();
         },
         ErrorKind::CannotConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        ScriptedPeer peer(c.script);
        Connection connection;
        QSignalSpy connected(&connection, &Connection::connected);
        QSignalSpy disconnected(&connection, &Connection::disconnected);
        // The empty access key is enough here; the last argument bounds the wait, so the
        // silent-peer case ends with CannotConnect instead of hanging.
        EXPECT_EQ(failureOf([&] { connection.connectTo(Localhost, peer.port(), {}, 1000); }), c.expected);
        EXPECT_FALSE(connection.isConnected());
        // A failed hello emits neither signal, so listeners never see a connection that was never
        // established.
        EXPECT_EQ(connected.count() + disconnected.count(), 0);
    }
}

TEST(SocketConnection, nothingListeningCannotConnect)
{
    // Listening on port 0 lets the system pick a free port; closing the probe leaves that port
    // with no listener for connectTo to reach.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Connection connection;
    EXPECT_EQ(failureOf([&] { connection.connectTo(Localhost, port, {}, 2000); }), ErrorKind::CannotConnect);
}

TEST(SocketConnection, aServerThatClosesDuringACallEndsTheConnection)
{
    // The script ends after reading one request without answering it, so the client loses the
    // server in the middle of a call.
    ScriptedPeer peer([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
    });
    Connection connection;
    connection.connectTo(Localhost, peer.port());
    QSignalSpy disconnected(&connection, &Connection::disconnected);

    // A call cut off mid-flight reports ConnectionLostDuringCall and emits disconnected once;
    // later calls report plain ConnectionLost and emit nothing more.
    EXPECT_EQ(failureOf([&] { connection.execute("DPSQL", "delete from B_Goods"); }), ErrorKind::ConnectionLostDuringCall);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(connection.isConnected());
    EXPECT_EQ(failureOf([&] { connection.dbTran(); }), ErrorKind::ConnectionLost);
    EXPECT_EQ(disconnected.count(), 1);
}

TEST(SocketConnection, aReplyLaterThanTheCallTimeOutEndsTheConnection)
{
    ScriptedPeer peer([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        socket.waitForClientToClose();
    });
    Connection connection;
    connection.connectTo(Localhost, peer.port());
    // The call timeout is in seconds, as the 900 ms floor on the elapsed time below shows.
    connection.setCallTimeout(1);
    QSignalSpy disconnected(&connection, &Connection::disconnected);
    QElapsedTimer clock;
    clock.start();

    // Running out of time ends the whole connection, not just the call, so disconnected fires as
    // it does for a dropped socket.
    EXPECT_EQ(failureOf([&] { connection.open("DPSQL", "select 1"); }), ErrorKind::ConnectionLostDuringCall);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(disconnected.count(), 1);
}

TEST(SocketConnection, aCallTimeOutOfZeroWaitsWithoutLimit)
{
    ScriptedPeer peer([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        QThread::msleep(200);
        socket.send(ExecuteReply{1});
        socket.waitForClientToClose();
    });
    Connection connection;
    connection.connectTo(Localhost, peer.port());
    // With a timeout of zero the call waits for the answer that arrives 200 ms later instead of
    // giving up at once.
    connection.setCallTimeout(0);
    EXPECT_EQ(connection.execute("DPSQL", "delete from B_Goods"), 1);
}

TEST(SocketConnection, aServerThatClosesWhileIdleIsNoticedOnceEventsRun)
{
    // The peer closes straight after the welcome, while no call is pending.
    ScriptedPeer peer([](PeerSocket& socket) { socket.welcome(); });
    Connection connection;
    connection.connectTo(Localhost, peer.port());
    QSignalSpy disconnected(&connection, &Connection::disconnected);

    // The loss surfaces only when the event loop runs, which wait does; the call afterwards
    // reports ConnectionLost and emits no second disconnected.
    EXPECT_TRUE(disconnected.wait(5000));
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(failureOf([&] { connection.execute("DPSQL", "delete from B_Goods"); }), ErrorKind::ConnectionLost);
    EXPECT_EQ(disconnected.count(), 1);
}

// The settings dialog that follows a lost connection may connect again from inside the signal.
TEST(SocketConnection, aReceiverOfDisconnectedMayConnectAgainAtOnce)
{
    ScriptedPeer first([](PeerSocket& socket) { socket.welcome(); });
    ScriptedPeer second([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        socket.send(ExecuteReply{2});
        socket.waitForClientToClose();
    });
    Connection connection;
    connection.connectTo(Localhost, first.port());
    // The slot runs inside the disconnected emission, so Connection must already accept a new
    // connectTo at that point; SingleShotConnection keeps a later disconnect from reconnecting
    // again.
    QObject::connect(&connection, &Connection::disconnected, &connection,
                     [&] { connection.connectTo(Localhost, second.port()); }, Qt::SingleShotConnection);
    // The spy is created after the first connect, so it can only count the reconnect to the second
    // peer.
    QSignalSpy connected(&connection, &Connection::connected);

    EXPECT_TRUE(connected.wait(5000));
    EXPECT_EQ(connection.execute("DPSQL", "update B_Goods set Price=1"), 2);
}

// A timer must never slip a statement in between DBTran and DBComit.
TEST(SocketConnection, noEventIsDispatchedWhileACallWaits)
{
    ScriptedPeer peer([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        QThread::msleep(300);
        socket.send(ExecuteReply{4});
        socket.waitForClientToClose();
    });
    Connection connection;
    connection.connectTo(Localhost, peer.port());
    int timeouts = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timeouts; });
    // An interval of zero fires on every pass of the event loop, so a single pass during the 300
    // ms the call waits would raise timeouts.
    timer.start(0);

    EXPECT_EQ(connection.execute("DPSQL", "update D_XFMaster set Total=0"), 4);
    EXPECT_EQ(timeouts, 0);
    // This shows the timer does fire once events run, so the zero count above comes from execute,
    // not from a dead timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return timeouts > 0; }, 2000));
}

// What a watcher was asked while calls waited; it gives up once a call has waited giveUpAfter.
struct RecordingWatcher : CallWatcher {
    // An hour means the watcher never gives up within these tests unless a test lowers this.
    std::chrono::milliseconds giveUpAfter = std::chrono::hours(1);
    // Each waited duration in milliseconds, in the order keepWaiting was asked.
    QList<qint64> asked;
    int ended = 0;

    bool keepWaiting(std::chrono::milliseconds waited) override
    {
        asked << waited.count();
        // Returns false once a call has waited giveUpAfter, e.g. with 300 ms it keeps waiting at
        // 299 ms and gives up at 300 ms; with zero it gives up at the first ask.
        return waited < giveUpAfter;
    }
    void waitEnded() override { ++ended; }
};

TEST(SocketConnection, aWatcherSeesOnlyCallsThatWaitAndMayGiveThemUp)
{
    // Set from the peer's script and read by the test, hence atomic.
    std::atomic<bool> clientClosed = false;
    ScriptedPeer peer([&](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        socket.send(ExecuteReply{1});   // at once: nothing to watch
        socket.read();
        QThread::msleep(350);
        socket.send(ExecuteReply{2});
        socket.read();                  // never answered
        socket.waitForClientToClose();
        clientClosed = true;
    });
    RecordingWatcher watcher;
    Connection connection;
    connection.setCallWatcher(&watcher);
    connection.connectTo(Localhost, peer.port());
    QSignalSpy disconnected(&connection, &Connection::disconnected);

    EXPECT_EQ(connection.execute("DPSQL", "update B_Goods set Price=1"), 1);
    // A reply that comes at once never gets as far as the watcher, so waitEnded is not called.
    EXPECT_EQ(watcher.ended, 0);
    EXPECT_EQ(connection.execute("DPSQL", "update B_Goods set Price=2"), 2);
    ASSERT_FALSE(watcher.asked.isEmpty());
    // The first ask comes only after the call has waited at least 90 ms, and each later ask
    // reports a waited time no smaller than the one before.
    EXPECT_GE(watcher.asked.first(), 90);
    EXPECT_TRUE(std::is_sorted(watcher.asked.cbegin(), watcher.asked.cend()));
    EXPECT_EQ(watcher.ended, 1);

    watcher.asked.clear();
    watcher.giveUpAfter = std::chrono::milliseconds(300);
    // The third request is never answered, so the call runs until keepWaiting returns false.
    const auto error = errorOf([&] { connection.execute("DPSQL", "update B_Goods set Price=3"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ErrorKind::ConnectionLostDuringCall);
    // Giving up still calls waitEnded, and it drops the connection with one disconnected, so the
    // peer sees the client go.
    EXPECT_GE(watcher.asked.last(), 300);
    EXPECT_EQ(watcher.ended, 2);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(connection.isConnected());
    peer.finish();
    EXPECT_TRUE(clientClosed) << "the server must see the client go, so that it rolls back";
}

TEST(SocketConnection, givingUpIsACallAbandonedAndGivingUpTheHelloACannotConnect)
{
    ScriptedPeer silent([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        socket.waitForClientToClose();
    });
    RecordingWatcher watcher;
    Connection connection;
    connection.setCallWatcher(&watcher);
    connection.connectTo(Localhost, silent.port());
    // Lowered only after connectTo so that the hello itself waits normally; zero makes the first
    // keepWaiting give up.
    watcher.giveUpAfter = std::chrono::milliseconds(0);
    // A call the watcher gives up on throws CallAbandoned, a distinct type, so it is checked with
    // EXPECT_THROW, not failureOf.
    EXPECT_THROW(connection.dbTran(), CallAbandoned);

    ScriptedPeer mute([](PeerSocket& socket) {
        socket.read();
        socket.waitForClientToClose();
    });
    Connection connecting;
    connecting.setCallWatcher(&watcher);
    // The watcher still gives up at once, and during connectTo giving up shows as CannotConnect.
    EXPECT_EQ(failureOf([&] { connecting.connectTo(Localhost, mute.port()); }), ErrorKind::CannotConnect);
}

// The time-out is for a server that says nothing, not for a reply that takes long to arrive.
TEST(SocketConnection, theCallTimeOutCountsTheServersSilence)
{
    ScriptedPeer peer([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        const QByteArray reply = frame(encodeReply(ExecuteReply{5}));
        // For a reply of 10 bytes, third is 3 and the parts are 3, 3 and 4 bytes; the -1 on the
        // last part keeps the remainder that integer division drops.
        const qsizetype third = reply.size() / 3;
        for (int part = 0; part < 3; ++part) {
            // Each gap of 600 ms is under the one-second timeout, but together they exceed it, so
            // the timeout must restart whenever bytes arrive.
            QThread::msleep(600);
            socket.sendRaw(reply.mid(part * third, part == 2 ? -1 : third));
        }
        socket.waitForClientToClose();
    });
    Connection connection;
    connection.connectTo(Localhost, peer.port());
    connection.setCallTimeout(1);
    EXPECT_EQ(connection.execute("DPSQL", "delete from B_Goods"), 5);
}

// A watcher lets events through while it shows that the call waits; none of them may make a
// call on the same connection.
TEST(SocketConnection, noCallStartsWhileAnotherWaits)
{
    // On its first ask it tries a nested dbRoll on the same connection and stores an empty string
    // if that succeeds, or the logic_error's message if it is refused; it always keeps waiting.
    struct CallingWatcher : CallWatcher {
        Connection* connection = nullptr;
        std::optional<std::string> refused;
        bool keepWaiting(std::chrono::milliseconds) override
        {
            if (!refused) {
                try {
                    connection->dbRoll();
                    refused = "";
                } catch (const std::logic_error& error) {
                    refused = error.what();
                }
            }
            return true;
        }
        void waitEnded() override {}
    } watcher;
    ScriptedPeer peer([](PeerSocket& socket) {
        socket.welcome();
        socket.read();
        QThread::msleep(250);
        socket.send(ExecuteReply{1});
        socket.waitForClientToClose();
    });
    Connection connection;
    watcher.connection = &connection;
    connection.setCallWatcher(&watcher);
    connection.connectTo(Localhost, peer.port());
    EXPECT_EQ(connection.execute("DPSQL", "delete from B_Goods"), 1);
    ASSERT_TRUE(watcher.refused);
    // A non-empty message means the nested call was refused with std::logic_error while the outer
    // call waited.
    EXPECT_NE(*watcher.refused, "");
}

TEST(CarrierConnection, eachCallSendsItsRequestAndReturnsItsReply)
{
    Delta delta;
    delta.fields = goodsPacket().fields;
    // One inserted row built from row 0 of goodsPacket.
    delta.rows.append({ChangeKind::Insert, {}, goodsPacket().row(0), {true, true}, {}});
    const ApplyResult result{0, {{0, QString(), goodsPacket().row(0), {}}}};
    Connection connection;
    // Six queued replies, one for each call below, in the order the calls are made.
    auto carrier = connectOverFake(connection, {OpenReply{goodsPacket()}, ExecuteReply{3}, ApplyReply{result},
                                                TransactionReply{}, TransactionReply{}, TransactionReply{}});
    const QVariantList params{QStringLiteral("13800000000")};

    EXPECT_EQ(difference(connection.open("PBBL", "select * from P_VIP where P_VIP=?", params), goodsPacket()), "");
    EXPECT_EQ(connection.execute("TPSQL1", "update D_XFMaster set Total=0"), 3);
    // Both sides are wrapped in ApplyReply so the reply form of difference can compare the
    // results.
    EXPECT_EQ(difference(ApplyReply{connection.apply("DPSQL1", delta)}, ApplyReply{result}), "");
    connection.dbTran();
    connection.dbComit();
    connection.dbRoll();

    // The hello comes first and carries "site key", the access key connectOverFake connects with,
    // followed by one request per call in call order.
    const std::vector<Request> expected{
        HelloRequest{ServiceName, ProtocolVersion, QStringLiteral("site key"), QHostInfo::localHostName()},
        OpenRequest{"PBBL", "select * from P_VIP where P_VIP=?", params},
        ExecuteRequest{"TPSQL1", "update D_XFMaster set Total=0", {}},
        ApplyRequest{"DPSQL1", delta, 0},
        TransactionRequest{TransactionOp::Begin},
        TransactionRequest{TransactionOp::Commit},
        TransactionRequest{TransactionOp::Rollback},
    };
    // The size is asserted first so the loop below never indexes past the recorded requests.
    ASSERT_EQ(carrier->requests.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(difference(carrier->requests[i], expected[i]), "") << i;
}

TEST(CarrierConnection, theCallTimeOutReachesTheCarrier)
{
    Connection connection;
    // A timeout set before connecting is handed to the carrier when it connects; a later change
    // reaches it at once.
    connection.setCallTimeout(42);
    auto carrier = connectOverFake(connection, {});
    EXPECT_EQ(carrier->callTimeoutSeconds, 42);
    connection.setCallTimeout(7);
    EXPECT_EQ(carrier->callTimeoutSeconds, 7);
}

TEST(CarrierConnection, aServerErrorCarriesItsMessageAndKeepsTheConnection)
{
    Connection connection;
    auto carrier = connectOverFake(connection, {ErrorReply{ErrorKind::ServerError, "UNIQUE constraint failed"},
                                                ExecuteReply{1}});
    QSignalSpy disconnected(&connection, &Connection::disconnected);

    // The ServerError is consumed by dbComit; the connection stays up and the next call takes the
    // ExecuteReply that follows.
    const auto error = errorOf([&] { connection.dbComit(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ErrorKind::ServerError);
    EXPECT_EQ(error->message(), QStringLiteral("UNIQUE constraint failed"));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(connection.execute("DPSQL", "delete from B_Goods"), 1);
    EXPECT_EQ(disconnected.count(), 0);
}

TEST(CarrierConnection, aReplyNotUnderstoodEndsTheConnection)
{
    // A reply of the wrong kind and a server-reported ProtocolMismatch both end the connection.
    const std::vector<std::pair<const char*, Reply>> cases{
        {"a reply of another kind", ExecuteReply{1}},
        {"the server could not read the request", ErrorReply{ErrorKind::ProtocolMismatch, "bad frame"}},
    };
    for (const auto& [intent, reply] : cases) {
        SCOPED_TRACE(intent);
        Connection connection;
        auto carrier = connectOverFake(connection, {reply});
        QSignalSpy disconnected(&connection, &Connection::disconnected);
        EXPECT_EQ(failureOf([&] { connection.open("DPSQL", "select 1"); }), ErrorKind::ProtocolMismatch);
        EXPECT_EQ(disconnected.count(), 1);
        // The carrier is closed, and the next call reports ConnectionLost.
        EXPECT_FALSE(carrier->open);
        EXPECT_EQ(failureOf([&] { connection.open("DPSQL", "select 1"); }), ErrorKind::ConnectionLost);
    }
}

TEST(CarrierConnection, theEndOfTheCarrierIsTheEndOfTheConnection)
{
    Connection connection;
    auto carrier = connectOverFake(connection, {});
    QSignalSpy disconnected(&connection, &Connection::disconnected);
    // The carrier throws this on its next call; Connection passes the kind on and emits
    // disconnected.
    carrier->breakOnNextCall = RemoteError(ErrorKind::ConnectionLostDuringCall, "broken");
    EXPECT_EQ(failureOf([&] { connection.dbTran(); }), ErrorKind::ConnectionLostDuringCall);
    EXPECT_EQ(disconnected.count(), 1);

    Connection idle;
    auto idleCarrier = connectOverFake(idle, {});
    QSignalSpy idleDisconnected(&idle, &Connection::disconnected);
    // A carrier that closes while idle is noticed by isConnected or the next call, with a single
    // disconnected between them.
    idleCarrier->open = false;
    EXPECT_FALSE(idle.isConnected());
    EXPECT_EQ(failureOf([&] { idle.dbTran(); }), ErrorKind::ConnectionLost);
    EXPECT_EQ(idleDisconnected.count(), 1);
}

TEST(CarrierConnection, closingOrNeverConnectingLeavesNothingToCall)
{
    Connection never;
    QSignalSpy neverDisconnected(&never, &Connection::disconnected);
    // A connection that never connected reports ConnectionLost and emits no disconnected.
    EXPECT_EQ(failureOf([&] { never.open("DPSQL", "select 1"); }), ErrorKind::ConnectionLost);
    EXPECT_EQ(neverDisconnected.count(), 0);

    Connection closed;
    auto carrier = connectOverFake(closed, {});
    QSignalSpy disconnected(&closed, &Connection::disconnected);
    closed.close();
    // A second close does nothing: disconnected is still counted once.
    closed.close();
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(carrier->open);
    EXPECT_EQ(failureOf([&] { closed.dbRoll(); }), ErrorKind::ConnectionLost);
}

TEST(CarrierConnection, helloOverACarrier)
{
    auto refusing = std::make_shared<FakeCarrier>();
    refusing->replies = {ErrorReply{ErrorKind::Refused, "class not registered"}};
    Connection connection;
    // A refused hello closes the carrier and leaves the connection unconnected, so the same object
    // can try again below.
    EXPECT_EQ(failureOf([&] { connection.connectTo(std::make_unique<FakeTransport>(refusing)); }), ErrorKind::Refused);
    EXPECT_FALSE(refusing->open);
    EXPECT_FALSE(connection.isConnected());

    auto closed = std::make_shared<FakeCarrier>();
    closed->open = false;
    // A carrier already closed before the hello yields CannotConnect.
    EXPECT_EQ(failureOf([&] { connection.connectTo(std::make_unique<FakeTransport>(closed)); }), ErrorKind::CannotConnect);
}
