// Many workstations at once, and the memory of a large result: 1, 8 and 32 clients opening the
// 20 lines of a bill in a loop for a fixed time against KVServer's AppServer (in a process of its
// own, as the real server runs) and against PostgreSQL on loopback, building the same values;
// then the memory each end of KV holds for 100 000 lines, in fresh processes.
#include "BillLines.h"
#include "PgValues.h"
#include "BenchPostgres.h"
#include "ServedAppServer.h"

#include "appserver/AppServer.h"
#include "remote/Codec.h"
#include "remote/Connection.h"
#include "schema/CompanyDatabase.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

using namespace kv;
using namespace kv::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Bills = 500;
constexpr int LinesPerBill = 20;
constexpr int LargeRows = 100000;
const QString BillPrefix = QStringLiteral("C");
const QString BillSql = QStringLiteral("select * from D_XFDetail where BNo = ?");
const char* const PgBillSql = "select * from d_xfdetail where bno = $1";
const QString LargeSql = QStringLiteral("select * from D_XFDetail where BNo = 'B-LARGE'");

class ServerProcess {
public:
    ServerProcess(const QString& databasePath)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), databasePath});
        m_port = quint16(answer("PORT"));
    }
    ~ServerProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }

    quint16 port() const { return m_port; }
    qint64 command(const char* line, const char* answerKey)
    {
        m_process.write(QByteArray(line) + '\n');
        m_process.waitForBytesWritten();
        return answer(answerKey);
    }

private:
    qint64 answer(const char* key)
    {
        for (;;) {
            while (!m_process.canReadLine()) {
                if (!m_process.waitForReadyRead(60000))
                    throw std::runtime_error("the server process did not answer");
            }
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            if (words.size() == 2 && words[0] == key)
                return words[1].toLongLong();
        }
    }

    QProcess m_process;
    quint16 m_port = 0;
};

// ---- the client process of the memory measurement -----------------------------------------------

// Opens the large result in a fresh process and prints its peak and held memory and the wire size.
int measureClient(int argc, char** argv, quint16 port)
{
    QCoreApplication application(argc, argv);
    remote::Connection connection;
    connection.connectTo(QStringLiteral("127.0.0.1"), port);
    resetPeakMemory();
    const qint64 before = residentBytes();
    const auto started = Clock::now();
    const remote::DataPacket packet = connection.open(QStringLiteral("DPSQL"), LargeSql);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const qint64 peak = peakBytes() - before;
    qint64 held = 0;
    for (int field = 0; field < packet.fields.size(); ++field)
        held += packet.column(field).byteSize();
    const qint64 wire = remote::frame(remote::encodeReply(remote::OpenReply{packet})).size();
    std::printf("CLIENT %lld %lld %lld %lld %.6f\n", qint64(packet.rowCount()), peak, held, wire, seconds);
    return 0;
}

// ---- load --------------------------------------------------------------------------------------

struct LoadResult {
    qint64 requests = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;
    qint64 failures = 0;
};

// Each client, on a thread of its own, connects with setUp, then repeats request(bill) until the
// time is up; only the requests are timed.
template <typename Client>
LoadResult runLoad(int clients, double seconds)
{
    std::barrier start(clients + 1);
    std::vector<std::vector<double>> latencies{static_cast<size_t>(clients)};
    std::vector<qint64> failures(size_t(clients), 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Client client;
            std::mt19937 random(c + 1);
            std::uniform_int_distribution<int> bill(0, Bills - 1);
            start.arrive_and_wait();
            while (!stop.load(std::memory_order_relaxed)) {
                const QString number = BillPrefix + QString::number(bill(random));
                const auto begin = Clock::now();
                const bool ok = client.open(number) == LinesPerBill;
                latencies[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                failures[size_t(c)] += ok ? 0 : 1;
            }
        });
    }
    start.arrive_and_wait();
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    LoadResult result;
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (int c = 0; c < clients; ++c) {
        result.latenciesMs.insert(result.latenciesMs.end(), latencies[size_t(c)].begin(), latencies[size_t(c)].end());
        result.failures += failures[size_t(c)];
    }
    result.requests = qint64(result.latenciesMs.size());
    std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    return result;
}

quint16 kvPort = 0;
BenchPostgres* postgres = nullptr;

