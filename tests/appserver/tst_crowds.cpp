// Crowds against the real server: clients that never read their replies, batches nobody reads,
// silent sockets from a few hosts, and the workstations of a venue behind one address connecting
// at the same moment. Each waits on what it can observe (a reply begun, a count, the log), with
// deadlines only as failure bounds.
#include "AppServerTestSupport.h"

#include "appserver/ConnectionRegistry.h"
#include "appserver/ServingPool.h"
#include "common/ResidentMemory.h"
#include "text/ProcessTuning.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <latch>
#include <thread>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;
using server::ConnectionRegistry;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QString SiteKey = QStringLiteral("site-key");
// Rows for hours: a reply that ends only when its client reads it all.
const QString EndlessResult = QStringLiteral("select String(1000, 'x') as Filler from Numbers a, Numbers b, Numbers c");
// The first bytes of a TLS handshake, and no more of it.
const QByteArray HalfAHandshake = QByteArray::fromHex("160301020001");

// A client on a bare blocking socket, from a loopback address of its choice, that reads only what
// the test asks it to: hundreds of them cost a descriptor each and no event loop. A small receive
// buffer keeps what a client that does not read holds in the kernel small.
class BareClient {
public:
    BareClient(quint16 port, const char* from, int receiveBuffer = 0)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
            && ::connect(m_socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0;
    }
    ~BareClient() { ::close(m_socket); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool isConnected() const { return m_connected; }

    bool send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t written = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            sent += written;
        }
        return true;
    }
    bool send(const Request& request) { return send(frame(encodeRequest(request))); }

    // The next reply, read whole; none when the server closed or sent nothing in time.
    std::optional<Reply> receive(int timeoutMs = 20000)
    {
        const std::optional<QByteArray> header = read(FrameHeaderSize, timeoutMs);
        if (!header)
            return std::nullopt;
        const quint32 length = quint32(quint8(header->at(0))) << 24 | quint32(quint8(header->at(1))) << 16
            | quint32(quint8(header->at(2))) << 8 | quint8(header->at(3));
        const std::optional<QByteArray> message = read(length, timeoutMs);
        if (!message)
            return std::nullopt;
        return decodeReply(*message, nullptr, &m_fieldLists);
    }

    bool greet(const QString& key)
    {
        HelloRequest hello;
        hello.accessKey = key;
        if (!send(hello))
            return false;
        const std::optional<Reply> reply = receive();
        return reply && std::holds_alternative<HelloReply>(*reply);
    }

    // The server sent something, or closed, within timeoutMs; nothing is read.
    bool heardBack(int timeoutMs)
    {
        pollfd ready{m_socket, POLLIN, 0};
        return ::poll(&ready, 1, timeoutMs) > 0;
    }

    // The server closed the connection within timeoutMs; what came before is read and dropped.
    bool closedByServer(int timeoutMs)
    {
        char chunk[4096];
        for (;;) {
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, timeoutMs) <= 0)
                return false;
            if (::recv(m_socket, chunk, sizeof chunk, 0) <= 0)
                return true;
        }
    }

    // The server ended the connection within timeoutMs while the client still had not read
    // what it was sent: a reset, since an orderly end would wait behind the unread reply.
    bool endedUnread(int timeoutMs)
    {
        pollfd ended{m_socket, POLLRDHUP, 0};
        return ::poll(&ended, 1, timeoutMs) > 0 && (ended.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
    }

private:
    std::optional<QByteArray> read(qsizetype length, int timeoutMs)
    {
        QByteArray bytes(length, Qt::Uninitialized);
        for (qsizetype got = 0; got < length;) {
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, timeoutMs) <= 0)
                return std::nullopt;
            const ssize_t read = ::recv(m_socket, bytes.data() + got, size_t(length - got), 0);
            if (read <= 0)
                return std::nullopt;
            got += read;
        }
        return bytes;
    }

    int m_socket = -1;
    bool m_connected = false;
    ReceivedFieldLists m_fieldLists;
};

bool logMentions(const TestServer& server, const QString& text)
{
    const QList<IniEntry> log = connectionLog(server);
    return std::any_of(log.begin(), log.end(), [&](const IniEntry& entry) { return entry.value.contains(text); });
}

