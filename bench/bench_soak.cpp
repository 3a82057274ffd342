// A long run under mixed load, to see that the server holds: 50 workstations reading bills,
// executing single statements, applying new lines and saving in transactions, beside one client
// that sends nothing but malformed frames, clients that open a large result and never read it,
// and every minute fifty workstations behind one address connecting at the same moment. The
// server runs in a process of its own; its resident memory, threads and open descriptors are read
// from /proc at the start, while the load runs and at the end. Not a timing: it reports what was
// served and what the server held.
//   kv_bench_soak [--minutes 10] [--clients 50] [--nonreaders 20] [--burst 50]
#include "BillLines.h"
#include "ServedAppServer.h"

#include "appserver/AppServer.h"
#include "remote/Codec.h"
#include "remote/Connection.h"
#include "schema/CompanyDatabase.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kv;
using namespace kv::bench;
using Clock = std::chrono::steady_clock;

namespace {

// 200 bills of 20 lines give 4 000 lines; the self cross join in nonReader makes that 16 million
// rows.
constexpr int Bills = 200;
constexpr int LinesPerBill = 20;
// Provider serves reads and single statements; ApplyProvider takes the deltas of new lines.
const QString Provider = QStringLiteral("DPSQL");
const QString ApplyProvider = QStringLiteral("DPSQL1");

struct ProcessState {
    qint64 residentKb = 0;
    qint64 threads = 0;
    qint64 descriptors = 0;
};

// Reads VmRSS and Threads from /proc/<pid>/status, and counts the entries of /proc/<pid>/fd as
// open descriptors. Fields not found stay 0.
ProcessState stateOf(qint64 pid)
{
    ProcessState state;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            state.residentKb = std::stoll(line.substr(6));
        else if (line.rfind("Threads:", 0) == 0)
            state.threads = std::stoll(line.substr(8));
    }
    state.descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    return state;
}

// ---- the clients -------------------------------------------------------------------------------

struct Tally {
    // Shared by every client thread; atomic so concurrent increments do not race.
    std::atomic<qint64> requests{0};
    std::atomic<qint64> errors{0};
    std::atomic<qint64> lostConnections{0};
    std::atomic<qint64> refusedConnects{0};
    std::atomic<qint64> malformedFrames{0};
    std::atomic<qint64> malformedClosed{0};
    std::atomic<qint64> nonReadingConnections{0};
    std::atomic<qint64> nonReadersEnded{0};
    std::atomic<qint64> burstConnects{0};
    std::atomic<qint64> burstServed{0};
    std::atomic<qint64> burstRefused{0};
};

// One request of the mix; throws RemoteError as the calls do.
void oneRequest(remote::Connection& client, const remote::DataPacket& emptyLines, std::mt19937& random, int id,
                Tally& tally, bool& inTransaction)
{
    // kind 0–54 reads a bill (55%), 55–69 updates it (15%), 70–84 applies two new lines (15%) and
    // 85–99 saves in a transaction (15%). Bills are S0 to S199.
    const int kind = std::uniform_int_distribution<int>(0, 99)(random);
    const QString bill = QStringLiteral("S%1").arg(std::uniform_int_distribution<int>(0, Bills - 1)(random));
    if (kind < 55) {
        client.open(Provider, QStringLiteral("select * from D_XFDetail where BNo = ?"), {bill});
        tally.requests += 1;
    } else if (kind < 70) {
        // Adding 0 writes the bill's rows without changing them.
        client.execute(Provider, QStringLiteral("update D_XFDetail set Amount = Amount + 0 where BNo = ?"), {bill});
        tally.requests += 1;
    } else if (kind < 85) {
        // The delta is built from the empty result's fields, with N<id> as bill number and two
        // lines.
        client.apply(ApplyProvider, insertDelta(emptyLines.fields, QStringLiteral("N%1").arg(id), 2));
        tally.requests += 1;
    } else {
        client.dbTran();
        // Set before the first call in the transaction, so a server error there lets the caller
        // roll back.
        inTransaction = true;
        client.apply(ApplyProvider, insertDelta(emptyLines.fields, QStringLiteral("T%1").arg(id), 1));
        client.execute(Provider, QStringLiteral("update D_XFDetail set Amount = Amount + 0 where BNo = ?"), {bill});
        // Kinds 88, 92 and 96 roll back, 3 of the 15 transaction kinds; the rest commit.
        if (kind % 4 == 0)
            client.dbRoll();
        else
            client.dbComit();
        inTransaction = false;
        // Four requests: begin, apply, execute, and commit or rollback.
        tally.requests += 4;
    }
}

