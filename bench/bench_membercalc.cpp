// The batch member calculation over 100 000 members with 300 000 bill lines not yet counted,
// through KVServer on 127.0.0.1, next to the very statements it sent (recorded on their way to the
// server) run again with the SQLite C API in one process; and a second run, which finds nothing
// to do. Before each run the data is put back as it was generated.
#include "BenchRatios.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"

#include "db/Database.h"
#include "members/MemberCalculation.h"
#include "remote/SocketTransport.h"
#include "text/JetDate.h"
#include "text/Money.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

using namespace kv;

namespace {

// One member row per number from 1 to this count. The bill insert also uses it as the modulus that
// picks each bill's member.
constexpr int Members = 100000;
// With LinesPerBill this gives the 300 000 uncounted detail lines: 100 000 × 3.
constexpr int Bills = 100000;
constexpr int LinesPerBill = 3;
// A fixed clock. It is handed to every calculation and sets the generated EndDate, so each run
// sees the same dates whatever the wall time.
const QDateTime Now(QDate(2024, 3, 5), QTime(23, 0));

// Prepares the text, binds only when values are given, and executes it; any rows a statement
// returns are dropped.
void exec(db::Database& database, const QString& sql, const QVariantList& params = {})
{
    db::Statement statement = database.prepare(sql);
    if (!params.isEmpty())
        statement.bindAll(params);
    statement.execute();
}

// Our own SQL straight into the file: members of three card types with points (a tenth of the
// count cards used up, one card in a hundred ended, one in a hundred referred by the next), one
// bill for each member spread over the table, three lines a bill, two upgrade rules, a hundred
// top-up vouchers without their member, and the rules: points per goods item, stored-value cards
// earning at top-up, 10 points a referral.
void generate(db::Database& database)
{
    // All generated rows and the BenchMembers snapshot are committed together at the end of this
    // function.
    db::Transaction transaction(database);
    // The recursive CTE counts i from 1 to Members. Card type goes by i%10: 0–6 the first type,
    // 7–8 the second, 9 the third. VIPRecord is (i*37)%2500, so i=100 gives 3700%2500=1200.
    // EndDate is bound to five days before Now. ResumeVIP holds the next member's number when
    // i%100=1, so M000001 points at M000002.
    exec(database,
         QStringLiteral(
             "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
             "insert into P_VIP(P_VIP,VIPName,VIPType,VIPClass,VIPStatus,VIPRecord,VIPNoRecord,VIPUseRecord,VIPTotal,"
             "VIPMoney,VIPTimes,VIPUseTimes,Discount,isXQ,EndDate,ResumeVIP,VIPUpgrad,EFD) "
             "select printf('M%06d',i),'会员'||i,case when i%10<7 then '积分卡' when i%10<9 then '储值卡' else '计次卡' end,"
             "'普通会员','正常使用',(i*37)%2500,(i*37)%2500,0,0,case when i%10 in (7,8) then i%500 else 0 end,"
             "case when i%10=9 then 10 else 0 end,case when i%10=9 then i%11 else 0 end,1,case when i%100=0 then -1 else 0 end,"
             "?,case when i%100=1 then printf('M%06d',i+1) else '' end,'自动升级','总店' from n"),
         {Members, toJetDays(Now.addDays(-5))});
    // Bills B000001 to B100000, each marked finished with -1. VIPAut_ID is (i*7919)%Members+1,
    // always in 1..Members; i=1 gives 7920.
    exec(database, QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                                  "insert into D_XFMaster(BNo,R_ID,VIPAut_ID,isFinish,GType,Total,GTotal,EFD) "
                                  "select printf('B%06d',i),'A01',(i*7919)%?+1,-1,0,100,100,'总店' from n"),
         {Bills, Members});
    // j runs from 0 to Bills*LinesPerBill-1 = 299 999, that is 300 000 lines. j/3+1 gives three
    // lines per bill: j=0,1,2 go to B000001 and j=3 to B000002. isCal=0 leaves every line to be
    // counted.
    exec(database, QStringLiteral("with recursive n(j) as (select 0 union all select j+1 from n where j<?) "
                                  "insert into D_XFDetail(BNo,R_ID,G_Name,FLMoney,Amount,Total,isCal,EFD) "
                                  "select printf('B%06d',j/?+1),'A01','茶',1+j%5,1+j%3,10,0,'总店' from n"),
         {Bills * LinesPerBill - 1, LinesPerBill});
    // Two upgrade rules, at record totals of 1000 and 2000.
    exec(database, QStringLiteral("insert into P_VIPUpgrade(RecordTotal,VIPType,VIPClass,Discount) values"
                                  "(1000,'积分卡','金卡会员',0.9),(2000,'折扣卡','钻石会员',0.8)"));
    // PYID BENCH001..BENCH100 for member numbers i*997; i=100 gives M099700, still within Members.
    // PAut_ID=0 leaves them unassigned, and restore finds them again by the BENCH prefix.
    exec(database, QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<100) "
                                  "insert into P_VIPMoney(PYID,PAut_ID,P_VIP,SJMoney) "
                                  "select printf('BENCH%03d',i),0,printf('M%06d',i*997),100 from n"));
    // No where clause, so every P_VIPRule row gets these values.
    exec(database, QStringLiteral("update P_VIPRule set RecordType=1,CHRecordType=1,ResumeVIPType=0,ResumeVIPRecord=10"));
    // What the calculation changes, to put it back before each run.
    exec(database, QStringLiteral("create table BenchMembers as select Aut_ID,VIPRecord,VIPNoRecord,VIPStatus,VIPType,"
                                  "VIPClass,Discount from P_VIP"));
    transaction.commit();
}

