// What finding a member costs among 100 000: the lookup's statements by card code, by member number
// and by mobile number through KVServer on 127.0.0.1 (a dataset opened with the text bound, as the
// lookup dialog does), each next to the same SELECT through PostgreSQL on 127.0.0.1 (libpq, the
// same round trip, the values built as a KV client receives them) and through the SQLite C API in
// one process, which has no round trip at all.
#include "BenchPostgres.h"
#include "OffscreenBench.h"
#include "PgValues.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"

#include "db/Database.h"
#include "members/MemberLookup.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;

namespace {

// Members are numbered 0..Members-1 in the SQLite data.
constexpr int Members = 100000;

// Zero-padded to six digits: number(1) is "M000001".
QString number(int i)
{
    return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0'));
}
QString cardCode(int i)
{
    // The member number followed by a fixed suffix, so card codes are as unique as the numbers.
    return number(i) + QStringLiteral("240305140709");
}
QString mobile(int i)
{
    // Eight padded digits after the prefix: mobile(1) is "13900000001".
    return QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
}

void insertMembers(db::Database& database)
{
    db::Transaction transaction(database);
    // One prepared insert reused for every member, all inside a single transaction.
    db::Statement insert = database.prepare(
        u"insert into P_VIP(P_VIP,P_Code,VIPName,VIPType,VIPStatus,VIPMobile,VIPMoney,EFD) values(?,?,?,?,?,?,?,?)");
    for (int i = 0; i < Members; ++i) {
        // Every tenth member (i%10==0) gets the other status. VIPMoney is i%500.
        insert.bindAll({number(i), cardCode(i), QStringLiteral("会员%1").arg(i), QStringLiteral("储值卡"),
                        i % 10 == 0 ? QStringLiteral("停止使用") : QStringLiteral("正常使用"), mobile(i), double(i % 500),
                        QStringLiteral("总店")});
        insert.execute();
    }
    transaction.commit();
}

// The same members in PostgreSQL, with an index on each column a lookup searches.
void copyMembers(const bench::BenchPostgres& postgres)
{
    const bench::PgConnection connection(postgres.connect());
    // The same columns in lower case, with an index on each column a lookup searches.
    bench::execOrThrow(connection.get(), R"(
        create table p_vip (aut_id integer primary key, p_vip varchar(50), p_code varchar(50), vipname varchar(50),
                            viptype varchar(50), vipstatus varchar(20), vipmobile varchar(50), vipmoney numeric(19,4),
                            efd varchar(50));
        create index p_vip_code on p_vip (p_code);
        create index p_vip_number on p_vip (p_vip);
        create index p_vip_mobile on p_vip (vipmobile);)");
    PGresult* started = PQexec(connection.get(), "copy p_vip from stdin");
    // COPY has to report PGRES_COPY_IN before data can be sent.
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        throw std::runtime_error("the members' copy did not start");
    QByteArray rows;
    // All rows are built into one tab-separated buffer, one line per member. aut_id is i+1,
    // counting from 1.
    for (int i = 0; i < Members; ++i) {
        rows += QStringLiteral("%1\t%2\t%3\t会员%1\t储值卡\t%4\t%5\t%6\t总店\n")
                    .arg(i + 1)
                    .arg(number(i), cardCode(i), i % 10 == 0 ? QStringLiteral("停止使用") : QStringLiteral("正常使用"),
                         mobile(i), QString::number(i % 500))
                    .toUtf8();
    }
    // The whole buffer goes in one call, and then the copy is ended.
    if (PQputCopyData(connection.get(), rows.constData(), int(rows.size())) != 1
        || PQputCopyEnd(connection.get(), nullptr) != 1)
        throw std::runtime_error("the members' copy failed");
    // The final result of the COPY tells whether the rows were accepted.
    PGresult* copied = PQgetResult(connection.get());
    const bool ok = PQresultStatus(copied) == PGRES_COMMAND_OK;
    PQclear(copied);
    if (!ok)
        throw std::runtime_error("the members' copy failed");
    // Gives the planner statistics for the freshly loaded table.
    bench::execOrThrow(connection.get(), "analyze p_vip");
}

struct Fixture {
    // SQLite data first, then the PostgreSQL copy, then the client connection, and then two
    // untimed lookups to warm the cache.
    Fixture()
    {
        {
            db::Database database = server.openDatabase();
            insertMembers(database);
        }
        copyMembers(postgres);
        client = server.connect();
        // The first reads fill the page cache; they belong to no benchmark.
        members::runLookup(*client, search, cardCode(1), true);
        members::runLookup(*client, search, number(1), false);
    }