// Each client makes its first request before the timing starts: the server opens the database
// for a connection at its first request, as PostgreSQL starts a backend when it connects.
struct KvClient {
    remote::Connection connection;
    KvClient()
    {
        connection.connectTo(QStringLiteral("127.0.0.1"), kvPort);
        open(BillPrefix + QStringLiteral("0"));
    }
    qsizetype open(const QString& bill)
    {
        return connection.open(QStringLiteral("DPSQL"), BillSql, {bill}).rowCount();
    }
};

struct PgClient {
    PgConnection connection{postgres->connect()};
    PgClient() { open(BillPrefix + QStringLiteral("0")); }
    qsizetype open(const QString& bill)
    {
        const QByteArray value = bill.toUtf8();
        const char* values[] = {value.constData()};
        PGresult* result = PQexecParams(connection.get(), PgBillSql, 1, nullptr, values, nullptr, nullptr, 0);
        const remote::DataPacket packet = packetOf(result);
        PQclear(result);
        return packet.rowCount();
    }
};

double percentile(const std::vector<double>& sorted, double share)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(share * double(sorted.size())))];
}

void printLoad(const char* target, int clients, const LoadResult& result)
{
    std::printf("  %-10s %3d clients: %8.0f requests/s  p50 %7.3f ms  p99 %7.3f ms  worst %8.3f ms  (%lld requests, "
                "%lld failed)\n",
                target, clients, double(result.requests) / result.seconds, percentile(result.latenciesMs, 0.5),
                percentile(result.latenciesMs, 0.99), result.latenciesMs.empty() ? 0 : result.latenciesMs.back(),
                result.requests, result.failures);
    std::fflush(stdout);
}

QList<int> clientCounts(const QStringList& arguments)
{
    const int at = int(arguments.indexOf(QStringLiteral("--clients")));
    if (at < 0 || at + 1 >= arguments.size())
        return {1, 8, 32};
    QList<int> counts;
    for (const QString& count : arguments[at + 1].split(u','))
        counts.append(count.toInt());
    return counts;
}

double secondsPerRun(const QStringList& arguments)
{
    const int at = int(arguments.indexOf(QStringLiteral("--seconds")));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toDouble() : 5.0;
}

int run(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTemporaryDir home;
    const QString databasePath = home.filePath(QStringLiteral("VIZuvo.db"));
    schema::CompanyDatabaseOptions options;
    options.adminPassword = QStringLiteral("bench");
    schema::createCompanyDatabase(databasePath, options);
    BenchPostgres cluster;
    postgres = &cluster;
    {
        db::Database database = db::Database::open(databasePath);
        insertLines(database, BillPrefix, Bills * LinesPerBill, LinesPerBill);
        insertLines(database, QStringLiteral("B-LARGE"), LargeRows);
        cluster.copyLines(database);
    }

    ServerProcess server(databasePath);
    kvPort = server.port();

    std::printf("Memory for %d lines (bytes per row):\n", LargeRows);
    const qint64 serverBefore = server.command("reset", "RSS");
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure-client"), QString::number(kvPort)});
    client.waitForFinished(300000);
    const qint64 serverPeak = server.command("peak", "PEAK") - serverBefore;
    const QList<QByteArray> measured = client.readAllStandardOutput().trimmed().split(' ');
    if (measured.size() == 6 && measured[0] == "CLIENT") {
        const double rows = measured[1].toDouble();
        const double wire = measured[4].toDouble() / rows;
        std::printf("  wire %.1f, client peak %.1f (%.2fx wire), client holds %.1f (%.2fx), server peak %.1f (%.2fx); "
                    "open took %.3f s\n",
                    wire, measured[2].toDouble() / rows, measured[2].toDouble() / rows / wire,
                    measured[3].toDouble() / rows, measured[3].toDouble() / rows / wire, double(serverPeak) / rows,
                    double(serverPeak) / rows / wire, measured[5].toDouble());
    } else {
        std::printf("  the client measurement failed: %s\n", client.readAllStandardError().constData());
    }

    const double seconds = secondsPerRun(arguments);
    std::printf("\nOpens of a 20-line bill, %.0f s per run:\n", seconds);
    for (int clients : clientCounts(arguments)) {
        printLoad("KVServer", clients, runLoad<KvClient>(clients, seconds));
        printLoad("PostgreSQL", clients, runLoad<PgClient>(clients, seconds));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the programs do, so that the figures are theirs.
    kv::tuneProcess();
    if (argc >= 3 && QByteArray(argv[1]) == "--serve")
        return serve(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && QByteArray(argv[1]) == "--measure-client")
        return measureClient(argc, argv, quint16(QByteArray(argv[2]).toUInt()));
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv_bench_load: %s\n", error.what());
        return 1;
    }
}
