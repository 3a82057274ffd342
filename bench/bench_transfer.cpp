// What a branch's day of sales costs to upload: 10 000 sales lines sent by the sales upload into
// the head office's L_BillFlow (the branch's read, the socket, the head office's transaction with
// its batch row), against one COPY of the same rows through libpq in this process, and against
// 10 000 bound INSERTs in one transaction.
#include "BenchRatios.h"
#include "BranchBench.h"

#include "transfer/core/SalesUploads.h"

#include "db/Database.h"
#include "pg/Connection.h"
#include "pg/Identifiers.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int SalesLines = 10000;
constexpr int LinesPerBill = 10;
const QString DatabaseName = QStringLiteral("kv_bench_transfer");
const QString Branch = QStringLiteral("一分店");

// The columns of L_BillFlow the sales upload writes.
QString uploadedColumns(pg::Connection& database)
{
    const pg::Result row = database.query(QStringLiteral("SELECT * FROM l_billflow LIMIT 1"));
    QStringList columns;
    for (int column = 0; column < row.columnCount(); ++column) {
        if (row.columnName(column) != u"aut_id" && !row.isNull(0, column))
            columns.append(row.columnName(column));
    }
    return columns.join(u',');
}

struct Fixture {
    Fixture()
    {
        database = freshHeadOfficeDatabase(postgres, DatabaseName);
        addBenchBranch(*database, Branch);
        branch = std::make_unique<BenchBranch>(headOfficeRole(postgres, DatabaseName), Branch);
        fillBranch();

        // The first upload warms both sides and leaves the rows the baselines write again.
        upload();
        columns = uploadedColumns(*database);
        database->copyOut(QStringLiteral("COPY l_billflow (%1) TO STDOUT").arg(columns),
                          [this](QByteArrayView row) { copyRows += row; });
        const pg::Result stored = database->query(QStringLiteral("SELECT %1 FROM l_billflow").arg(columns));
        for (int row = 0; row < stored.rowCount(); ++row) {
            QVariantList values;
            for (int column = 0; column < stored.columnCount(); ++column)
                values.append(stored.isNull(row, column) ? QVariant() : QVariant(stored.text(row, column)));
            insertRows.append(values);
        }
    }

    // A day of sales: bills of ten lines, each line with its goods, sizes, prices and memos.
    void fillBranch()
    {
        db::Database& sales = branch->databases().branch();
        db::Transaction transaction(sales);
        db::Statement bill = sales.prepare(u"INSERT INTO D_SaleOut (O_ID, O_Date, BillType, is_ShenHe, is_Check2, StoreID, "
                                            u"E_ID, Operator, D_Num, Total, GathTotal, Remark, C_ID) VALUES (?, ?, 1, -1, 0, "
                                            u"'主仓', 'E01', '收银员', 1, ?, ?, '零售', 'C001')");
        db::Statement line = sales.prepare(u"INSERT INTO D_SaleOutDetail (O_ID, G_ID, G_PinYin, G_Name, G_FullName, G_BarCode, "
                                            u"TypeID, G_Unit, G_UnitRate, CColor, S1, S2, S3, Price, O_Price, O_Amount, D_Num, "
                                            u"C_ID, Total, UserMem1, isUp) VALUES (?, ?, 'kqs', ?, ?, ?, '饮料', '瓶', ?, '白', ?, "
                                            u"?, ?, ?, ?, ?, 1, 'C001', ?, '备注', 0)");
        const QDateTime day(QDate(2024, 5, 6), QTime(9, 0));
        for (int number = 0; number < SalesLines / LinesPerBill; ++number) {
            const QString id = QStringLiteral("XS20240506%1").arg(number, 5, 10, QLatin1Char('0'));
            bill.bindAll({id, day.addSecs(number * 30), 35.0, 35.0});
            bill.execute();
            for (int n = 0; n < LinesPerBill; ++n) {
                const int goods = number * LinesPerBill + n;
                line.bindAll({id, QStringLiteral("G%1").arg(goods % 500, 6, 10, QLatin1Char('0')),
                              QStringLiteral("矿泉水%1").arg(goods % 500), QStringLiteral("矿泉水 550ml 第%1款").arg(goods % 500),
                              QStringLiteral("69%1").arg(1000000000 + goods % 500), QStringLiteral("HH-%1").arg(goods % 97),
                              goods % 5, goods % 7, goods % 3, 3.5, 3.5, double(goods % 4 + 1), 3.5 * (goods % 4 + 1)});
                line.execute();
            }
        }
        transaction.commit();
    }

    void upload() { server::transfer::uploadSalesHistory(*branch); }

    // Everything as it was before the upload, outside the measured time.
    void reset()
    {
        database->execute(QStringLiteral("TRUNCATE l_billflow, l_transferbatch"));
        branch->databases().branch().exec(u"UPDATE D_SaleOutDetail SET isUp = 0");
    }

    BenchPostgres postgres;
    std::unique_ptr<pg::Connection> database;
    std::unique_ptr<BenchBranch> branch;
    QString columns;
    QByteArray copyRows;
    QList<QVariantList> insertRows;
};

Fixture* fixture = nullptr;

void UploadSalesHistory(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        fixture->reset();
        state.ResumeTiming();
        fixture->upload();
    }
    if (fixture->database->query(QStringLiteral("SELECT count(*) AS n FROM l_billflow")).integer(0, u"n") != SalesLines)
        state.SkipWithError("wrong row count");
}

// The same rows in COPY's text form, written by one COPY in one transaction.
void CopyDirect(benchmark::State& state)
{
    pg::Connection& database = *fixture->database;
    for (auto _ : state) {
        state.PauseTiming();
        fixture->reset();
        state.ResumeTiming();
        pg::Transaction transaction(database);
        pg::CopyIn rows = database.copyIn(QStringLiteral("COPY l_billflow (%1) FROM STDIN").arg(fixture->columns));
        rows.put(fixture->copyRows);
        rows.finish();
        transaction.commit();
    }
}

// The same rows by one INSERT each, every value bound, in one transaction.
void BoundInserts(benchmark::State& state)
{
    pg::Connection& database = *fixture->database;
    const int count = int(fixture->columns.count(u',')) + 1;
    QStringList marks;
    for (int i = 1; i <= count; ++i)
        marks.append(QStringLiteral("$%1").arg(i));
    const QString insert = QStringLiteral("INSERT INTO l_billflow (%1) VALUES (%2)").arg(fixture->columns, marks.join(u','));
    for (auto _ : state) {
        state.PauseTiming();
        fixture->reset();
        state.ResumeTiming();
        pg::Transaction transaction(database);
        for (const QVariantList& row : fixture->insertRows)
            database.execute(insert, row);
        transaction.commit();
    }
}

BENCHMARK(UploadSalesHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(CopyDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BoundInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return runCoreWithRatios(argc, argv, fixture,
                             {{"Upload of 10 000 sales lines", "UploadSalesHistory", "CopyDirect", "one COPY through libpq", 1},
                              {"10 000 bound INSERTs", "BoundInserts", "CopyDirect", "one COPY through libpq", 1}},
                             "Ratios (wall-clock time)");
}