// Undoes everything the calculation writes: member points, status, type, class and discount, the
// isCal flags, the referral rows and the voucher assignments. Each run then starts from the
// generated state.
void restore(db::Database& database)
{
    db::Transaction transaction(database);
    // Copies the snapshot back row by row, joined on Aut_ID.
    exec(database, QStringLiteral("update P_VIP set VIPRecord=B.VIPRecord,VIPNoRecord=B.VIPNoRecord,VIPStatus=B.VIPStatus,"
                                  "VIPType=B.VIPType,VIPClass=B.VIPClass,Discount=B.Discount from BenchMembers B "
                                  "where B.Aut_ID=P_VIP.Aut_ID"));
    // The condition limits the write to lines the previous run actually marked.
    exec(database, QStringLiteral("update D_XFDetail set isCal=0 where isCal<>0"));
    exec(database, QStringLiteral("delete from P_VIPResumeVIP"));
    exec(database, QStringLiteral("update P_VIPMoney set PAut_ID=0 where PYID like 'BENCH%'"));
    transaction.commit();
    // Runs after the commit and folds the write-ahead log written by the restore back into the
    // database file. Timed runs then do not inherit a grown log.
    exec(database, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Passes every request on to the server and keeps a copy while asked to.
class RecordingTransport : public remote::Transport {
public:
    // The log and the flag are references to the fixture's members. A benchmark can start, stop
    // and read the recording without reaching into the connection.
    RecordingTransport(std::unique_ptr<remote::Transport> inner, std::vector<remote::Request>& log, bool& recording)
        : m_inner(std::move(inner))
        , m_log(log)
        , m_recording(recording)
    {
    }
    // The copy is taken before forwarding, so the log keeps the order in which the client sent its
    // requests.
    remote::Reply call(const remote::Request& request) override
    {
        if (m_recording)
            m_log.push_back(request);
        return m_inner->call(request);
    }
    // The remaining calls only forward to the wrapped transport.
    bool isOpen() const override { return m_inner->isOpen(); }
    void close() override { m_inner->close(); }
    void setCallTimeout(int seconds) override { m_inner->setCallTimeout(seconds); }

private:
    std::unique_ptr<remote::Transport> m_inner;
    std::vector<remote::Request>& m_log;
    bool& m_recording;
};

// Uses the same numbers that generate writes into P_VIPRule: 1, 1, 0 and 10.
members::CalculationRules rules()
{
    members::CalculationRules rules;
    rules.recordType = 1;
    rules.storedValueRule = 1;
    rules.referralType = 0;
    rules.referralPoints = Money::fromWhole(10);
    return rules;
}

// One instance serves all three benchmarks: the first records the statements and the second
// replays them.
struct Fixture {
    Fixture()
    {
        // Generation time goes to stderr only; it is outside every benchmark.
        QElapsedTimer made;
        made.start();
        {
            // The inner scope closes this database before the client connects.
            db::Database database = server.openDatabase();
            generate(database);
        }
        std::fprintf(stderr, "data generated in %.1f s\n", made.elapsed() / 1000.0);
        auto socket = std::make_unique<remote::SocketTransport>();
        // Connects to the test server's port on the loopback address.
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port(), 10000);
        // Every request the client sends passes through RecordingTransport, whether recording is
        // on or off.
        client.connectTo(std::make_unique<RecordingTransport>(std::move(socket), requests, recording));
    }

    void calculate()
    {
        // A fresh calculation each time, with the fixed clock.
        members::MemberCalculation calculation(client, rules(), [] { return Now; });
        calculation.run();
    }

    test::TestServer server;
    remote::Connection client;
    std::vector<remote::Request> requests;
    // Off by default, so requests are logged only between the flag changes in
    // CalculationThroughServer.
    bool recording = false;
};

// Passed to bench::runWithRatios in main; every benchmark dereferences it.
Fixture* fixture = nullptr;

// Restoring, clearing the log and switching recording on happen with the timer paused, so only the
// calculation is timed. Because the log is cleared each iteration, the statements counter reports
// one run's requests. CalculationWithSqliteApi replays them afterwards.
void CalculationThroughServer(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        restore(database);
        fixture->requests.clear();
        fixture->recording = true;
        state.ResumeTiming();
        fixture->calculate();
        state.PauseTiming();
        fixture->recording = false;
        state.ResumeTiming();
    }
    state.counters["statements"] = double(fixture->requests.size());
}