void workstation(quint16 port, int id, Clock::time_point end, Tally& tally)
{
    // Seeded with id + 1, so each workstation has its own sequence and reruns repeat it.
    std::mt19937 random(id + 1);
    while (Clock::now() < end) {
        // A new connection on every pass of the outer loop, so a lost or refused connection is
        // retried until the end.
        remote::Connection client;
        bool connected = false;
        try {
            client.connectTo(QStringLiteral("127.0.0.1"), port);
            connected = true;
            // `1<>1` returns the table's fields with no rows; they are the template for every
            // insert delta.
            const remote::DataPacket emptyLines = client.open(Provider, QStringLiteral("select * from D_XFDetail where 1<>1"));
            while (Clock::now() < end) {
                bool inTransaction = false;
                try {
                    oneRequest(client, emptyLines, random, id, tally, inTransaction);
                } catch (const remote::RemoteError& error) {
                    // Only server errors are counted while the connection goes on. Any other kind
                    // falls through to the outer catch. There it counts as lost if the connection
                    // had been made, else as refused, and the loop reconnects.
                    if (error.kind() != remote::ErrorKind::ServerError)
                        throw;
                    tally.errors += 1;
                    // As the windows do: a failed save is rolled back.
                    if (inTransaction)
                        client.dbRoll();
                }
            }
        } catch (const remote::RemoteError&) {
            (connected ? tally.lostConnections : tally.refusedConnects) += 1;
        }
    }
}

// Frames no client sends: garbage, lengths beyond the limits, CBOR that is no request, requests
// before the hello, frames cut short.
QByteArray malformedFrame(std::mt19937& random)
{
    // Between 1 and 300 random bytes shared by every case. Case 2 frames them, so the length is
    // valid but the content is no request. Case 3 is a valid open sent before any hello. The
    // default is a hello frame cut to 7 bytes.
    QByteArray junk(std::uniform_int_distribution<int>(1, 300)(random), Qt::Uninitialized);
    for (char& byte : junk)
        byte = char(random());
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
    case 0:
        return junk;
    case 1:
        return QByteArray::fromHex("04000000") + junk;   // 64 MiB announced
    case 2:
        return remote::frame(junk);
    case 3:
        return remote::frame(remote::encodeRequest(remote::OpenRequest{Provider, QStringLiteral("select 1"), {}}));
    default:
        return remote::frame(remote::encodeRequest(remote::HelloRequest{})).left(7);
    }
}

void vandal(quint16 port, Clock::time_point end, Tally& tally)
{
    std::mt19937 random(4242);
    while (Clock::now() < end) {
        QTcpSocket socket;
        // From an address of its own, as a stranger on the network: sharing the workstations'
        // address it would take the places that address has for connections waiting for their
        // hello, and the server would turn the workstations away with it.
        socket.bind(QHostAddress(QStringLiteral("127.0.0.2")));
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000))
            continue;
        // Up to 20 frames per connection, stopping as soon as the server has closed it.
        for (int i = 0; i < 20 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            if (socket.write(malformedFrame(random)) > 0 && socket.waitForBytesWritten(1000))
                tally.malformedFrames += 1;
        }
        // Any reply is read briefly so that the server's close can be seen.
        if (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(200))
            socket.readAll();
        // Counted as closed when the server has already dropped the connection or drops it within
        // a second.
        if (socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(1000))
            tally.malformedClosed += 1;
        socket.abort();
    }
}

