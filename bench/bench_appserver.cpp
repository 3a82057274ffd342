// What the socket server costs over SQLite in one process, for the two heaviest things clients
// do: reading many bill lines at once, and saving many lines in one apply. Each pair is reported
// as a ratio, server time over direct time.
#include "BenchRatios.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"

#include "appserver/Session.h"
#include "remote/Codec.h"

#include "text/Money.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;

namespace {

constexpr int OpenRows = 10000;
constexpr int ApplyRows = 1000;
const QString Provider = QStringLiteral("DPSQL");
const QString ApplyProvider = QStringLiteral("DPSQL1");
const QString ApplyBill = QStringLiteral("APPLY");
const QString LinesSql = QStringLiteral("select * from D_XFDetail where BNo <> 'APPLY'");

// The columns a bill line is saved with, as the front desk fills them.
const QStringList LineColumns = {"BNo",     "XFAut_ID", "R_ID",  "AG_ID",     "GType", "G_ID",
                                 "G_Name",  "G_Unit",   "S_Price", "Amount",  "Total", "EName",
                                 "BeginDate", "UseTime", "DMemo", "isCal",    "EFD"};

QVariantList lineValues(const QString& bill, int line)
{
    const QDateTime begin(QDate(2024, 5, 1), QTime(19, 30).addSecs(line % 3600));
    return {bill,
            QVariant::fromValue(qint64(line / 8 + 1)),
            QStringLiteral("V%1").arg(line % 40, 2, 10, QLatin1Char('0')),
            QVariant::fromValue(qint64(line % 300 + 1)),
            QStringLiteral("酒水"),
            QStringLiteral("G%1").arg(line % 300, 4, 10, QLatin1Char('0')),
            QStringLiteral("青岛啤酒 %1").arg(line % 300),
            QStringLiteral("瓶"),
            QVariant::fromValue(Money::fromUnits(125000 + line % 7 * 2500)),
            QVariant::fromValue(Money::fromWhole(line % 5 + 1)),
            QVariant::fromValue(Money::fromUnits((125000 + line % 7 * 2500) * (line % 5 + 1))),
            QStringLiteral("技师%1").arg(line % 25),
            begin,
            QVariant::fromValue(qint64(line % 90)),
            line % 3 == 0 ? QVariant() : QVariant(QStringLiteral("加冰")),
            line % 2 == 0,
            QStringLiteral("01")};
}

QString insertSql()
{
    QStringList marks;
    for (qsizetype i = 0; i < LineColumns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into D_XFDetail (%1) values (%2)").arg(LineColumns.join(u','), marks.join(u','));
}

void insertDirectly(db::Database& database, const QString& bill, int rows)
{
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(insertSql());
    for (int line = 0; line < rows; ++line) {
        insert.bindAll(lineValues(bill, line));
        insert.execute();
    }
    transaction.commit();
}

remote::Delta insertDelta(const QList<remote::FieldDef>& fields, int rows)
{
    remote::Delta delta;
    delta.fields = fields;
    for (int line = 0; line < rows; ++line) {
        remote::RowChange change;
        change.current = QVariantList(fields.size());
        change.assigned = QList<bool>(fields.size(), false);
        const QVariantList values = lineValues(ApplyBill, line);
        for (qsizetype column = 0; column < LineColumns.size(); ++column) {
            int index = -1;
            for (qsizetype i = 0; i < fields.size() && index < 0; ++i) {
                if (fields[i].name.compare(LineColumns[column], Qt::CaseInsensitive) == 0)
                    index = int(i);
            }
            change.current[index] = values[column];
            change.assigned[index] = true;
        }
        delta.rows.append(change);
    }
    return delta;
}

// The server, its database with the lines to read, and one client, for every benchmark.
struct Fixture {
    Fixture()
    {
        db::Database database = server.openDatabase();
        insertDirectly(database, QStringLiteral("B-READ"), OpenRows);
        client = server.connect();
        emptyLines = client->open(Provider, QStringLiteral("select * from D_XFDetail where 1<>1"));
        // The first read of the file fills the page cache; it belongs to no benchmark.
        client->open(Provider, LinesSql);
    }

    void removeAppliedLines()
    {
        db::Database database = server.openDatabase();
        database.exec(u"delete from D_XFDetail where BNo = 'APPLY'");
    }

    test::TestServer server;
    std::unique_ptr<remote::Connection> client;
    remote::DataPacket emptyLines;
};

Fixture* fixture = nullptr;

void OpenThroughServer(benchmark::State& state)
{
    for (auto _ : state) {
        const remote::DataPacket packet = fixture->client->open(Provider, LinesSql);
        if (packet.rows.size() != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// The C API reading every value in its stored type: the floor any server can approach.
void OpenWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    const QByteArray sql = database.translateJet(LinesSql).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
        const int rows = bench::readAllRows(statement);
        sqlite3_finalize(statement);
        if (rows != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// Our own statement class, copying every row into QVariants as a program in one process would.
void OpenWithStatement(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        db::Statement statement = database.prepareJet(LinesSql);
        QList<QVariantList> rows;
        const int columns = statement.columnCount();
        while (statement.step()) {
            QVariantList row;
            row.reserve(columns);
            for (int column = 0; column < columns; ++column)
                row.append(statement.value(column));
            rows.append(std::move(row));
        }
        if (rows.size() != OpenRows)
            state.SkipWithError("wrong row count");
    }
}

// The server's part without the socket: the session reading the rows into a packet.
void OpenInSession(benchmark::State& state)
{
    server::SessionOptions options;
    options.databasePath = fixture->server.databasePath();
    options.logFolder = fixture->server.logFolder();
    server::Session session(options);
    session.handle(remote::HelloRequest{});
    for (auto _ : state) {
        const remote::Reply reply = session.handle(remote::OpenRequest{Provider, LinesSql, {}});
        if (!std::holds_alternative<remote::OpenReply>(reply))
            state.SkipWithError("the open failed");
    }
}

void EncodeLines(benchmark::State& state)
{
    const remote::Reply reply = remote::OpenReply{fixture->client->open(Provider, LinesSql)};
    for (auto _ : state)
        benchmark::DoNotOptimize(remote::encodeReply(reply));
}

void DecodeLines(benchmark::State& state)
{
    const QByteArray message = remote::encodeReply(remote::OpenReply{fixture->client->open(Provider, LinesSql)});
    state.counters["bytes"] = double(message.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(remote::decodeReply(message));
}

void ApplyThroughServer(benchmark::State& state)
{
    const remote::Delta delta = insertDelta(fixture->emptyLines.fields, ApplyRows);
    for (auto _ : state) {
        if (fixture->client->apply(ApplyProvider, delta).errorCount != 0)
            state.SkipWithError("the apply failed");
        state.PauseTiming();
        fixture->removeAppliedLines();
        state.ResumeTiming();
    }
}

void InsertDirectly(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        insertDirectly(database, ApplyBill, ApplyRows);
        state.PauseTiming();
        fixture->removeAppliedLines();
        state.ResumeTiming();
    }
}

BENCHMARK(OpenThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenWithStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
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
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Fixture shared;
    fixture = &shared;
    bench::RatioReporter reporter({
        {"Open of 10 000 lines", "OpenThroughServer", "OpenWithSqliteApi", "SQLite C API"},
        {"Open of 10 000 lines", "OpenThroughServer", "OpenWithStatement", "db::Statement to QVariants"},
        {"Apply of 1 000 inserted lines", "ApplyThroughServer", "InsertDirectly", "one transaction"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("Ratios (server / direct, wall-clock time)");
    benchmark::Shutdown();
    return 0;
}
