// What translating client SQL costs: a 10 000-row select of bill lines in the Jet dialect,
// translated and prepared on every call as the server does, against the same select written for
// SQLite, over the same file.
#include "BenchRatios.h"
#include "SqliteReading.h"

#include "db/Database.h"
#include "db/JetTranslator.h"
#include "schema/CompanyDatabase.h"
#include "text/Money.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;

namespace {

// The WHERE keeps each of these first 10 000 lines: they are dated 2024-05-01 and none is marked
// isCH.
constexpr int SelectedRows = 10000;
// Lines the WHERE leaves out: half given away (isCH), half from the day before.
constexpr int OtherRows = 2000;

// Must pick the same rows as NativeSql. checkRows fails either benchmark if it reads anything
// other than 10 000 rows.
const QString JetSql = QStringLiteral(
    "select BNo,R_ID,G_ID,G_Name,S_Price,Amount,Total,BeginDate,UseTime,TotalTime,EName,isCH from D_XFDetail "
    "where BeginDate>=#2024-05-01# and isCH=false");
const QString NativeSql = QStringLiteral(
    "SELECT BNo, R_ID, G_ID, G_Name, S_Price, Amount, Total, BeginDate, UseTime, TotalTime, EName, isCH "
    "FROM D_XFDetail WHERE BeginDate >= 45413.0 AND isCH = 0");
// The same lines in order of the goods' names: by pinyin through the collation the translator
// gives text, against SQLite's own NOCASE, which orders by code points.
const QString JetOrderSql = QStringLiteral(
    "select BNo,G_ID,G_Name,Total from D_XFDetail where BeginDate>=#2024-05-01# and isCH=false order by G_Name");
// Only the row count is checked, so the pinyin order and the NOCASE order may differ without
// failing the run.
const QString NativeOrderSql = QStringLiteral(
    "SELECT BNo, G_ID, G_Name, Total FROM D_XFDetail WHERE BeginDate >= 45413.0 AND isCH = 0 "
    "ORDER BY G_Name COLLATE NOCASE");
// One bill's lines, the most common size of a client statement, where translation weighs most.
const QString JetLookupSql = QStringLiteral(
    "Select * from D_XFDetail where BNo='XF012405010100' and R_ID='A00' and isCH=false");
const QString NativeLookupSql =
    QStringLiteral("SELECT * FROM D_XFDetail WHERE BNo = 'XF012405010100' AND R_ID = 'A00' AND isCH = 0");
// The expected count for both lookups, passed to checkRows in place of its default.
constexpr int LookupRows = 1;

// Writes all 12 000 lines in one transaction through one statement that is bound again for each
// row.
void insertLines(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(
        u"INSERT INTO D_XFDetail (BNo, R_ID, G_ID, G_Name, S_Price, Amount, Total, BeginDate, UseTime, TotalTime, "
        u"EName, isCH, EFD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int line = 0; line < SelectedRows + OtherRows; ++line) {
        // Of the extra lines, even ones are moved to the day before and odd ones are marked isCH.
        // Each is therefore left out by exactly one condition of the WHERE.
        const bool other = line >= SelectedRows;
        const QDate day = other && line % 2 == 0 ? QDate(2024, 4, 30) : QDate(2024, 5, 1);
        const Money price = Money::fromUnits(125000 + line % 7 * 2500);
        insert.bindAll({QStringLiteral("XF01240501%1").arg(line / 8, 4, 10, QLatin1Char('0')),
                        QStringLiteral("A%1").arg(line % 40, 2, 10, QLatin1Char('0')),
                        QStringLiteral("G%1").arg(line % 300, 4, 10, QLatin1Char('0')),
                        QStringLiteral("青岛啤酒 %1").arg(line % 300), QVariant::fromValue(price),
                        QVariant::fromValue(Money::fromWhole(line % 5 + 1)),
                        QVariant::fromValue(Money::fromUnits(price.units() * (line % 5 + 1))),
                        QDateTime(day, QTime(19, 30).addSecs(line % 3600)), qint64(line % 90), qint64(line % 120),
                        QStringLiteral("技师%1").arg(line % 25), other && line % 2 == 1, QStringLiteral("总店")});
        insert.execute();
    }
    transaction.commit();
}

// A company database in a temporary folder with the bill lines, for every benchmark.
struct Fixture {
    Fixture()
    {
        schema::CompanyDatabaseOptions options;
        options.adminPassword = QStringLiteral("bench");
        // The schema is created at the path before the file is opened. The database member is
        // declared after folder, so it is destroyed before the folder is removed.
        schema::createCompanyDatabase(path(), options);
        database = std::make_unique<db::Database>(db::Database::open(path()));
        insertLines(*database);
    }

