// What a branch pays to take a delivery from its head office: 100 delivery bills of 100 lines
// (10 000 lines of L_SaleOutDetail) downloaded by the delivery step (the head office's read, its
// claim held open, the branch writing heads and lines in one transaction, the head office's
// commit), against one COPY of the same lines out of PostgreSQL through libpq in this process.
#include "BenchRatios.h"
#include "BranchBench.h"

#include "transfer/core/BillDownloads.h"

#include "db/Database.h"
#include "pg/Connection.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int Bills = 100;
constexpr int LinesPerBill = 100;
const QString DatabaseName = QStringLiteral("kv_bench_delivery");
const QString Branch = QStringLiteral("一分店");
const QString LinesQuery = QStringLiteral(
    "select D.* from l_saleout M inner join l_saleoutdetail D on M.o_id = D.o_id where M.billtype = 1 and "
    "M.is_shenhe = 1 and M.l_id = '一分店' order by D.aut_id");

struct Fixture {
    Fixture()
    {
        database = freshHeadOfficeDatabase(postgres, DatabaseName);
        addBenchBranch(*database, Branch);
        fillHeadOffice();
        branch = std::make_unique<BenchBranch>(headOfficeRole(postgres, DatabaseName), Branch);
        // The first download warms both sides.
        download();
    }

    // Delivery bills for this branch, approved and not yet taken; each line with its goods texts,
    // sizes, prices and memos.
    void fillHeadOffice()
    {
        database->execute(QStringLiteral(
            "INSERT INTO l_saleout (o_id, l_id, o_date, billtype, d_num, total, remark, is_shenhe, is_check2, isdown, "
            "way, invoice, operator) SELECT 'PS2024' || lpad(n::text, 5, '0'), $1, timestamp '2024-05-06 09:00' + "
            "n * interval '1 minute', 1, 1, 350, '门店配送', 1, 0, 0, '现结', '收据', '仓管' FROM generate_series(1, %1) n")
                              .arg(Bills),
                          {Branch});
        database->execute(QStringLiteral(
            "INSERT INTO l_saleoutdetail (o_id, g_id, g_name, g_fullname, g_barcode, g_unit, price, o_price, o_amount, "
            "d_num, total, s1, s2, s3, usermem1, remark, createdate, ispresent) SELECT 'PS2024' || lpad((1 + n / %1)::text, 5, '0'), "
            "'G' || lpad((n % 500)::text, 6, '0'), '矿泉水' || (n % 500), '矿泉水 550ml 第' || (n % 500) || '款', "
            "'69' || (1000000000 + n % 500), '瓶', 3.5, 3.5, n % 4 + 1, 1, 3.5 * (n % 4 + 1), n % 5, n % 7, n % 3, "
            "'HH-' || (n % 97), '配送备注', timestamp '2024-05-06 08:00', 0 FROM generate_series(0, %2) n")
                              .arg(LinesPerBill)
                              .arg(Bills * LinesPerBill - 1));
    }

    void download() { server::transfer::downloadDeliveryBills(*branch); }

    // The delivery not yet taken, outside the measured time.
    void reset()
    {
        database->execute(QStringLiteral("UPDATE l_saleout SET isdown = 0"));
        db::Database& taken = branch->databases().branch();
        db::Transaction transaction(taken);
        taken.exec(u"DELETE FROM L_SaleOutDetail");
        taken.exec(u"DELETE FROM L_SaleOut");
        transaction.commit();
    }

    int downloadedLines()
    {
        db::Statement count = branch->databases().branch().prepare(u"SELECT count(*) FROM L_SaleOutDetail");
        return count.step() ? count.value(0).toInt() : 0;
    }

    BenchPostgres postgres;
    std::unique_ptr<pg::Connection> database;
    std::unique_ptr<BenchBranch> branch;
};

Fixture* fixture = nullptr;

void DownloadDelivery(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        fixture->reset();
        state.ResumeTiming();
        fixture->download();
    }
    if (fixture->downloadedLines() != Bills * LinesPerBill)
        state.SkipWithError("wrong line count");
}

// The same lines in COPY's text form, out of one COPY.
void CopyOut(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state)
        fixture->database->copyOut(QStringLiteral("COPY (%1) TO STDOUT").arg(LinesQuery),
                                   [&](QByteArrayView row) { bytes += row.size(); });
    benchmark::DoNotOptimize(bytes);
}

BENCHMARK(DownloadDelivery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(CopyOut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return runCoreWithRatios(argc, argv, fixture,
                             {{"Download of 10 000 delivery lines", "DownloadDelivery", "CopyOut", "one COPY through libpq", 1}},
                             "Ratios (wall-clock time)");
}