int servingThreads(const TestServer& server)
{
    int threads = 0;
    server.invoke([&threads](server::AppServer& appServer) { threads = appServer.servingThreads(); });
    return threads;
}

// Moves the connections' clock on until done() holds: the limits that end or refuse what waits
// are looked at by the server's thread every quarter second.
bool advanceClockUntil(const std::function<bool()>& done, int stepSeconds)
{
    return waitUntil([&] {
        if (done())
            return true;
        server::ConnectionClock::advance(stepSeconds);
        QThread::msleep(300);
        return done();
    }, 180000);
}

// AddressSanitizer keeps freed memory in quarantine: there the memory is not measured.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasured = false;
#else
constexpr bool MemoryIsMeasured = true;
#endif

} // namespace

// More clients than the pool has threads open a result of hours and never read it: each holds
// its connection, not a thread, the threads they made go again, another workstation connects
// and works, and once they have taken nothing for the stall limit their connections end.
TEST(CrowdTest, ClientsThatNeverReadHoldNoThreadsAndAreEndedWhileOthersWork)
{
    const ClockGuard clock;
    TestServerOptions options;
    options.accessKey = SiteKey;
    // Kept small, so that this process (client and server in one) holds little.
    options.limits.maxPendingReplyBytes = MiB;
    options.limits.maxReplyBytes = 16 * MiB;
    TestServer server(options);
    addNumbers(server);

    constexpr int NonReaders = 140;   // beyond the 128 threads the pool may start
    std::vector<std::unique_ptr<BareClient>> nonReaders;
    for (int client = 0; client < NonReaders; ++client) {
        nonReaders.push_back(std::make_unique<BareClient>(server.port(), "127.0.0.1", 16 * 1024));
        ASSERT_TRUE(nonReaders.back()->greet(SiteKey)) << "client " << client;
        ASSERT_TRUE(nonReaders.back()->send(OpenRequest{Provider, EndlessResult, {}}));
    }
    for (int client = 0; client < NonReaders; ++client)
        ASSERT_TRUE(nonReaders[client]->heardBack(60000)) << "client " << client << " got nothing of its reply";

    auto probe = server.connect();
    EXPECT_TRUE(stillWorks(*probe));
    EXPECT_EQ(probe->execute(Provider, InsertType), 1);
    EXPECT_LE(server.server().replyBytes(), options.limits.maxReplyBytes);
    EXPECT_TRUE(waitUntil([&] { return servingThreads(server) == server::ServingPool::defaultWaitingThreads(); }, 60000))
        << servingThreads(server) << " threads stay";

    ASSERT_TRUE(advanceClockUntil([&] { return server.server().connectionCount() == 1; },
                                  server::ServerLimits{}.stalledReplySeconds + 1))
        << server.server().connectionCount() << " connections";
    EXPECT_TRUE(logMentions(server, QStringLiteral("took nothing of its reply")));
    QDeadlineTimer deadline(5000);
    const auto told = std::count_if(nonReaders.begin(), nonReaders.end(),
                                    [&](const auto& client) { return client->endedUnread(int(deadline.remainingTime())); });
    EXPECT_EQ(told, NonReaders) << "clients that learnt their connection had ended";
    // What an ended connection still held goes with its socket.
    EXPECT_TRUE(waitUntil([&] { return server.server().replyBytes() == 0; }, 30000)) << server.server().replyBytes();
    EXPECT_TRUE(stillWorks(*probe));
}