    test::TestServer server;
    bench::BenchPostgres postgres;
    std::unique_ptr<remote::Connection> client;
    // Holds the lookup texts: byCard for card codes, byTyped for numbers and mobiles.
    members::LookupSearch search = members::LookupSearch::members();
};

Fixture* fixture = nullptr;

// A member spread over the whole table for each round.
int memberOfRound(int round)
{
    // round=1 gives 7919, and round=13 gives 102947%100000 = 2947. The product is taken in 64 bits
    // because round*7919 would overflow int past about 271 000 rounds.
    return int((qint64(round) * 7919) % Members);
}

enum class By { Card, Number, Mobile };

QString textOf(By by, int member)
{
    switch (by) {
    case By::Card: return cardCode(member);
    case By::Number: return number(member);
    case By::Mobile: return mobile(member);
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

// round is incremented before use, so the first round looks up member 7919. A NotFound result
// marks the run as failed.
void LookupThroughServer(benchmark::State& state, By by)
{
    int round = 0;
    for (auto _ : state) {
        const members::LookupResult result
            = members::runLookup(*fixture->client, fixture->search, textOf(by, memberOfRound(++round)), by == By::Card);
        if (result.kind == members::LookupResult::Kind::NotFound)
            state.SkipWithError("member not found");
    }
}

// The card statement as a bare open of the connection: the round trip every lookup pays at least.
void CardOpenAlone(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        // The card statement with its one value, sent without the rest of the lookup.
        auto packet = fixture->client->open(QStringLiteral("DPSQL"), fixture->search.byCard, {cardCode(memberOfRound(++round))});
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(CardOpenAlone)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The same SELECT, translated once as the server does, prepared and stepped with the text bound.
void LookupWithSqliteApi(benchmark::State& state, By by)
{
    db::Database database = fixture->server.openDatabase();
    const QString& jet = by == By::Card ? fixture->search.byCard : fixture->search.byTyped;
    const QByteArray sql = database.translateJet(jet).toUtf8();
    const int parameters = int(jet.count(u'?'));
    int round = 0;
    for (auto _ : state) {
        const QByteArray text = textOf(by, memberOfRound(++round)).toUtf8();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
        for (int p = 1; p <= parameters; ++p)
            sqlite3_bind_text(statement, p, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        // A found member is exactly one row.
        if (bench::readAllRows(statement) != 1)
            state.SkipWithError("member not found");
        sqlite3_finalize(statement);
    }
}

// The same lookup through PostgreSQL: one PQexecParams on a connection kept open, as the server's
// connection is, the two columns built into a packet; a member found is one row.
void LookupWithLibpq(benchmark::State& state, By by)
{
    const bench::PgConnection connection(fixture->postgres.connect());
    const char* sql = by == By::Card ? "select aut_id, vipstatus from p_vip where p_code = $1"
                                     : "select aut_id, vipstatus from p_vip where p_vip = $1 or vipmobile = $2";
    const int parameters = by == By::Card ? 1 : 2;
    int round = 0;
    for (auto _ : state) {
        const QByteArray text = textOf(by, memberOfRound(++round)).toUtf8();
        // The two slots hold the same text. The card query reads only the first because its
        // parameter count is 1.
        const char* values[] = {text.constData(), text.constData()};
        PGresult* result = PQexecParams(connection.get(), sql, parameters, nullptr, values, nullptr, nullptr, 0);
        // The result is turned into a DataPacket, so the cost of building client-side values is
        // included.
        const remote::DataPacket packet = bench::packetOf(result);
        PQclear(result);
        if (packet.rowCount() != 1)
            state.SkipWithError("member not found");
    }
}

// MinTime(2.0) runs each lookup for at least two seconds, spreading rounds over many members.
BENCHMARK_CAPTURE(LookupWithLibpq, ByCard, By::Card)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupWithLibpq, ByNumber, By::Number)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupWithLibpq, ByMobile, By::Mobile)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupThroughServer, ByCard, By::Card)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupWithSqliteApi, ByCard, By::Card)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupThroughServer, ByNumber, By::Number)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupWithSqliteApi, ByNumber, By::Number)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupThroughServer, ByMobile, By::Mobile)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(LookupWithSqliteApi, ByMobile, By::Mobile)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Runs offscreen and reports each server lookup against libpq and against the SQLite C API.
    // The bare open is compared with the SQLite card lookup.
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                                         std::vector<bench::Ratio>{
                                             {"Member by card code", "LookupThroughServer/ByCard",
                                              "LookupWithLibpq/ByCard", "PostgreSQL through libpq"},
                                             {"Member by number", "LookupThroughServer/ByNumber",
                                              "LookupWithLibpq/ByNumber", "PostgreSQL through libpq"},
                                             {"Member by mobile", "LookupThroughServer/ByMobile",
                                              "LookupWithLibpq/ByMobile", "PostgreSQL through libpq"},
                                             {"Member by card code", "LookupThroughServer/ByCard",
                                              "LookupWithSqliteApi/ByCard", "SQLite C API"},
                                             {"Member by number", "LookupThroughServer/ByNumber",
                                              "LookupWithSqliteApi/ByNumber", "SQLite C API"},
                                             {"Member by mobile", "LookupThroughServer/ByMobile",
                                              "LookupWithSqliteApi/ByMobile", "SQLite C API"},
                                             {"Bare open by card code", "CardOpenAlone",
                                              "LookupWithSqliteApi/ByCard", "SQLite C API"},
                                         },
                                         "Ratios");
}
