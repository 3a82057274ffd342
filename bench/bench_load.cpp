// Many workstations at once, and the memory of a large result: 1, 8, 32 and 64 clients opening the
// 20 lines of a bill in a loop for a fixed time against KVServer's AppServer (in a process of its
// own, as the real server runs) and against PostgreSQL on loopback, building the same values;
// the memory each end of KV holds for 100 000 lines, in fresh processes; the server's memory at
// start and once a load of 64 workstations is over; readers while 4 workstations save; and
// workstations saving bills of 20 lines at once, against PostgreSQL inserting the same lines.
#include "BillLines.h"
#include "PgValues.h"
#include "BenchPostgres.h"
#include "ProcessCpu.h"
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
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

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
        // A session, and so a scheduling group, of its own, as PostgreSQL's postmaster has.
        m_process.setChildProcessModifier([] { ::setsid(); });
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
    qint64 pid() const { return m_process.processId(); }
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
    double clientCpuSeconds = 0;   // the group's client threads
    double serverCpuSeconds = 0;   // the whole server side during the run, shared by every group
    double perSecond() const { return seconds > 0 ? double(requests) / seconds : 0; }
};

// CPU seconds the server side has used so far.
using ServerCpu = std::function<double()>;

// One workstation of a load: step() is one timed request; false when it failed.
class LoadClient {
public:
    virtual ~LoadClient() = default;
    virtual bool step(std::mt19937& random) = 0;
};

// Clients of one kind, each made on its own thread.
struct ClientGroup {
    int count = 0;
    std::function<std::unique_ptr<LoadClient>(int index)> make;
};

// Every client of every group, on a thread of its own, connects first, then repeats its request
// until the time is up; only the requests are timed. One result per group.
std::vector<LoadResult> runLoad(const std::vector<ClientGroup>& groups, double seconds, const ServerCpu& serverCpu)
{
    int clients = 0;
    for (const ClientGroup& group : groups)
        clients += group.count;
    std::barrier start(clients + 1);
    // The server's CPU is read while every client still holds its connection (a backend that
    // has ended no longer shows), so the clients wait for that before they go.
    std::barrier finished(clients + 1);
    std::barrier released(clients + 1);
    std::vector<std::vector<double>> latencies{size_t(clients)};
    std::vector<qint64> failures(size_t(clients), 0);
    std::vector<double> clientCpu(size_t(clients), 0);
    std::vector<size_t> groupOf;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Workstations connect one after the other, as they do at a venue: all at once they would
    // pass the places for connections waiting for their hello.
    std::mutex connecting;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (int index = 0; index < groups[g].count; ++index) {
            const size_t c = groupOf.size();
            groupOf.push_back(g);
            threads.emplace_back([&, g, index, c] {
                std::unique_ptr<LoadClient> client;
                {
                    const std::lock_guard lock(connecting);
                    client = groups[g].make(index);
                }
                std::mt19937 random(unsigned(c + 1));
                start.arrive_and_wait();
                const double cpuBefore = threadCpuSeconds();
                while (!stop.load(std::memory_order_relaxed)) {
                    const auto begin = Clock::now();
                    const bool ok = client->step(random);
                    latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                    failures[c] += ok ? 0 : 1;
                }
                clientCpu[c] = threadCpuSeconds() - cpuBefore;
                finished.arrive_and_wait();
                released.arrive_and_wait();
            });
        }
    }
    const double serverCpuBefore = serverCpu();
    start.arrive_and_wait();
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    finished.arrive_and_wait();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    const double serverCpuUsed = serverCpu() - serverCpuBefore;
    released.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    std::vector<LoadResult> results(groups.size());
    for (size_t c = 0; c < groupOf.size(); ++c) {
        LoadResult& result = results[groupOf[c]];
        result.latenciesMs.insert(result.latenciesMs.end(), latencies[c].begin(), latencies[c].end());
        result.failures += failures[c];
        result.clientCpuSeconds += clientCpu[c];
    }
    for (LoadResult& result : results) {
        result.seconds = elapsed;
        result.serverCpuSeconds = serverCpuUsed;
        result.requests = qint64(result.latenciesMs.size());
        std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    }
    return results;
}

