// What the Excel exchange costs: exporting a goods list of 100 000 rows to an .xlsx workbook
// against writing the same rows into a database file with the SQLite C API, and importing 10 000
// rows of a workbook through a template into the server's goods table (reading the sheet,
// converting, one transaction) against inserting the same rows with the C API. Each pair is
// reported as a ratio.
#include "OffscreenBench.h"

#include "common/server/TestServer.h"

#include "dataset/ClientDataset.h"
#include "framework/excel/ExcelImport.h"
#include "framework/grids/DataGrid.h"
#include "report/sheet/SheetReader.h"
#include "report/xlsx/XlsxExport.h"
#include "text/Money.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;

namespace {

// Both the grid export and the C API write cover this many rows; the fixture fills B_Goods with
// this many rows whose codes start with "E".
constexpr int ExportRows = 100000;
// Rows in the import sheet; ReadSheetOnly expects the sheet read back to have one row more than
// this.
constexpr int ImportRows = 10000;
// The nine columns are in the same order as the C API insert's bind positions 1 to 9 and the
// import's template columns, so one GoodsRow maps onto each of them by position.
const QString ListSql =
    QStringLiteral("select G_ID, G_Name, GType, G_BarCode, G_Unit, I_Price, S_Price, XNum, isCH from B_Goods");

struct GoodsRow {
    QString code;
    QString name;
    QString kind;
    QString barcode;
    QString unit;
    Money cost;
    Money price;
    qint64 amount;
    bool stopped;
};

// Builds a row purely from its number and prefix, so export and import data repeat exactly. For
// example, row 42 with "E" gives code "E0000042", kind kinds[2], barcode "69" followed by
// 10000000042, cost of 63000 units, price of 105000 units, amount 42, and stopped set because 42 %
// 7 == 0.
GoodsRow goodsRow(int row, const char* prefix)
{
    // Static, so the list is built once however many rows are made.
    static const QStringList kinds = {QStringLiteral("酒水饮料"), QStringLiteral("小吃"), QStringLiteral("香烟"),
                                      QStringLiteral("水果")};
    return {QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(row, 7, 10, QLatin1Char('0')),
            QStringLiteral("商品%1号").arg(row),
            kinds[row % kinds.size()],
            QStringLiteral("69%1").arg(qint64(10000000000LL) + row),
            QStringLiteral("瓶"),
            Money::fromUnits(qint64(row % 997) * 1500),
            Money::fromUnits(qint64(row % 991) * 2500),
            row % 50,
            row % 7 == 0};
}

// The C API's insert of goods rows, each value bound in its stored type, in one transaction.
void insertWithSqliteApi(sqlite3* db, const char* table, int rows, const char* prefix)
{
    // All the rows go into one transaction, so a run of 100 000 inserts commits only once.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const QByteArray sql = QByteArray("insert into ") + table
        + "(G_ID,G_Name,GType,G_BarCode,G_Unit,I_Price,S_Price,XNum,isCH) values(?,?,?,?,?,?,?,?,?)";
    sqlite3_stmt* insert = nullptr;
    // The statement is prepared once and reused for every row through sqlite3_reset.
    sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
    for (int row = 0; row < rows; ++row) {
        const GoodsRow goods = goodsRow(row, prefix);
        const QByteArray texts[] = {goods.code.toUtf8(), goods.name.toUtf8(), goods.kind.toUtf8(), goods.barcode.toUtf8(),
                                    goods.unit.toUtf8()};
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because texts is destroyed at the end of
        // each loop pass.
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(insert, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, goods.cost.toDouble());
        sqlite3_bind_double(insert, 7, goods.price.toDouble());
        sqlite3_bind_int64(insert, 8, goods.amount);
        // The stopped flag is stored as -1 when true and 0 when false.
        sqlite3_bind_int(insert, 9, goods.stopped ? -1 : 0);
        sqlite3_step(insert);
        // After the reset the statement can be stepped again; all nine values are bound fresh on
        // the next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

struct Fixture {
    Fixture()
    {
        db::Database database = server.openDatabase();
        database.exec(u"delete from B_Goods");
        // The export data is loaded straight through the C API, so filling the table costs the
        // benchmarks nothing.
        insertWithSqliteApi(database.handle(), "B_Goods", ExportRows, "E");
        connection = server.connect();
        list.setConnection(connection.get());
        // The list and its grid are opened once; ExportGrid exports this same grid on every
        // iteration.
        list.open(ListSql);
        grid.setDataset(&list);

        // The sheet to import: the same columns as the list, rows of their own.
        importSheet = folder.filePath(QStringLiteral("import.xlsx"));
        ClientDataset rows;
        rows.setConnection(connection.get());
        // The condition is never true, so the dataset has ListSql's fields but no rows; the
        // appended rows then use field positions 0 to 8 in ListSql order.
        rows.open(ListSql + QStringLiteral(" where 1<>1"));
        for (int row = 0; row < ImportRows; ++row) {
            const GoodsRow goods = goodsRow(row, "I");
            rows.append();
            rows.field(0).setAsString(goods.code);
            rows.field(1).setAsString(goods.name);
            rows.field(2).setAsString(goods.kind);
            rows.field(3).setAsString(goods.barcode);
            rows.field(4).setAsString(goods.unit);
            rows.field(5).setAsMoney(goods.cost);
            rows.field(6).setAsMoney(goods.price);
            rows.field(7).setAsInteger(goods.amount);
            rows.field(8).setAsBoolean(goods.stopped);
            rows.post();
        }
        DataGrid sheetGrid;
        sheetGrid.setDataset(&rows);
        // ImportSheet and ReadSheetOnly read this workbook on every iteration.
        report::exportToXlsx(sheetGrid.content(), importSheet);
        const QStringList fields = {"G_ID", "G_Name", "GType", "G_BarCode", "G_Unit", "I_Price", "S_Price", "XNum", "isCH"};
        // Each template column gets the field name twice and the position i + 1, so the column
        // order follows ListSql.
        for (int i = 0; i < fields.size(); ++i)
            columns << TemplateColumn{fields[i], fields[i], i + 1, {}};
    }

    test::TestServer server;
    std::unique_ptr<remote::Connection> connection;
    ClientDataset list;
    DataGrid grid;
    QTemporaryDir folder;
    QString importSheet;
    QList<TemplateColumn> columns;
};

Fixture* fixture = nullptr;

void ExportGrid(benchmark::State& state)
{
    const QString file = fixture->folder.filePath(QStringLiteral("export.xlsx"));
    for (auto _ : state) {
        report::exportToXlsx(fixture->grid.content(), file);
        if (fixture->list.recordCount() != ExportRows)
            state.SkipWithError("wrong row count");
    }
}

void WriteRowsWithSqliteApi(benchmark::State& state)
{
    // The path is turned into UTF-8 because sqlite3_open takes a byte string.
    const QByteArray file = QDir(fixture->folder.path()).filePath(QStringLiteral("written.db")).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        // The old file is removed outside the timed part, so each iteration creates the table and
        // writes the rows into a new file.
        QFile::remove(QString::fromUtf8(file));
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(file.constData(), &db);
        sqlite3_exec(db,
                     "create table Goods(G_ID text, G_Name text, GType text, G_BarCode text, G_Unit text, "
                     "I_Price real, S_Price real, XNum integer, isCH integer)",
                     nullptr, nullptr, nullptr);
        insertWithSqliteApi(db, "Goods", ExportRows, "E");
        sqlite3_close(db);
    }
}

void removeImported()
{
    // Deletes only the rows whose codes start with "I", which leaves the fixture's "E" export rows
    // in place and lets the next iteration insert the same codes again.
    fixture->server.openDatabase().exec(u"delete from B_Goods where G_ID like 'I%'");
}

void ImportSheet(benchmark::State& state)
{
    for (auto _ : state) {
        const report::Sheet sheet = report::readFirstSheet(fixture->importSheet);
        // Each iteration reads the sheet again and imports it with the template's column mapping.
        const ImportResult result =
            ExcelImporter(*fixture->connection, QStringLiteral("B_Goods"), {}).run(sheet, fixture->columns);
        // The result check and the cleanup are left out of the time; only reading and importing
        // are measured.
        state.PauseTiming();
        if (result.rows != ImportRows)
            state.SkipWithError("the import failed");
        removeImported();
        state.ResumeTiming();
    }
}

void ReadSheetOnly(benchmark::State& state)
{
    for (auto _ : state) {
        const report::Sheet sheet = report::readFirstSheet(fixture->importSheet);
        // ImportRows + 1, which is one row more than the rows generated.
        if (sheet.rowCount() != ImportRows + 1)
            state.SkipWithError("wrong row count");
    }
}

void InsertRowsWithSqliteApi(benchmark::State& state)
{
    // This opens the same database file the server uses, so the inserts land in the table
    // ImportSheet fills.
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        // The "I" prefix produces the same codes and values as the sheet's rows, so both sides
        // write identical data.
        insertWithSqliteApi(database.handle(), "B_Goods", ImportRows, "I");
        state.PauseTiming();
        removeImported();
        state.ResumeTiming();
    }
}

BENCHMARK(ExportGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(WriteRowsWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ImportSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ReadSheetOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(InsertRowsWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Two pairs share the insert baseline, so the sheet-reading ratio can be set against the full
    // import ratio to see how much of the import goes to reading the sheet.
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                               std::vector<bench::Ratio>{
        {"Export of 100 000 rows", "ExportGrid", "WriteRowsWithSqliteApi", "SQLite C API writing them"},
        {"Import of 10 000 rows", "ImportSheet", "InsertRowsWithSqliteApi", "SQLite C API inserting them"},
        {"Sheet reading alone", "ReadSheetOnly", "InsertRowsWithSqliteApi", "SQLite C API inserting them"},
    }, "Ratios (wall-clock time)");
}
