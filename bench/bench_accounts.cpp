// A repair of an account set on PostgreSQL against the least any copy of its rows costs: one
// COPY ... TO STDOUT / COPY ... FROM STDIN pair of the same 100 000 goods through libpq in this
// process, between two databases made from the same template.
#include "BenchRatios.h"

#include "core/AccountSetInstallation.h"
#include "core/AccountSetRepair.h"
#include "pgcluster/PostgresCluster.h"
#include "schema/AccountSetSchema.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <stdexcept>

using namespace kv;
using namespace kv::accounts;

namespace {

// Number of b_goods rows loaded once by the fixture and then copied by every run of both
// benchmarks.
constexpr int Goods = 100000;
// A second database created from the account-set template, which CopyPairOfGoods copies the goods
// into.
const QString PairTarget = QStringLiteral("bench_copy_target");

void require(bool ok, const QString& what)
{
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

struct Fixture {
    Fixture()
    {
        // Creates one account set. Every later step depends on it, so a failure aborts the fixture
        // with the returned message.
        const server::MaintenanceResult created =
            sets.create({QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("示范休闲会所"),
                         QStringLiteral("管理员"), QStringLiteral("bench")});
        require(created.succeeded, created.message);
        set = sets.list().constFirst();
        pg::Connection connection = sets.connect(set.database);
        pg::CopyIn rows = connection.copyIn(QStringLiteral(
            "COPY b_goods (g_id, g_barcode, g_name, g_unit, g_unitrate, typeid, cclass, g_parea, g_manufacturer, g_price) "
            "FROM STDIN"));
        QByteArray batch;
        for (int i = 1; i <= Goods; ++i) {
            // Row i in COPY text form. For example, i = 7 gives barcode "69" followed by
            // 00000000007 (padded to 11 digits), name 商品7 矿泉水, and price 7.50. The price repeats
            // every 100 rows, so i = 100 gives 0.50.
            batch += QStringLiteral("G%1\t69%2\t商品%1 矿泉水\t瓶\t1\t饮料\t常规\t广东\t示范饮料公司\t%3.50\n")
                         .arg(i)
                         .arg(i, 11, 10, QLatin1Char('0'))
                         .arg(i % 100)
                         .toUtf8();
            // Sent in chunks of about 1 MiB so the 100 000 rows are never held in one buffer.
            if (batch.size() > (1 << 20)) {
                rows.put(batch);
                batch.clear();
            }
        }
        rows.put(batch);
        rows.finish();
        connection.execute(QStringLiteral("ANALYZE b_goods"));
        sets.maintain(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                          .arg(PairTarget, QString::fromUtf16(schema::AccountSetTemplateName)));
        // The names of all account-set tables make up the repair's table list.
        tables = QStringList();
        for (const schema::Table& table : schema::accountSetTables())
            tables.append(table.name);
    }

    static AccountSets installed(const pgcluster::ScopedCluster& cluster)
    {
        AccountSets sets(cluster.values().connection(QString()));
        installAccountSets(sets);
        return sets;
    }

    PGconn* rawConnection(const QString& database) const
    {
        // Builds libpq's null-terminated keyword and value arrays. The byte arrays outlive the
        // call, and expand_dbname 0 takes the database name literally.
        const pg::ConnectionValues values = cluster.values().connection(database);
        const QByteArray host = values.host.toUtf8(), port = values.port.toUtf8(), user = values.user.toUtf8(),
                         password = values.password.toUtf8(), name = database.toUtf8();
        const char* keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* texts[] = {host.constData(), port.constData(), user.constData(), password.constData(),
                               name.constData(), nullptr};
        PGconn* connection = PQconnectdbParams(keywords, texts, 0);
        // Throws with libpq's message when the connection is not established.
        require(PQstatus(connection) == CONNECTION_OK, QString::fromUtf8(PQerrorMessage(connection)));
        return connection;
    }

    // Declared before sets, so the cluster is built first; installed relies on it. When
    // KV_BENCH_NO_SYNC is set, the first cluster option is false.
    pgcluster::ScopedCluster cluster{pgcluster::ClusterOptions{!qEnvironmentVariableIsSet("KV_BENCH_NO_SYNC")}};
    AccountSets sets = installed(cluster);
    AccountSet set;
    QStringList tables;
    // Counts the repairs so that each one gets a distinct time.
    int repairs = 0;
};

// Passed by reference to runWithRatios, which the benchmarks share it through.
Fixture* fixture = nullptr;

void execute(PGconn* connection, const char* sql, ExecStatusType expected)
{
    PGresult* result = PQexec(connection, sql);
    const bool ok = PQresultStatus(result) == expected;
    const QString reason = QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    require(ok, reason);
}

// libpq alone: the goods streamed from one database into the other, row by row as COPY hands
// them over.
void CopyPairOfGoods(benchmark::State& state)
{
    PGconn* source = fixture->rawConnection(fixture->set.database);
    PGconn* target = fixture->rawConnection(PairTarget);
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the target and writing its dirty pages happen untimed, so every run copies into
        // an empty table from a clean disk.
        execute(target, "TRUNCATE b_goods", PGRES_COMMAND_OK);
        execute(target, "CHECKPOINT", PGRES_COMMAND_OK);
        state.ResumeTiming();
        execute(source, "COPY b_goods TO STDOUT", PGRES_COPY_OUT);
        execute(target, "COPY b_goods FROM STDIN", PGRES_COPY_IN);
        char* row = nullptr;
        int length = 0;
        // In blocking mode, PQgetCopyData returns a row's length, or -1 at the end of the copy (-2
        // on error), so the loop stops at the first non-positive value. Each row is forwarded as
        // it arrives.
        while ((length = PQgetCopyData(source, &row, 0)) > 0) {
            PQputCopyData(target, row, length);
            PQfreemem(row);
        }
        // Reads the source's final COPY result, so that connection is free for the next run.
        PQclear(PQgetResult(source));
        // Ending the copy with a null message finishes it, and the target's result must then be a
        // completed command.
        PQputCopyEnd(target, nullptr);
        PGresult* done = PQgetResult(target);
        require(PQresultStatus(done) == PGRES_COMMAND_OK, QString::fromUtf8(PQresultErrorMessage(done)));
        PQclear(done);
    }
    PQfinish(source);
    PQfinish(target);
}

// The whole repair: a fresh copy from the template, every table of the repair list, the rights,
// the identity sequences, the swap and the old set dropped.
void RepairOfGoods(benchmark::State& state)
{
    const QDateTime start(QDate(2024, 5, 6), QTime(8, 0));
    PGconn* maintenance = fixture->rawConnection(QStringLiteral("postgres"));
    for (auto _ : state) {
        // Each run pays for its own writes only: what earlier runs left dirty is on disk first.
        state.PauseTiming();
        execute(maintenance, "CHECKPOINT", PGRES_COMMAND_OK);
        state.ResumeTiming();
        // Each run adds one second to the start time, so the first repair is stamped 08:00:01 and
        // the next 08:00:02.
        const RepairRequest request{fixture->set, fixture->tables, false, start.addSecs(++fixture->repairs)};
        const server::MaintenanceResult repaired = repairAccountSet(fixture->sets, request);
        // A failed repair stops this benchmark with the repair's message instead of recording a
        // time.
        if (!repaired.succeeded)
            state.SkipWithError(repaired.message.toStdString().c_str());
    }
    PQfinish(maintenance);
}

// Both benchmarks report milliseconds of wall-clock time and run for at least three seconds.
BENCHMARK(CopyPairOfGoods)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RepairOfGoods)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // One ratio: the full repair's time divided by the time of one plain COPY pair of the same
    // goods.
    return bench::runWithRatios(argc, argv, fixture,
                                {{"Repair of 100 000 goods", "RepairOfGoods", "CopyPairOfGoods", "one COPY pair"}},
                                "Ratios (wall-clock time)");
}