LoadResult runLoad(const ClientGroup& group, double seconds, const ServerCpu& serverCpu)
{
    return runLoad(std::vector<ClientGroup>{group}, seconds, serverCpu).front();
}

quint16 kvPort = 0;
BenchPostgres* postgres = nullptr;
ServerCpu kvCpu;
ServerCpu pgCpu;
QList<remote::FieldDef> lineFields;

QString randomBill(std::mt19937& random)
{
    return BillPrefix + QString::number(std::uniform_int_distribution<int>(0, Bills - 1)(random));
}

// Each client makes its first request before the timing starts: the server opens the database
// for a connection at its first request, as PostgreSQL starts a backend when it connects.
class KvReader : public LoadClient {
public:
    KvReader()
    {
        m_connection.connectTo(QStringLiteral("127.0.0.1"), kvPort);
        open(BillPrefix + QStringLiteral("0"));
    }
    bool step(std::mt19937& random) override { return open(randomBill(random)) == LinesPerBill; }

private:
    qsizetype open(const QString& bill) { return m_connection.open(QStringLiteral("DPSQL"), BillSql, {bill}).rowCount(); }
    remote::Connection m_connection;
};

class PgReader : public LoadClient {
public:
    PgReader() { open(BillPrefix + QStringLiteral("0")); }
    bool step(std::mt19937& random) override { return open(randomBill(random)) == LinesPerBill; }

private:
    qsizetype open(const QString& bill)
    {
        const QByteArray value = bill.toUtf8();
        const char* values[] = {value.constData()};
        PGresult* result = PQexecParams(m_connection.get(), PgBillSql, 1, nullptr, values, nullptr, nullptr, 0);
        const remote::DataPacket packet = packetOf(result);
        PQclear(result);
        return packet.rowCount();
    }
    PgConnection m_connection{postgres->connect()};
};

// A workstation saving a bill of 20 lines: one apply, each line inserted and read back.
class KvWriter : public LoadClient {
public:
    explicit KvWriter(int index) : m_delta(insertDelta(lineFields, QStringLiteral("W%1").arg(index), LinesPerBill))
    {
        m_connection.connectTo(QStringLiteral("127.0.0.1"), kvPort);
        m_connection.open(QStringLiteral("DPSQL"), BillSql, {BillPrefix + QStringLiteral("0")});
    }
    bool step(std::mt19937&) override
    {
        try {
            return m_connection.apply(QStringLiteral("DPSQL1"), m_delta).errorCount == 0;
        } catch (const remote::RemoteError&) {
            return false;
        }
    }

private:
    remote::Connection m_connection;
    remote::Delta m_delta;
};

// The keys of the lines PostgreSQL's writers insert: no two writers of any run take the same.
std::atomic<qint64> pgNextKey{1000000000};