// Batches of 25 MB that nobody reads: the server makes as many as its reply budget holds, the
// others wait and are refused once they waited too long, unread replies end their connections,
// and the process stays within the budget while a workstation goes on working.
TEST(CrowdTest, BatchRepliesNobodyReadsStayWithinTheReplyBudget)
{
    const ClockGuard clock;
    TestServerOptions options;
    options.accessKey = SiteKey;
    options.limits.maxReplyBytes = 96 * MiB;
    // The clock moves on by minutes: only the limits of replies are to end anything here.
    options.limits.statementSeconds = 0;
    TestServer server(options);
    {
        db::Database database = server.openDatabase();
        database.exec(u"CREATE TABLE Wide (T TEXT)");
        database.exec(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100) "
                      u"INSERT INTO Wide SELECT printf('%.250000c', 'x') FROM n");
    }
    auto probe = server.connect();
    ASSERT_TRUE(stillWorks(*probe));
    // The sessions first read the table once: what their databases hold (the schema, a cache of
    // pages) is no reply.
    constexpr int Batches = 44;
    std::vector<std::unique_ptr<BareClient>> clients;
    for (int client = 0; client < Batches; ++client) {
        clients.push_back(std::make_unique<BareClient>(server.port(), "127.0.0.1", 16 * 1024));
        ASSERT_TRUE(clients.back()->greet(SiteKey)) << "client " << client;
        ASSERT_TRUE(clients.back()->send(OpenRequest{Provider, QStringLiteral("select count(*) from Wide"), {}}));
        const std::optional<Reply> counted = clients.back()->receive();
        ASSERT_TRUE(counted && std::holds_alternative<OpenReply>(*counted)) << "client " << client;
    }

    mallopt(M_TRIM_THRESHOLD, ServerTrimThresholdBytes);
    const auto restored = qScopeGuard([] { mallopt(M_TRIM_THRESHOLD, int(KeptFreedBytes)); });
    returnExcessFreedMemory(0);
    resetPeakMemory();
    const qint64 before = residentBytes();
    for (const auto& client : clients)
        ASSERT_TRUE(client->send(BatchRequest{{{Provider, QStringLiteral("select T from Wide"), {}}}}));
    EXPECT_TRUE(stillWorks(*probe));
    EXPECT_EQ(probe->openAll({{Provider, AnySelect, {}}, {Provider, PendingTypes, {}}}).size(), 2);

    const auto allAnswered = [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->heardBack(0); });
    };
    ASSERT_TRUE(advanceClockUntil(allAnswered, server::ServerLimits{}.stalledReplySeconds + 1));
    ASSERT_TRUE(advanceClockUntil([&] { return server.server().replyBytes() == 0; },
                                  server::ServerLimits{}.stalledReplySeconds + 1))
        << server.server().replyBytes();
    const qint64 taken = peakBytes() - before;
    // Each client got its reply, until its connection ended for the reply it did not read, or was
    // told that the server is short of memory for it, and its connection stayed.
    int refused = 0;
    for (const auto& client : clients) {
        const std::optional<Reply> reply = client->receive(5000);
        if (reply && std::holds_alternative<ErrorReply>(*reply)) {
            EXPECT_TRUE(std::get<ErrorReply>(*reply).message.contains(QStringLiteral("short of memory for replies")))
                << std::get<ErrorReply>(*reply).message.toStdString();
            ++refused;
        }
    }
    EXPECT_EQ(server.server().connectionCount(), 1 + refused);
    // A slow machine may answer every client as short of memory, and then no connection ends.
    if (refused < Batches) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return logMentions(server, QStringLiteral("took nothing of its reply")); }));
    }
    EXPECT_TRUE(stillWorks(*probe));
    // The budget, and what each connection holds without it: its spare, and what reading a part
    // takes (the statement's row, a part of values before it is added).
    const qint64 bound = options.limits.maxReplyBytes + Batches * (server::ServerLimits::ReplySpareBytes + 2 * MiB)
        + 96 * MiB;
    if (MemoryIsMeasured) {
        EXPECT_LE(taken, bound) << "peak " << taken / MiB << " MiB";
    }
}

