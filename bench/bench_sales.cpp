// The checkout of a member sale of 30 lines on a stored-value card through KVServer, from the
// checkout key until the transaction committed (the member read again, the lines saved, the card
// booked), next to the same statements run with the SQLite C API in one transaction in one process.
#include "BenchDesk.h"
#include "OffscreenBench.h"
#include "SqliteReading.h"

#include "common/TempHome.h"
#include "common/server/TestServer.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "sales/MemberSale.h"
#include "text/JetDate.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;

namespace {

// One good per line: SaleLines goods are created, and each is added once to the sale.
constexpr int SaleLines = 30;
// The session's clock returns this fixed moment, so every checkout records the same time.
const QDateTime Now(QDate(2024, 3, 5), QTime(21, 0));

using bench::exec;

void layOutShop(db::Database& database)
{
    // One member V1 with a balance of 100000 and a discount of 0.9. resetCard restores that
    // balance before each timed run.
    exec(database, QStringLiteral("insert into P_VIP(P_VIP,VIPName,VIPType,VIPStatus,VIPMoney,VIPTotal,VIPRecord,"
                                  "VIPNoRecord,VIPTimes,VIPUseTimes,Discount,EFD) "
                                  "values('V1','张先生','储值卡','正常使用',100000,0,0,0,0,0,0.9,'总店')"));
    // Goods G000 to G029 have sale prices cycling through 5 to 13 by i % 9. Every fourth good (i =
    // 0, 4, 8…) gets isCH -1, the value bind below writes for true.
    for (int i = 0; i < SaleLines; ++i) {
        exec(database,
             QStringLiteral("insert into B_Goods(G_ID,G_Name,GType,TypeName,G_Unit,G_BarCode,G_PY,I_Price,S_Price,FLMoney,"
                            "isCH) values(?,?,'酒水饮料','酒水','瓶',?,?,2,?,1,?)"),
             {QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
              QStringLiteral("69000000%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("SP%1").arg(i), 5.0 + i % 9,
              i % 4 == 0 ? -1 : 0});
    }
}

// The member, then 30 goods at their sale price, as the cashier enters them.
void enterSale(sales::MemberSale& sale)
{
    sale.loadCatalogues();
    sale.LoadMember(QStringLiteral("V1"), false, -1);
    sale.CopyMemberToLine();
    for (int i = 0; i < SaleLines; ++i)
        sale.addGoods(QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')));
}

struct Fixture {
    Fixture()
    {
        {
            // The braces close this direct connection as soon as the shop is laid out.
            db::Database database = server.openDatabase();
            layOutShop(database);
        }
        session.BranchID = QStringLiteral("总店");
        session.UserName = QStringLiteral("前台收银");
        session.UserAutID = 1;
        session.ShiftAutID = 1;
        session.ShiftUserAutID = 1;
        session.setClock([] { return Now; });
    }

    test::TestServer server;
    test::TempHome home;
    // dm and session are references into desk, so desk must be declared before them for them to
    // bind to a built object.
    bench::DeskSession desk{server};
    TDM& dm = desk.dm;
    TCanYinPublic& session = desk.session;
};

Fixture* fixture = nullptr;

void resetCard(db::Database& database)
{
    // Removes the lines the previous checkout saved and restores the balance, so every iteration
    // checks out against the same starting state.
    exec(database, QStringLiteral("delete from D_YW"));
    exec(database, QStringLiteral("update P_VIP set VIPMoney=100000 where P_VIP='V1'"));
}

void SaleCheckoutThroughServer(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        // Reset, member lookup and entering the 30 goods are paused. Only `checkout()` from the
        // key to the commit is measured.
        state.PauseTiming();
        resetCard(database);
        // A new MemberSale each iteration, so nothing from the previous checkout carries over.
        sales::MemberSale sale(fixture->session, fixture->dm.SocketCon(), sales::MemberSale::Kind::Cashier);
        enterSale(sale);
        state.ResumeTiming();
        if (sale.checkout() != sales::MemberSale::CheckoutResult::Saved)
            state.SkipWithError("not saved");
    }
}

// Maps the values the sale's lines hold to SQLite bindings. Invalid or null becomes NULL. Money
// becomes a double, and date-times become doubles in Jet days. A bool becomes -1 or 0. Text is
// UTF-8, and anything else a 64-bit integer.
void bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == qMetaTypeId<Money>()) {
        sqlite3_bind_double(statement, index, value.value<Money>().toDouble());
    } else if (value.typeId() == QMetaType::QDateTime) {
        sqlite3_bind_double(statement, index, toJetDays(value.toDateTime()));
    } else if (value.typeId() == QMetaType::QString) {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text; `text` is a local array that is freed when
        // this branch ends.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Bool) {
        sqlite3_bind_int(statement, index, value.toBool() ? -1 : 0);
    } else if (value.typeId() == QMetaType::Double) {
        sqlite3_bind_double(statement, index, value.toDouble());
    } else {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    }
}

