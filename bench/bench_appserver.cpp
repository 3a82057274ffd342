// What the socket server costs over SQLite in one process and over PostgreSQL through libpq, for
// the two heaviest things clients do: reading many bill lines at once, and saving many lines in
// one apply. Each pair is reported as a ratio of wall-clock times.
#include "BenchRatios.h"
#include "BillLines.h"
#include "PgValues.h"
#include "BenchPostgres.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"

#include "appserver/Session.h"
#include "dataset/ClientDataset.h"
#include "remote/Codec.h"

#include "text/Money.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;
using namespace kv::bench;

namespace {

// Row counts of the three reads. Main's per-row ratios use the multiples between them: 10 for 100
// 000 against 10 000, and 100 for 1 000 000 against 10 000.
constexpr int OpenRows = 10000;
constexpr int LargeRows = 100000;
constexpr int HugeRows = 1000000;
// Lines saved by one apply. removeAppliedLines deletes them between iterations, so every iteration
// inserts into the same table.
constexpr int ApplyRows = 1000;
// ApplyProvider is used by ApplyThroughServer alone; every read goes through Provider.
const QString Provider = QStringLiteral("DPSQL");
const QString ApplyProvider = QStringLiteral("DPSQL1");
const QString ApplyBill = QStringLiteral("APPLY");
// The three Jet statements differ only in the bill number, which picks the lines the fixture
// inserted under it.
const QString LinesSql = QStringLiteral("select * from D_XFDetail where BNo = 'B-READ'");
const QString LargeSql = QStringLiteral("select * from D_XFDetail where BNo = 'B-LARGE'");
const QString HugeSql = QStringLiteral("select * from D_XFDetail where BNo = 'B-HUGE'");
// The same read as LinesSql, written for PostgreSQL, which is given a copy of the server's lines
// in the fixture.
const char* const PgLinesSql = "select * from d_xfdetail where bno = 'B-READ'";

// The server, its database with the lines to read, one client, and PostgreSQL holding the same
// lines, for every benchmark.
struct Fixture {
    // The order matters. copyLines runs after the B-READ and B-LARGE lines exist and before the
    // B-HUGE lines are written, so those are not there to copy. pg connects once the copy is done.
    Fixture()
    {
        db::Database database = server.openDatabase();
        insertLines(database, QStringLiteral("B-READ"), OpenRows);
        insertLines(database, QStringLiteral("B-LARGE"), LargeRows);
        postgres.copyLines(database);
        pg.reset(postgres.connect());
        // PostgreSQL's benchmarks do not read these.
        insertLines(database, QStringLiteral("B-HUGE"), HugeRows);
        // The plain client connects after every insert, so its reads see all three bills.
        client = server.connect();
        {
            db::Database encrypted = tlsServer.openDatabase();
            insertLines(encrypted, QStringLiteral("B-READ"), OpenRows);
        }
        tlsClient = tlsServer.connect();
        // A first open over TLS, outside every benchmark, as the large read below is for the plain
        // client.
        tlsClient->open(Provider, LinesSql);
        // No row matches 1<>1, so the packet carries the table's fields and no rows.
        // ApplyThroughServer builds its delta from those fields.
        emptyLines = client->open(Provider, QStringLiteral("select * from D_XFDetail where 1<>1"));
        // The first read of the file fills the page cache; it belongs to no benchmark.
        client->open(Provider, LargeSql);
    }

    // Deletes the lines of the bill that ApplyThroughServer and InsertDirectly write under. Both
    // call it with timing paused.
    void removeAppliedLines()
    {
        db::Database database = server.openDatabase();
        database.exec(u"delete from D_XFDetail where BNo = 'APPLY'");
    }

    // Static so that the member initializer of tlsServer can call it before the constructor body
    // runs.
    static test::TestServerOptions withTls()
    {
        test::TestServerOptions options;
        options.tls = true;
        return options;
    }