    QString path() const { return folder.filePath(QStringLiteral("VIZuvo.db")); }

    QTemporaryDir folder;
    std::unique_ptr<db::Database> database;
};

Fixture* fixture = nullptr;

// A wrong count marks the benchmark as failed. Timing still goes on.
void checkRows(benchmark::State& state, int rows, int expected = SelectedRows)
{
    if (rows != expected)
        state.SkipWithError("wrong row count");
}

// The server's path: translate for the schema, prepare, step.
void JetSelect(benchmark::State& state)
{
    for (auto _ : state) {
        // The statement is translated and prepared inside the timed loop, so every round pays for
        // both.
        db::Statement statement = fixture->database->prepareJet(JetSql);
        // Steps the statement to its end and returns how many rows it gave.
        checkRows(state, bench::readAllRows(statement.handle()));
    }
}

void NativeSelect(benchmark::State& state)
{
    for (auto _ : state) {
        // Same as JetSelect, but with no translation; this is the baseline of the first ratio.
        db::Statement statement = fixture->database->prepare(NativeSql);
        checkRows(state, bench::readAllRows(statement.handle()));
    }
}

void JetOrderByName(benchmark::State& state)
{
    for (auto _ : state) {
        db::Statement statement = fixture->database->prepareJet(JetOrderSql);
        checkRows(state, bench::readAllRows(statement.handle()));
    }
}

void NativeOrderByName(benchmark::State& state)
{
    for (auto _ : state) {
        db::Statement statement = fixture->database->prepare(NativeOrderSql);
        checkRows(state, bench::readAllRows(statement.handle()));
    }
}

void JetLookup(benchmark::State& state)
{
    for (auto _ : state) {
        db::Statement statement = fixture->database->prepareJet(JetLookupSql);
        // Here a single row is read, so translation and preparation make up most of the measured
        // time.
        checkRows(state, bench::readAllRows(statement.handle()), LookupRows);
    }
}

void NativeLookup(benchmark::State& state)
{
    for (auto _ : state) {
        db::Statement statement = fixture->database->prepare(NativeLookupSql);
        checkRows(state, bench::readAllRows(statement.handle()), LookupRows);
    }
}

// The translation alone, with the schema already read, to tell its share.
void TranslateOnly(benchmark::State& state)
{
    // The result is kept alive so that the translation cannot be optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture->database->translateJet(JetSql));
}

// Preparing alone, for the same reason.
void PrepareNativeOnly(benchmark::State& state)
{
    // Each round makes and destroys a prepared statement without stepping it.
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture->database->prepare(NativeSql));
}

// The large selects report in milliseconds and the small ones in microseconds. Each ratio pair
// shares one unit.
BENCHMARK(JetSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(NativeSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(JetOrderByName)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(NativeOrderByName)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(JetLookup)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(NativeLookup)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(TranslateOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(PrepareNativeOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // The Qt application object exists before the fixture is built or any benchmark runs.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the library's own flags. Anything left over ends the run with
    // status 1 before the database is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The fixture lives on main's stack. The global pointer is set before any benchmark can use
    // it.
    Fixture shared;
    fixture = &shared;
    // Each entry names a ratio, the measured benchmark, its baseline and the label of that
    // baseline.
    bench::RatioReporter reporter({{"Select of 10 000 lines", "JetSelect", "NativeSelect", "native SQLite select"},
                                   {"Ordered by name (pinyin)", "JetOrderByName", "NativeOrderByName",
                                    "SQLite ORDER BY ... COLLATE NOCASE"},
                                   {"Lines of one bill and room", "JetLookup", "NativeLookup", "native SQLite select"},
                                   {"Translation / preparation", "TranslateOnly", "PrepareNativeOnly", "prepare"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after every benchmark has run, from the times the reporter collected.
    reporter.printRatios("Ratios (wall-clock time, each pair in one unit)");
    benchmark::Shutdown();
    return 0;
}