// The calculation again right after one: every step finds nothing to do.
void SecondRunThroughServer(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        restore(database);
        fixture->calculate();
        state.ResumeTiming();
        fixture->calculate();
    }
}

// Converts a request value to the SQLite type the server would store. Money is tested before the
// generic cases, so it is bound as a double: Money::fromWhole(10) becomes 10.0. Booleans become -1
// or 0, the same flag values the generated rows use.
void bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.canConvert<Money>() && value.userType() == qMetaTypeId<Money>()) {
        sqlite3_bind_double(statement, index, double(value.value<Money>().units()) / Money::UnitsPerWhole);
    } else if (value.typeId() == QMetaType::QDateTime) {
        // Date-times become the same day numbers generate binds for EndDate.
        sqlite3_bind_double(statement, index, toJetDays(value.toDateTime()));
    } else if (value.typeId() == QMetaType::Bool) {
        sqlite3_bind_int(statement, index, value.toBool() ? -1 : 0);
    } else if (value.typeId() == QMetaType::QString) {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because the local buffer dies at the end of
        // this branch.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Double) {
        sqlite3_bind_double(statement, index, value.toDouble());
    } else {
        // All remaining kinds, integers included, are bound as 64-bit integers.
        sqlite3_bind_int64(statement, index, value.toLongLong());
    }
}

// The statements the server run sent, in order, translated and prepared once each, with their
// values bound.
void CalculationWithSqliteApi(benchmark::State& state)
{
    // Without a recorded run there is nothing to replay.
    if (fixture->requests.empty()) {
        state.SkipWithError("the run through the server records the statements first");
        return;
    }
    db::Database database = fixture->server.openDatabase();
    // Each distinct text is translated once, before timing starts. Only open and execute requests
    // carry SQL.
    std::map<QString, QByteArray> translated;
    for (const remote::Request& request : fixture->requests) {
        QString sql;
        if (const auto* open = std::get_if<remote::OpenRequest>(&request))
            sql = open->sql;
        else if (const auto* execute = std::get_if<remote::ExecuteRequest>(&request))
            sql = execute->sql;
        if (!sql.isEmpty() && !translated.count(sql))
            translated[sql] = database.translateJet(sql).toUtf8();
    }
    // The same database file the server uses, reached through its raw handle.
    sqlite3* handle = database.handle();
    // Each text prepared once and reset after each use, as the server keeps its statements.
    std::map<QString, sqlite3_stmt*> prepared;
    // Statements are prepared on first use inside the timed loop, so preparation counts once per
    // distinct text.
    for (auto _ : state) {
        state.PauseTiming();
        restore(database);
        state.ResumeTiming();
        for (const remote::Request& request : fixture->requests) {
            if (const auto* transaction = std::get_if<remote::TransactionRequest>(&request)) {
                // Transaction requests map to plain SQL. Begin takes the write lock at once with
                // IMMEDIATE.
                const char* sql = transaction->op == remote::TransactionOp::Begin    ? "BEGIN IMMEDIATE"
                                  : transaction->op == remote::TransactionOp::Commit ? "COMMIT"
                                                                                     : "ROLLBACK";
                sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
                continue;
            }
            const auto* open = std::get_if<remote::OpenRequest>(&request);
            const auto* execute = std::get_if<remote::ExecuteRequest>(&request);
            // Request kinds without SQL are skipped.
            if (!open && !execute)
                continue;
            const QString& sql = open ? open->sql : execute->sql;
            const QVariantList& params = open ? open->params : execute->params;
            // A reference into the map, so a successful prepare stores the pointer for later uses
            // of the same text.
            sqlite3_stmt*& statement = prepared[sql];
            if (!statement && sqlite3_prepare_v2(handle, translated[sql].constData(), -1, &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(handle));
                return;
            }
            // SQLite parameter indexes start at 1.
            for (int p = 0; p < params.size(); ++p)
                bind(statement, p + 1, params[p]);
            // Each statement runs to completion. Reset then makes it reusable, and clear_bindings
            // drops old values so a later use binding fewer of them starts from NULLs.
            bench::readAllRows(statement);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
    // Finalized once, after all iterations.
    for (auto& [sql, statement] : prepared)
        sqlite3_finalize(statement);
}

// Iterations(1) makes each repetition exactly one calculation. Registration order puts the
// recording run first, which the replay needs.
BENCHMARK(CalculationThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(CalculationWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(SecondRunThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    // The process is tuned before the application object is created.
    kv::tuneProcess();
    QCoreApplication application(argc, argv);
    // Each ratio compares the first benchmark against the second: the server against the same
    // statements through SQLite, and the second run against the first.
    return bench::runWithRatios(argc, argv, fixture,
                                std::vector<bench::Ratio>{
                                    {"Batch member calculation", "CalculationThroughServer", "CalculationWithSqliteApi",
                                     "SQLite C API"},
                                    {"Second run, nothing to do", "SecondRunThroughServer", "CalculationThroughServer",
                                     "first run"},
                                },
                                "Ratios");
}
