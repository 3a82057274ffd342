// What the head office costs its branches: the bill lines of a delivery read through DSPQuery over
// the socket, against the same SELECT through libpq in one process building the same values.
#include "BenchPostgres.h"
#include "BenchRatios.h"
#include "HeadOfficeBench.h"
#include "PgValues.h"

#include "common/server/TestServer.h"

#include "headoffice/HeadOfficeDatabase.h"
#include "headoffice/HeadOfficeSession.h"
#include "pg/Connection.h"
#include "pg/Identifiers.h"

#include "text/ProcessTuning.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int OpenRows = 10000;
const QString DatabaseName = QStringLiteral("kv_bench_headoffice");
const QString LinesSql = QStringLiteral("select * from L_SaleOutDetail where O_ID = 'B-READ'");
const char* const PgLinesSql = "select * from l_saleoutdetail where o_id = 'B-READ'";

// A delivery's lines as the head office keeps them: goods, sizes, prices and dates filled.
const char* const FillLines = R"(
    insert into l_saleoutdetail (bid, o_id, g_id, g_pinyin, g_name, g_fullname, g_barcode, typeid, g_unit,
        g_unitrate, ccolor, bamount, s1, s2, s3, os1, price, o_price, o_amount, oo_amount, total, ftotal,
        d_num, userMem1, remark, cal1, createdate, ispresent)
    select n, 'B-READ', 'G' || lpad(n::text, 6, '0'), 'kqs', '矿泉水' || n, '矿泉水 550ml 第' || n || '款',
        '690' || lpad(n::text, 10, '0'), '饮料', '瓶', 'HH-' || (n % 97), '白', n % 12, n % 5, n % 7, n % 3,
        n % 5, 3.5 + (n % 100) / 100.0, 3.5, n % 50 + 1, n % 50, (n % 50 + 1) * 3.5, (n % 50) * 3.5, 1,
        '备注' || (n % 10), '', 0, timestamp '2024-05-06 10:00:00' + n * interval '1 minute', n % 2
    from generate_series(1, 10000) n)";

struct Fixture {
    Fixture()
    {
        database = freshHeadOfficeDatabase(postgres, DatabaseName);
        addBenchBranch(*database, QStringLiteral("一分店"));
        values = headOfficeRole(postgres, DatabaseName);
        database->executeScript(QString::fromUtf8(FillLines));
        database->execute(QStringLiteral("ANALYZE"));
        served = serveHeadOffice(values);
        // The first read warms the server's caches; it belongs to no benchmark.
        served.client->open(headoffice::GeneralProvider, LinesSql);
    }

    BenchPostgres postgres;
    std::unique_ptr<pg::Connection> database;
    pg::ConnectionValues values;   // the head office's own role
    ServedHeadOffice served;
};

Fixture* fixture = nullptr;

void OpenThroughHeadOffice(benchmark::State& state)
{
    for (auto _ : state) {
        const remote::DataPacket packet = fixture->served.client->open(headoffice::GeneralProvider, LinesSql);
        if (packet.rowCount() != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// The head office's part without the socket: its session reading the rows into a packet.
void OpenInHeadOfficeSession(benchmark::State& state)
{
    server::SessionOptions session;
    session.logFolder = fixture->served.server->logFolder();
    headoffice::HeadOfficeSession office(session, {fixture->values, {}});
    office.handle(remote::HelloRequest{});
    office.handle(benchLogin());
    for (auto _ : state) {
        const remote::Reply reply = office.handle(remote::OpenRequest{headoffice::GeneralProvider, LinesSql, {}});
        if (!std::holds_alternative<remote::OpenReply>(reply))
            state.SkipWithError("the open failed");
    }
}

// libpq in this process, the values built as a KV client holds them.
void OpenWithLibpqValues(benchmark::State& state)
{
    for (auto _ : state) {
        PGresult* result = PQexec(fixture->database->handle(), PgLinesSql);
        const remote::DataPacket packet = packetOf(result);
        PQclear(result);
        if (packet.rowCount() != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

BENCHMARK(OpenThroughHeadOffice)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenInHeadOfficeSession)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenWithLibpqValues)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Fixture shared;
    fixture = &shared;
    RatioReporter reporter({
        {"Open of 10 000 lines", "OpenThroughHeadOffice", "OpenWithLibpqValues", "libpq building the values", 1},
        {"The session without the socket", "OpenInHeadOfficeSession", "OpenWithLibpqValues", "libpq building the values", 1},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("Ratios (wall-clock time)");
    fixture = nullptr;
    benchmark::Shutdown();
    return 0;
}