// A bare socket from a loopback address of its own with a small receive buffer: a workstation
// whose program hangs while a large result comes. -1 when it cannot connect.
int connectFrom(const char* from, quint16 port)
{
    // The small receive buffer is set before connect, while TCP still negotiates the window, so
    // the server can only send a little before it blocks.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int receiveBuffer = 16 * 1024;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // Binding before connect fixes the source address to `from`.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool sendAll(int socket, const QByteArray& bytes)
{
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. True only when
    // a single call sends the whole buffer.
    return ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Says hello, opens every pair of bill lines (16 million rows) and reads nothing more, until the
// server ends the connection; then again.
void nonReader(quint16 port, Clock::time_point end, Tally& tally)
{
    const QByteArray hello = remote::frame(remote::encodeRequest(remote::HelloRequest{}));
    const QByteArray open = remote::frame(remote::encodeRequest(
        remote::OpenRequest{Provider, QStringLiteral("select * from D_XFDetail a, D_XFDetail b"), {}}));
    while (Clock::now() < end) {
        const int socket = connectFrom("127.0.0.3", port);
        if (socket < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        tally.nonReadingConnections += 1;
        char reply[256];
        // Waits for the hello reply (up to 256 bytes) before sending the open, then reads nothing
        // more.
        if (sendAll(socket, hello) && ::recv(socket, reply, sizeof reply, 0) > 0 && sendAll(socket, open)) {
            for (;;) {
                // Only POLLRDHUP is asked for, so arriving result data does not wake the poll; the
                // server ending the connection does, or POLLERR or POLLHUP.
                pollfd ended{socket, POLLRDHUP, 0};
                if (::poll(&ended, 1, 1000) > 0) {
                    tally.nonReadersEnded += 1;
                    break;
                }
                // The one-second poll timeout lets the loop notice the end time.
                if (Clock::now() >= end)
                    break;
            }
        }
        ::close(socket);
    }
}

// Every minute, size workstations behind one address (the workstations' own) connect at the same
// moment, read one bill and go.
void bursts(quint16 port, int size, Clock::time_point end, Tally& tally)
{
    // No burst starts within five seconds of the end.
    while (Clock::now() + std::chrono::seconds(5) < end) {
        // Each thread waits at the latch until all `size` have arrived, so they connect at the
        // same moment.
        std::latch start(size);
        std::vector<std::thread> workstations;
        for (int i = 0; i < size; ++i) {
            // Captures start, tally and port by reference; that is sound because every thread is
            // joined before this pass of the loop ends.
            workstations.emplace_back([&, i] {
                start.arrive_and_wait();
                tally.burstConnects += 1;
                try {
                    remote::Connection client;
                    client.connectTo(QStringLiteral("127.0.0.1"), port);
                    client.open(Provider, QStringLiteral("select * from D_XFDetail where BNo = ?"), {QStringLiteral("S%1").arg(i)});
                    tally.burstServed += 1;
                } catch (const remote::RemoteError&) {
                    tally.burstRefused += 1;
                }
            });
        }
        for (std::thread& workstation : workstations)
            workstation.join();
        // The next burst starts a minute after this one finished, or not at all if the end comes
        // first.
        const auto next = Clock::now() + std::chrono::minutes(1);
        while (Clock::now() < std::min(next, end))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

QString databaseWithBills(const QTemporaryDir& folder)
{
    // The temporary folder removes the database when `run` returns.
    const QString path = folder.filePath(QStringLiteral("Data/VIZuvo.db"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    schema::CompanyDatabaseOptions options;
    options.adminPassword = QStringLiteral("soak");
    schema::createCompanyDatabase(path, options);
    db::Database database = db::Database::open(path);
    // 4 000 lines in bills of 20 under the prefix S, the bill numbers the clients ask for.
    insertLines(database, QStringLiteral("S"), Bills * LinesPerBill, LinesPerBill);
    return path;
}

int argumentValue(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    // The value after the flag; the fallback when the flag is missing or last.
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
}

int run(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int minutes = argumentValue(arguments, QStringLiteral("--minutes"), 10);
    const int clients = argumentValue(arguments, QStringLiteral("--clients"), 50);
    const int nonReaders = argumentValue(arguments, QStringLiteral("--nonreaders"), 20);
    const int burstSize = argumentValue(arguments, QStringLiteral("--burst"), 50);

    QTemporaryDir folder;
    const QString database = databaseWithBills(folder);
    QProcess server;
    // The same executable started with `--serve` and the database path; main sends that to
    // `serve`.
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), database});
    if (!server.waitForReadyRead(60000))
        throw std::runtime_error("the server did not start");
    // The port is the second space-separated word of the server's first line, e.g. "x 40123" gives
    // 40123. A missing word gives 0.
    const quint16 port = quint16(server.readLine().trimmed().split(' ').value(1).toUInt());
    const qint64 pid = server.processId();
    const ProcessState atStart = stateOf(pid);

    Tally tally;
    const auto end = Clock::now() + std::chrono::minutes(minutes);
    std::vector<std::thread> threads;
    // All threads start at once and share tally by reference until they are joined below.
    for (int id = 0; id < clients; ++id)
        threads.emplace_back(workstation, port, id, end, std::ref(tally));
    threads.emplace_back(vandal, port, end, std::ref(tally));
    for (int id = 0; id < nonReaders; ++id)
        threads.emplace_back(nonReader, port, end, std::ref(tally));
    if (burstSize > 0)
        threads.emplace_back(bursts, port, burstSize, end, std::ref(tally));
    ProcessState peak = atStart;
    // Sampled every five seconds; only the highest values are kept.
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const ProcessState now = stateOf(pid);
        peak.residentKb = std::max(peak.residentKb, now.residentKb);
        peak.threads = std::max(peak.threads, now.threads);
        peak.descriptors = std::max(peak.descriptors, now.descriptors);
    }
    for (std::thread& thread : threads)
        thread.join();
    // The server hands freed memory back once it has been idle for a few seconds.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const ProcessState atEnd = stateOf(pid);
    // Closes the server's standard input and waits up to 30 s. A server killed after that is
    // reported as FAILED.
    server.closeWriteChannel();
    if (!server.waitForFinished(30000))
        server.kill();

    std::printf("soak: %d minutes, %d workstations, one client sending malformed frames, %d clients that never read, "
                "bursts of %d\n", minutes, clients, nonReaders, burstSize);
    // The rate is per second of the configured minutes, not of the measured run.
    std::printf("  requests served        %lld (%.0f per second)\n", qint64(tally.requests),
                double(tally.requests) / (minutes * 60.0));
    std::printf("  statements failed      %lld\n", qint64(tally.errors));
    std::printf("  connections lost       %lld\n", qint64(tally.lostConnections));
    std::printf("  connects refused       %lld\n", qint64(tally.refusedConnects));
    std::printf("  malformed frames sent  %lld, connections closed by the server %lld\n",
                qint64(tally.malformedFrames), qint64(tally.malformedClosed));
    std::printf("  non-reading clients    %lld connections, %lld ended by the server\n",
                qint64(tally.nonReadingConnections), qint64(tally.nonReadersEnded));
    std::printf("  bursts                 %lld connects, %lld served, %lld refused\n", qint64(tally.burstConnects),
                qint64(tally.burstServed), qint64(tally.burstRefused));
    std::printf("  server threads         %lld at start, %lld at most, %lld at the end\n", atStart.threads,
                peak.threads, atEnd.threads);
    std::printf("  server resident memory %lld KiB at start, %lld KiB at most, %lld KiB at the end\n",
                atStart.residentKb, peak.residentKb, atEnd.residentKb);
    std::printf("  server descriptors     %lld at start, %lld at most, %lld at the end\n", atStart.descriptors,
                peak.descriptors, atEnd.descriptors);
    std::printf("  server exit            %s\n", server.exitStatus() == QProcess::NormalExit && server.exitCode() == 0
                                                    ? "clean" : "FAILED");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    // The child started by `run` takes this path and serves the database instead of running the
    // load.
    if (argc >= 3 && QByteArray(argv[1]) == "--serve")
        return serve(argc, argv, QString::fromLocal8Bit(argv[2]));
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv_bench_soak: %s\n", error.what());
        return 1;
    }
}