// 144 sockets from nine addresses that send nothing, or begin a TLS handshake and go no further:
// a keyed workstation still connects and works, and once the places are crowded the silent ones
// are closed early.
TEST(CrowdTest, SilentSocketsFromAFewAddressesLockNobodyOut)
{
    struct Case {
        const char* name;
        QList<QByteArray> addresses;
        bool tls;
        bool crowded;   // they fill the places enough for the early end
    };
    QList<QByteArray> oneBlock;
    QList<QByteArray> nineBlocks;
    for (int address = 1; address <= 9; ++address) {
        oneBlock.append(QByteArray("127.0.0.") + QByteArray::number(address + 1));
        nineBlocks.append(QByteArray("127.0.") + QByteArray::number(address) + QByteArray(".1"));
    }
    const Case cases[] = {
        {"nine addresses of one block", oneBlock, false, false},
        {"nine address blocks", nineBlocks, false, true},
        {"nine address blocks, TLS handshakes begun", nineBlocks, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ClockGuard clock;
        TestServerOptions options;
        options.accessKey = SiteKey;
        options.tls = test.tls;
        TestServer server(options);
        const server::ServerLimits limits;
        std::vector<std::unique_ptr<BareClient>> silent;
        for (const QByteArray& address : test.addresses) {
            for (int socket = 0; socket < 16; ++socket) {
                silent.push_back(std::make_unique<BareClient>(server.port(), address.constData()));
                ASSERT_TRUE(silent.back()->isConnected());
                if (test.tls) {
                    ASSERT_TRUE(silent.back()->send(HalfAHandshake));
                }
            }
        }

        auto probe = server.connect();
        EXPECT_TRUE(stillWorks(*probe));
        EXPECT_EQ(probe->execute(Provider, InsertType), 1);
        EXPECT_LE(server.server().waitingForHello(), limits.maxWaitingForHello);
        EXPECT_TRUE(waitUntil([&] { return logMentions(server, QStringLiteral("went to a newer one")); }));
        if (test.crowded) {
            ASSERT_TRUE(advanceClockUntil([&] { return server.server().waitingForHello() == 0; },
                                          limits.crowdedHelloSeconds + 1));
            EXPECT_TRUE(logMentions(server, QStringLiteral("connections waited for theirs")));
        }
        EXPECT_TRUE(stillWorks(*probe));
    }
}

// A venue whose fifty workstations reach the server through one address, all started at the
// same moment at the beginning of a shift: every one gets in.
TEST(CrowdTest, WorkstationsBehindOneAddressConnectingAtOnceAreAllServed)
{
    TestServerOptions options;
    options.accessKey = SiteKey;
    TestServer server(options);
    constexpr int Workstations = 50;
    std::latch ready(Workstations);
    std::atomic<int> served{0};
    std::vector<std::thread> workstations;
    QStringList failures;
    QMutex failuresMutex;
    for (int workstation = 0; workstation < Workstations; ++workstation) {
        workstations.emplace_back([&] {
            ready.arrive_and_wait();
            try {
                auto connection = server.connect();
                if (stillWorks(*connection))
                    ++served;
            } catch (const RemoteError& error) {
                QMutexLocker lock(&failuresMutex);
                failures.append(error.message());
            }
        });
    }
    for (std::thread& workstation : workstations)
        workstation.join();
    EXPECT_EQ(served.load(), Workstations) << failures.join(u'|').toStdString();
}

// Who gets a place before the hello, and whose place a newcomer takes.
TEST(CrowdTest, PlacesBeforeTheHelloAreSharedByAddressBlocks)
{
    ConnectionRegistry::WaitingRules rules;
    rules.maxWaiting = 6;
    rules.perBlock = 2;
    rules.perBlockFrom = 3;
    const QHostAddress a1(QStringLiteral("10.0.1.5"));
    const QHostAddress a2(QStringLiteral("10.0.1.200"));   // the same /24
    const QHostAddress b(QStringLiteral("10.0.2.5"));
    const QHostAddress c(QStringLiteral("10.0.3.5"));
    const QHostAddress d(QStringLiteral("10.0.4.5"));
    using Admission = ConnectionRegistry::Admission;
    struct Step {
        const char* name;
        quint64 id;
        QHostAddress address;
        Admission outcome;
        quint64 evicted;
    };
    ConnectionRegistry registry;
    const Step steps[] = {
        {"below the threshold a block takes more than its share", 1, a1, Admission::Admitted, 0},
        {"", 2, a2, Admission::Admitted, 0},
        {"", 3, a1, Admission::Admitted, 0},
        {"past it, a block over its share gives its oldest silent place", 4, a2, Admission::Admitted, 1},
        {"other blocks take theirs", 5, b, Admission::Admitted, 0},
        {"", 6, b, Admission::Admitted, 0},
        {"", 7, c, Admission::Admitted, 0},
        {"a full table gives its oldest silent place, whoever holds it", 8, c, Admission::Admitted, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        SCOPED_TRACE(step.id);
        const ConnectionRegistry::Admitted admitted = registry.admitWaiting(step.id, step.address, rules);
        EXPECT_EQ(int(admitted.outcome), int(step.outcome));
        EXPECT_EQ(admitted.evicted, step.evicted);
    }
    EXPECT_EQ(registry.waitingCount(), 6);

    // Connections that have sent something keep their places.
    for (quint64 id : {3, 4, 5, 6, 7, 8})
        registry.heardFrom(id);
    EXPECT_EQ(int(registry.admitWaiting(9, a1, rules).outcome), int(Admission::TooManyFromAddress));
    EXPECT_EQ(int(registry.admitWaiting(10, d, rules).outcome), int(Admission::TooManyWaiting));

    // A place given up counts no more, and its connection can no longer pass its hello.
    EXPECT_EQ(registry.promote(1, 0), ConnectionRegistry::Promotion::PlaceTaken);
    registry.releaseWaiting(1);
    EXPECT_EQ(registry.waitingCount(), 6);
    EXPECT_EQ(registry.promote(3, 0), ConnectionRegistry::Promotion::Promoted);
    EXPECT_EQ(registry.waitingCount(), 5);
    EXPECT_EQ(registry.sessionCount(), 1);

    EXPECT_EQ(ConnectionRegistry::addressBlock(a1), ConnectionRegistry::addressBlock(a2));
    EXPECT_NE(ConnectionRegistry::addressBlock(a1), ConnectionRegistry::addressBlock(b));
    EXPECT_EQ(ConnectionRegistry::addressBlock(QHostAddress(QStringLiteral("2001:db8:1:2::5"))),
              ConnectionRegistry::addressBlock(QHostAddress(QStringLiteral("2001:db8:1:2:ffff::9"))));
    EXPECT_NE(ConnectionRegistry::addressBlock(QHostAddress(QStringLiteral("2001:db8:1:2::5"))),
              ConnectionRegistry::addressBlock(QHostAddress(QStringLiteral("2001:db8:1:3::5"))));
}

// Eleven keyed connections each send half of a 48 MB frame and then a byte now and then: a keyed
// client still gets in and works, what they hold stays within their share, and the trickle after
// the burst gets them closed. Among the crowds, which run alone: 264 MB through the loopback
// beside other tests made its waits a matter of chance.
TEST(CrowdTest, HalfSentLargeFramesNeitherLockOutNorLinger)
{
    ClockGuard clock;
    TestServer server;
    constexpr qint64 FrameBytes = 48 * 1024 * 1024;
    std::vector<std::unique_ptr<RawClient>> senders;
    for (int i = 0; i < 11; ++i) {
        auto sender = std::make_unique<RawClient>(server.port());
        ASSERT_TRUE(std::holds_alternative<HelloReply>(sender->call(HelloRequest{})));
        sender->socket().write(lengthPrefix(quint32(FrameBytes)) + QByteArray(FrameBytes / 2, 'x'));
        senders.push_back(std::move(sender));
    }
    // The halves are all with the server before the trickle begins: a burst still arriving
    // would carry the trickle after it.
    constexpr qint64 Held = 11 * (FrameBytes / 2 + FrameHeaderSize);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.server().bufferedBytes() >= Held; }, 120000))
        << server.server().bufferedBytes();
    auto keyed = server.connect();
    EXPECT_TRUE(stillWorks(*keyed));
    // Beside the halves, at most the working client's own last request, which its connection may
    // still count for a moment after the answer.
    constexpr qint64 OneSmallRequest = 64 * 1024;
    EXPECT_LE(server.server().bufferedBytes(), Held + OneSmallRequest);

    const auto connected = [&] {
        return std::count_if(senders.begin(), senders.end(), [](const auto& sender) {
            return sender->socket().state() == QAbstractSocket::ConnectedState;
        });
    };
    // A byte every 45 s of the connections' clock, until the server has closed them all; the
    // server's thread looks at them every quarter second.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        server::ConnectionClock::advance(45);
        for (auto& sender : senders) {
            if (sender->socket().state() == QAbstractSocket::ConnectedState)
                sender->socket().write("x", 1);
        }
        QTest::qWait(300);
        return connected() == 0;
    }, 180000)) << connected() << " still connected";
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.server().bufferedBytes() == 0; }, 5000));
    EXPECT_TRUE(logMentions(server, QStringLiteral("slower than the minimum")));
    EXPECT_TRUE(stillWorks(*keyed));
}
