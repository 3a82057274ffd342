// What a crosstab costs: takings of 100 000 bill lines by day (rows) and branch (columns) as a
// Jet TRANSFORM ... PIVOT opened through the server - its pass over the pivot's values, the
// statement written for them, the rows over the socket - against the same aggregation written as
// a plain GROUP BY of day and branch through the SQLite C API in one process. The plain GROUP BY
// in Jet through the server tells the server's share apart from the pivot's.
#include "BenchRatios.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"
#include "text/JetDate.h"
#include "text/Money.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;

namespace {

constexpr int Lines = 100000;
constexpr int Days = 28;
const QStringList Branches = {QStringLiteral("总店"), QStringLiteral("一分店"), QStringLiteral("二分店")};
const QDate FirstDay(2024, 5, 1);

// Expected shape: 28 rows, with one column for the day plus one per branch in EFD.
const QString Crosstab = QStringLiteral(
    "TRANSFORM Sum(Total) SELECT Int(BeginDate) AS 营业日 FROM D_XFDetail GROUP BY Int(BeginDate) PIVOT EFD");
// The same sums without the pivot: one row per day and branch, 84 rows.
const QString JetGroupBy = QStringLiteral(
    "select Int(BeginDate) as 营业日, EFD, Sum(Total) as Takings from D_XFDetail group by Int(BeginDate), EFD");
// Casting drops the time of day from the day number, as Int does for these positive days.
const QByteArray NativeGroupBy = QByteArrayLiteral(
    "SELECT CAST(BeginDate AS INTEGER) AS Day, EFD, sum(Total) AS Takings FROM D_XFDetail GROUP BY Day, EFD");

void insertLines(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(
        u"insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,S_Price,Amount,Total,BeginDate,EFD) values(?,?,?,?,?,?,?,?,?)");
    for (int line = 0; line < Lines; ++line) {
        const Money price = Money::fromUnits(125000 + line % 7 * 2500);
        const int amount = line % 5 + 1;
        // Times run from noon to noon plus 35 999 seconds, which is before the day ends, so
        // Int(BeginDate) gives the line's own day.
        const QDateTime begun(FirstDay.addDays(line % Days), QTime(12, 0).addSecs(line % 36000));
        // Eight lines share a bill number, and rooms and goods rotate through 40 and 300 values.
        insert.bindAll({QStringLiteral("XF%1").arg(line / 8, 8, 10, QLatin1Char('0')),
                        QStringLiteral("A%1").arg(line % 40, 2, 10, QLatin1Char('0')),
                        QStringLiteral("G%1").arg(line % 300, 4, 10, QLatin1Char('0')),
                        QStringLiteral("青岛啤酒 %1").arg(line % 300), QVariant::fromValue(price),
                        QVariant::fromValue(Money::fromWhole(amount)),
                        QVariant::fromValue(Money::fromUnits(price.units() * amount)), toJetDays(begun),
                        Branches[line % Branches.size()]});
        insert.execute();
    }
    transaction.commit();
}

struct Fixture {
    Fixture()
    {
        // The lines are in before the client connects.
        db::Database database = server.openDatabase();
        insertLines(database);
        connection = server.connect();
    }

    test::TestServer server;
    std::unique_ptr<remote::Connection> connection;
};

Fixture* fixture = nullptr;

void CrosstabThroughServer(benchmark::State& state)
{
    for (auto _ : state) {
        const remote::DataPacket packet = fixture->connection->open(QStringLiteral("DPSQL"), Crosstab);
        // A wrong row or column count fails the run.
        if (packet.rowCount() != Days || packet.fields.size() != 1 + Branches.size())
            state.SkipWithError("wrong shape");
    }
}

void GroupByThroughServer(benchmark::State& state)
{
    for (auto _ : state) {
        const remote::DataPacket packet = fixture->connection->open(QStringLiteral("DPSQL"), JetGroupBy);
        if (packet.rowCount() != Days * Branches.size())
            state.SkipWithError("wrong row count");
    }
}

void GroupByWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        // Prepared inside the timing on each iteration.
        sqlite3_prepare_v2(database.handle(), NativeGroupBy.constData(), -1, &statement, nullptr);
        const int rows = bench::readAllRows(statement);
        sqlite3_finalize(statement);
        if (rows != Days * Branches.size())
            state.SkipWithError("wrong row count");
    }
}

BENCHMARK(CrosstabThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(GroupByThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(GroupByWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    // Both server figures are divided by the same native GROUP BY.
    return bench::runCoreWithRatios(argc, argv, fixture,
                                std::vector<bench::Ratio>{
                                    {"Crosstab of 100 000 lines", "CrosstabThroughServer", "GroupByWithSqliteApi",
                                     "GROUP BY, SQLite C API"},
                                    {"GROUP BY of 100 000 lines", "GroupByThroughServer", "GroupByWithSqliteApi",
                                     "SQLite C API"},
                                },
                                "Ratios (wall-clock time)");
}