    // Members are built in declaration order before the constructor body: both servers, then
    // postgres, then the still-empty pg and client.
    test::TestServer server;
    test::TestServer tlsServer{withTls()};   // the same lines, over TLS
    std::unique_ptr<remote::Connection> tlsClient;
    BenchPostgres postgres;
    PgConnection pg;
    std::unique_ptr<remote::Connection> client;
    remote::DataPacket emptyLines;
};

// Set in main before any benchmark runs; every benchmark dereferences it.
Fixture* fixture = nullptr;

// Each iteration is one full open round trip. A wrong row count marks the benchmark as errored, so
// a bad figure is not reported as a timing.
void openThroughServer(benchmark::State& state, remote::Connection& client, const QString& sql, int rows)
{
    for (auto _ : state) {
        const remote::DataPacket packet = client.open(Provider, sql);
        if (packet.rowCount() != rows)
            state.SkipWithError("wrong row count");
    }
}

// The numerator of most ratios in main, and the denominator of the TLS and per-row ones.
void OpenThroughServer(benchmark::State& state) { openThroughServer(state, *fixture->client, LinesSql, OpenRows); }
// What a branch pays for the link that leaves the building.
void OpenThroughServerTls(benchmark::State& state)
{
    // The same query and count as OpenThroughServer, read from tlsServer's own copy of the lines.
    openThroughServer(state, *fixture->tlsClient, LinesSql, OpenRows);
}
void OpenLargeThroughServer(benchmark::State& state)
{
    openThroughServer(state, *fixture->client, LargeSql, LargeRows);
}
// A million rows per iteration, hence the 10-second minimum in its registration.
void OpenHugeThroughServer(benchmark::State& state)
{
    openThroughServer(state, *fixture->client, HugeSql, HugeRows);
}

// What a window does: the dataset over the packet, ready to show.
void OpenIntoDataset(benchmark::State& state)
{
    // One dataset is reused across iterations and each open replaces its rows, so the loop times
    // the read and the dataset build, not construction.
    ClientDataset lines;
    lines.setConnection(fixture->client.get());
    for (auto _ : state) {
        lines.open(LinesSql);
        if (lines.recordCount() != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// The C API reading every value in its stored type: the floor any server can approach.
void openWithSqliteApi(benchmark::State& state, const QString& jetSql, int expected)
{
    // The Jet text is translated once before the loop, so the timed part is prepare, step and
    // finalize.
    db::Database database = fixture->server.openDatabase();
    const QByteArray sql = database.translateJet(jetSql).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        // A length of -1 lets SQLite read the statement up to its terminating NUL.
        sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
        const int rows = readAllRows(statement);
        sqlite3_finalize(statement);
        if (rows != expected)
            state.SkipWithError("wrong row count");
    }
}

void OpenWithSqliteApi(benchmark::State& state) { openWithSqliteApi(state, LinesSql, OpenRows); }
void OpenLargeWithSqliteApi(benchmark::State& state) { openWithSqliteApi(state, LargeSql, LargeRows); }

// libpq on loopback, every value only looked at.
void OpenWithLibpqRaw(benchmark::State& state)
{
    for (auto _ : state) {
        // PQexec returns once the whole result is in memory, so the loop times transfer and
        // parsing together.
        PGresult* result = PQexec(fixture->pg.get(), PgLinesSql);
        const int rows = PQntuples(result);
        const int fields = PQnfields(result);
        qint64 bytes = 0;
        for (int row = 0; row < rows; ++row) {
            for (int field = 0; field < fields; ++field) {
                // DoNotOptimize and the summed lengths keep the compiler from dropping the read of
                // each value.
                benchmark::DoNotOptimize(PQgetvalue(result, row, field));
                bytes += PQgetlength(result, row, field);
            }
        }
        benchmark::DoNotOptimize(bytes);
        PQclear(result);
        if (rows != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// libpq on loopback, the values built as a KV client holds them.
void OpenWithLibpqValues(benchmark::State& state)
{
    for (auto _ : state) {
        PGresult* result = PQexec(fixture->pg.get(), PgLinesSql);
        // The packet is built from the result before PQclear frees it. The difference from
        // OpenWithLibpqRaw is the cost of building the values.
        const remote::DataPacket packet = packetOf(result);
        PQclear(result);
        if (packet.rowCount() != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// The server's part without the socket: the session reading the rows into a packet.
void OpenInSession(benchmark::State& state)
{
    // The session runs in this process on the server's database and log folder, so no socket lies
    // between the request and the packet.
    server::SessionOptions options;
    options.databasePath = fixture->server.databasePath();
    options.logFolder = fixture->server.logFolder();
    server::Session session(options);
    // The hello is handled once, outside the loop, so the iterations time the opens alone.
    session.handle(remote::HelloRequest{});
    for (auto _ : state) {
        const remote::Reply reply = session.handle(remote::OpenRequest{Provider, LinesSql, {}});
        // A failed open comes back as another alternative of the reply variant instead of
        // OpenReply.
        if (!std::holds_alternative<remote::OpenReply>(reply))
            state.SkipWithError("the open failed");
    }
}

void EncodeLines(benchmark::State& state)
{
    // The reply is built once from a real open of the 10 000 lines; the loop times encoding alone.
    const remote::Reply reply = remote::OpenReply{fixture->client->open(Provider, LinesSql)};
    for (auto _ : state)
        benchmark::DoNotOptimize(remote::encodeReply(reply));
}

void DecodeLines(benchmark::State& state)
{
    const QByteArray message = remote::encodeReply(remote::OpenReply{fixture->client->open(Provider, LinesSql)});
    // Records the encoded size next to the timing in the report.
    state.counters["bytes"] = double(message.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(remote::decodeReply(message));
}

void ApplyThroughServer(benchmark::State& state)
{
    // Built once: ApplyRows inserted lines of bill ApplyBill over the fields of emptyLines.
    // Applying the same delta on every iteration works because the lines are deleted before the
    // next one.
    const remote::Delta delta = insertDelta(fixture->emptyLines.fields, ApplyBill, ApplyRows);
    for (auto _ : state) {
        if (fixture->client->apply(ApplyProvider, delta).errorCount != 0)
            state.SkipWithError("the apply failed");
        // The delete is kept out of the timing.
        state.PauseTiming();
        fixture->removeAppliedLines();
        state.ResumeTiming();
    }
}

void InsertDirectly(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        // The denominator of the apply ratio: the same count of lines written straight into the
        // server's database.
        insertLines(database, ApplyBill, ApplyRows);
        state.PauseTiming();
        fixture->removeAppliedLines();
        state.ResumeTiming();
    }
}

// UseRealTime reports wall-clock time, which the ratios compare. Larger reads get longer minimum
// times.
BENCHMARK(OpenThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenThroughServerTls)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenIntoDataset)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenWithLibpqRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenWithLibpqValues)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenLargeThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(OpenLargeWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(OpenHugeThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);
BENCHMARK(OpenInSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(EncodeLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(DecodeLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ApplyThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(InsertDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // As the programs do, so that the figures are theirs.
    kv::tuneProcess();
    // Constructed before the fixture and every benchmark, all of which use Qt types.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows. Anything left over is reported and ends the run with
    // status 1 before the fixture is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Lives on main's stack until every benchmark has run and the ratios are printed.
    Fixture shared;
    fixture = &shared;
    // Each entry gives a title, the benchmark measured, the benchmark it is divided by and a label
    // for that one. The last number matches the row multiple named in the label.
    RatioReporter reporter({
        {"Open of 10 000 lines", "OpenThroughServer", "OpenWithSqliteApi", "SQLite C API", 1},
        {"Open of 10 000 lines", "OpenThroughServer", "OpenWithLibpqValues", "libpq building the values", 1},
        {"Open of 10 000 lines over TLS", "OpenThroughServerTls", "OpenThroughServer", "plain TCP", 1},
        {"Open into a dataset", "OpenIntoDataset", "OpenWithSqliteApi", "SQLite C API", 1},
        {"libpq, values / raw", "OpenWithLibpqValues", "OpenWithLibpqRaw", "libpq looking at the values", 1},
        {"Open of 100 000 lines", "OpenLargeThroughServer", "OpenLargeWithSqliteApi", "SQLite C API", 1},
        {"Cost per row, 100 000 / 10 000", "OpenLargeThroughServer", "OpenThroughServer", "10x the 10 000-line open", 10},
        {"Cost per row, 1 000 000 / 10 000", "OpenHugeThroughServer", "OpenThroughServer", "100x the 10 000-line open", 100},
        {"Apply of 1 000 inserted lines", "ApplyThroughServer", "InsertDirectly", "one transaction", 1},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after the runs, once the reporter holds both figures of each pair.
    reporter.printRatios("Ratios (wall-clock time)");
    benchmark::Shutdown();
    return 0;
}