// Prepares, binds the parameters from index 1, steps through every row and finalizes: one whole
// statement per call.
void runOnce(sqlite3* handle, const char* sql, const QVariantList& params = {})
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    for (int i = 0; i < params.size(); ++i)
        bind(statement, i + 1, params[i]);
    bench::readAllRows(statement);
    sqlite3_finalize(statement);
}

// The statements of the same checkout: the member read before and inside the transaction, the
// 30 lines with the values the cashier's lines hold, the guarded booking of the card.
void SaleCheckoutWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    // The sale is entered once, outside timing, only to read the values its lines hold and its
    // sums.
    sales::MemberSale sale(fixture->session, fixture->dm.SocketCon(), sales::MemberSale::Kind::Cashier);
    enterSale(sale);
    // The columns the lines hold a value in, and the booked mark the checkout adds.
    QStringList columns;
    for (const remote::FieldDef& field : sale.TCDSale.fields()) {
        // Null fields are left out, so the insert names only columns with a value. Aut_ID is left
        // to the database. isCal is kept out here so it is appended last, exactly once.
        if (!sale.TCDSale.field(field.name).isNull() && field.name != QLatin1String("Aut_ID")
            && field.name != QLatin1String("isCal"))
            columns << field.name;
    }
    columns << QStringLiteral("isCal");
    std::vector<QVariantList> rows;
    for (int row = 0; row < sale.TCDSale.recordCount(); ++row) {
        QVariantList values;
        // `mid(0, size - 1)` skips the trailing isCal, whose value is the `true` appended next;
        // bind writes it as -1.
        for (const QString& column : columns.mid(0, columns.size() - 1))
            values << sale.TCDSale.row(row).field(column).value();
        values << true;
        rows.push_back(values);
    }
    // One `?` per column, e.g. three columns give `insert into D_YW(A,B,isCal) values(?,?,?)`.
    const QByteArray insert = QStringLiteral("insert into D_YW(%1) values(%2)")
                                  .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u','))
                                  .toUtf8();
    const QByteArray readMember = "select * from P_VIP where Aut_ID=?";
    // Parameters in order: amount off the balance, uses added, total added, two point counts, the
    // member id, then two guard pairs. A pair whose first value is 0 disables its check on balance
    // or on use count.
    const QByteArray book = "update P_VIP set VIPMoney=VIPMoney-?,VIPUseTimes=VIPUseTimes+?,VIPTotal=VIPTotal+?,"
                            "VIPRecord=VIPRecord+?,VIPNoRecord=VIPNoRecord+? where Aut_ID=? and (?=0 or VIPMoney>=?) "
                            "and (?=0 or VIPUseTimes+?<=VIPTimes)";
    const qint64 member = sale.memberAutId();
    const double total = sale.sums().total.toDouble();
    const double points = sale.sums().points.toDouble();
    sqlite3* handle = database.handle();
    for (auto _ : state) {
        state.PauseTiming();
        resetCard(database);
        state.ResumeTiming();
        runOnce(handle, readMember.constData(), {member});
        // BEGIN IMMEDIATE takes the write lock at once, so the member read inside and the writes
        // that follow see no other writer in between.
        runOnce(handle, "BEGIN IMMEDIATE");
        runOnce(handle, readMember.constData(), {member});
        sqlite3_stmt* statement = nullptr;
        // Prepared once per iteration and reset between rows, so the 30 lines share one parse.
        sqlite3_prepare_v2(handle, insert.constData(), -1, &statement, nullptr);
        for (const QVariantList& values : rows) {
            for (int i = 0; i < values.size(); ++i)
                bind(statement, i + 1, values[i]);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        // The first guard pair (total, total) requires the balance to cover the sale. The second
        // (0, 0.0) disables the use-count check.
        runOnce(handle, book.constData(), {total, 0.0, total, points, points, member, total, total, 0, 0.0});
        runOnce(handle, "COMMIT");
    }
}

BENCHMARK(SaleCheckoutWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SaleCheckoutThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // The ratio divides the server checkout by the same statements through the SQLite C API.
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                                         std::vector<bench::Ratio>{
                                             {"Sale checkout of 30 lines", "SaleCheckoutThroughServer",
                                              "SaleCheckoutWithSqliteApi", "SQLite C API"},
                                         },
                                         "Ratios");
}