// The same 20 lines saved in PostgreSQL with one INSERT of them all, read back by RETURNING.
class PgWriter : public LoadClient {
public:
    explicit PgWriter(int index) : m_index(index)
    {
        QStringList rows;
        for (int line = 0; line < LinesPerBill; ++line) {
            QStringList marks;
            for (int column = 0; column <= LineColumns.size(); ++column)
                marks << QStringLiteral("$%1").arg(line * (LineColumns.size() + 1) + column + 1);
            rows << QStringLiteral("(%1)").arg(marks.join(u','));
        }
        m_sql = QStringLiteral("insert into d_xfdetail (aut_id,%1) values %2 returning *")
                    .arg(LineColumns.join(u',').toLower(), rows.join(u','))
                    .toUtf8();
    }
    bool step(std::mt19937&) override
    {
        std::vector<QByteArray> texts;
        const qint64 firstKey = pgNextKey.fetch_add(LinesPerBill);
        for (int line = 0; line < LinesPerBill; ++line) {
            texts.push_back(QByteArray::number(firstKey + line));
            for (const QVariant& value : lineValues(QStringLiteral("W%1").arg(m_index), line))
                texts.push_back(pgText(value));
        }
        std::vector<const char*> values;
        for (const QByteArray& text : texts)
            values.push_back(text.isNull() ? nullptr : text.constData());
        PGresult* result = PQexecParams(m_connection.get(), m_sql.constData(), int(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == LinesPerBill;
        PQclear(result);
        return ok;
    }

private:
    static QByteArray pgText(const QVariant& value)
    {
        if (!value.isValid())
            return {};
        if (value.metaType() == QMetaType::fromType<Money>())
            return value.value<Money>().toString().toUtf8();
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? "t" : "f";
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        return value.toString().toUtf8();
    }

    PgConnection m_connection{postgres->connect()};
    int m_index = 0;
    QByteArray m_sql;
};

ClientGroup kvReaders(int count) { return {count, [](int) { return std::make_unique<KvReader>(); }}; }
ClientGroup pgReaders(int count) { return {count, [](int) { return std::make_unique<PgReader>(); }}; }
ClientGroup kvWriters(int count) { return {count, [](int index) { return std::make_unique<KvWriter>(index); }}; }
ClientGroup pgWriters(int count) { return {count, [](int index) { return std::make_unique<PgWriter>(index); }}; }

double percentile(const std::vector<double>& sorted, double share)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(share * double(sorted.size())))];
}

// CPU per request: the server side's over every request of the run, the clients' over their group's.
void printLoad(const char* target, const char* what, int clients, const LoadResult& result,
               qint64 requestsOfRun = 0)
{
    const double serverShare = double(std::max<qint64>(1, requestsOfRun > 0 ? requestsOfRun : result.requests));
    std::printf("  %-10s %3d %-8s %8.0f/s  p50 %7.3f ms  p99 %7.3f ms  worst %8.3f ms  cpu/request server %6.1f us "
                "client %6.1f us  (%lld, %lld failed)\n",
                target, clients, what, result.perSecond(), percentile(result.latenciesMs, 0.5),
                percentile(result.latenciesMs, 0.99), result.latenciesMs.empty() ? 0 : result.latenciesMs.back(),
                result.serverCpuSeconds * 1e6 / serverShare,
                result.clientCpuSeconds * 1e6 / double(std::max<qint64>(1, result.requests)), result.requests,
                result.failures);
    std::fflush(stdout);
}

void printLoadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    std::printf("  (load average %s %s %s)\n", one.c_str(), five.c_str(), fifteen.c_str());
    std::fflush(stdout);
}

// The counts given for an option ("none" for none), or the fallback.
QList<int> counts(const QStringList& arguments, const QString& option, QList<int> fallback)
{
    const int at = int(arguments.indexOf(option));
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    QList<int> values;
    for (const QString& count : arguments[at + 1].split(u',', Qt::SkipEmptyParts)) {
        if (count != u"none")
            values.append(count.toInt());
    }
    return values;
}

double secondsPerRun(const QStringList& arguments)
{
    const int at = int(arguments.indexOf(QStringLiteral("--seconds")));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toDouble() : 5.0;
}

constexpr int MixedWriters = 4;
constexpr int ClientNiceness = 10;
constexpr int MemoryWorkstations = 64;
constexpr int SettleSeconds = 30;

// How each side makes a commit durable: both wait for the disk before a save is answered. KVServer's
// sessions commit to the write-ahead log without a sync each (synchronous=NORMAL) and answer once
// a sync of the log begun after the commit has ended, one sync serving every save committed while
// the one before ran; the journal mode is read from the file, PostgreSQL's settings from it.
void printDurability(const QString& databasePath, const BenchPostgres& cluster)
{
    db::Database database = db::Database::open(databasePath);
    db::Statement journal = database.prepare(u"PRAGMA journal_mode");
    journal.step();
    const PgConnection connection(cluster.connect());
    const auto setting = [&connection](const char* sql) {
        PGresult* result = PQexec(connection.get(), sql);
        const QByteArray value = PQresultStatus(result) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(result, 0, 0)) : "?";
        PQclear(result);
        return value;
    };
    std::printf("Durability: KVServer journal_mode=%s, each save answered after a sync of the log that began after "
                "its commit; PostgreSQL fsync=%s synchronous_commit=%s\n"
                "Servers in sessions of their own; the clients' group at nice %d.\n\n",
                qPrintable(journal.value(0).toString()), setting("show fsync").constData(),
                setting("show synchronous_commit").constData(), ClientNiceness);
    std::fflush(stdout);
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
    kvCpu = [pid = server.pid()] { return treeCpuSeconds(pid); };
    pgCpu = [pid = cluster.serverPid()] { return treeCpuSeconds(pid); };
    printDurability(databasePath, cluster);
    placeClientsBelowServers(ClientNiceness);
    const qint64 startRss = server.command("rss", "RSS");
    {
        remote::Connection probe;
        probe.connectTo(QStringLiteral("127.0.0.1"), kvPort);
        lineFields = probe.open(QStringLiteral("DPSQL"), QStringLiteral("select * from D_XFDetail where 1<>1")).fields;
    }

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
    for (int clients : counts(arguments, QStringLiteral("--clients"), {1, 8, 32, MemoryWorkstations, 128})) {
        printLoad("KVServer", "readers", clients, runLoad(kvReaders(clients), seconds, kvCpu));
        printLoad("PostgreSQL", "readers", clients, runLoad(pgReaders(clients), seconds, pgCpu));
        printLoadAverage();
    }

    if (!arguments.contains(QStringLiteral("--no-settle"))) {
        std::printf("\nServer resident memory: %.1f MB at start", double(startRss) / 1e6);
        std::fflush(stdout);
        runLoad(kvReaders(MemoryWorkstations), seconds, kvCpu);
        std::this_thread::sleep_for(std::chrono::seconds(SettleSeconds));
        const qint64 settledRss = server.command("rss", "RSS");
        std::printf(", %.1f MB %d s after a load of %d workstations (goal at most %.1f MB)\n", double(settledRss) / 1e6,
                    SettleSeconds, MemoryWorkstations, (2.0 * double(startRss) + 20e6) / 1e6);
    }

    std::printf("\nReaders while %d workstations save bills of 20 lines, %.0f s per run:\n", MixedWriters, seconds);
    for (int readers : counts(arguments, QStringLiteral("--readers"), {8, 32})) {
        const LoadResult alone = runLoad(kvReaders(readers), seconds, kvCpu);
        const std::vector<LoadResult> mixed = runLoad({kvReaders(readers), kvWriters(MixedWriters)}, seconds, kvCpu);
        printLoad("KVServer", "readers", readers, alone);
        printLoad("KVServer", "readers", readers, mixed[0], mixed[0].requests + mixed[1].requests);
        printLoad("KVServer", "writers", MixedWriters, mixed[1], mixed[0].requests + mixed[1].requests);
        std::printf("  reads/s with %d writers / without: %.2fx\n", MixedWriters, mixed[0].perSecond() / alone.perSecond());
        printLoadAverage();
    }

    std::printf("\nSaves of 20 lines by concurrent writers, %.0f s per run:\n", seconds);
    for (int writers : counts(arguments, QStringLiteral("--writers"), {1, 8, 32})) {
        printLoad("KVServer", "writers", writers, runLoad(kvWriters(writers), seconds, kvCpu));
        printLoad("PostgreSQL", "writers", writers, runLoad(pgWriters(writers), seconds, pgCpu));
        printLoadAverage();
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
    runInSessionOfOwn();
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv_bench_load: %s\n", error.what());
        return 1;
    }
}
