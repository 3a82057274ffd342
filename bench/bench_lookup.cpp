// What picking goods costs on a list of 10 000: one typed letter filtering the dropped-down list
// of a lookup combo box by text or initials, and opening the goods finder, each next to reading
// the same rows with the SQLite C API in one process.
#include "OffscreenBench.h"
#include "SqliteReading.h"

#include "common/TempHome.h"
#include "common/server/TestServer.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/lookup/LookupComboBox.h"
#include "framework/lookup/PinyinInitials.h"
#include "framework/lookup/UFrmFindGoods.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;

namespace {

constexpr int GoodsRows = 10000;
const QString GoodsSql = QStringLiteral("select * from B_Goods");
// Words the names are made of, so that initials and texts repeat as in a real catalogue.
const QStringList Words = {QStringLiteral("青岛"), QStringLiteral("啤酒"), QStringLiteral("矿泉水"), QStringLiteral("绿茶"),
                           QStringLiteral("可乐"), QStringLiteral("果汁"), QStringLiteral("香烟"), QStringLiteral("毛巾"),
                           QStringLiteral("足疗"), QStringLiteral("按摩"), QStringLiteral("套餐"), QStringLiteral("红酒"),
                           QStringLiteral("瓜子"), QStringLiteral("薯片"), QStringLiteral("饼干"), QStringLiteral("学生")};

void insertGoods(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(
        u"insert into B_Goods(G_ID,G_Name,GType,TypeName,G_Unit,G_PY,G_BarCode,S_Price,isStore) values(?,?,?,?,?,?,?,?,?)");
    for (int row = 0; row < GoodsRows; ++row) {
        const QString name = Words[row % Words.size()] + Words[(row / 16) % Words.size()] + QString::number(row % 97);
        insert.bindAll({QStringLiteral("G%1").arg(row, 5, 10, QLatin1Char('0')), name, QStringLiteral("商品"),
                        QStringLiteral("酒水"), QStringLiteral("瓶"), lookup::PinyinInitials(name),
                        QStringLiteral("69%1").arg(row, 11, 10, QLatin1Char('0')), double(row % 50 + 1), row % 2 == 0});
        insert.execute();
    }
    transaction.commit();
}

struct Fixture {
    Fixture()
    {
        {
            db::Database database = server.openDatabase();
            insertGoods(database);
        }
        dm.makeCurrent();
        session.makeCurrent();
        session.InstallDefaultFiles();
        dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        dm.openGridSettings();
        // The list is read once; from then on typing works on the client's copy only, so the
        // list has no connection at all while letters are typed.
        list.loadPacket(dm.SocketCon().open(QStringLiteral("DPSQL"), GoodsSql));
        combo.setListSource(&list);
        combo.setKeyField(QStringLiteral("G_ID"));
        combo.setListField(QStringLiteral("G_Name"));
        combo.resize(240, 24);
        combo.show();
        combo.dropDown();
    }

    test::TestServer server;
    test::TempHome home;
    TDM dm;
    TCanYinPublic session{&dm};
    ClientDataset list;
    LookupComboBox combo;
};

Fixture* fixture = nullptr;

void ReadGoodsWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    const QByteArray sql = database.translateJet(GoodsSql).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
        const int rows = bench::readAllRows(statement);
        sqlite3_finalize(statement);
        if (rows < GoodsRows)
            state.SkipWithError("wrong row count");
    }
}

// One keystroke each: "s" typed after "x", then deleted again, so the list narrows and widens.
void TypeOneLetter(benchmark::State& state)
{
    LookupComboBox& combo = fixture->combo;
    bool narrow = true;
    for (auto _ : state) {
        if (!combo.locateByTypedText(narrow ? QStringLiteral("xs") : QStringLiteral("x"))) {
            state.SkipWithError("the typed letter found nothing");
            break;
        }
        narrow = !narrow;
    }
    if (fixture->list.connection())
        state.SkipWithError("the list can reach the server");
    state.counters["rows"] = double(fixture->list.recordCount());
}

void OpenGoodsFinder(benchmark::State& state)
{
    for (auto _ : state) {
        TFrmFindGoods finder(fixture->session, fixture->dm);
        finder.show();
        QApplication::processEvents();
        if (finder.rows().recordCount() < GoodsRows)
            state.SkipWithError("wrong row count");
        finder.hide();
    }
}

BENCHMARK(ReadGoodsWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(TypeOneLetter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OpenGoodsFinder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                               std::vector<bench::Ratio>{
        {"Type one letter in 10 000 goods", "TypeOneLetter", "ReadGoodsWithSqliteApi", "SQLite C API read"},
        {"Open the goods finder", "OpenGoodsFinder", "ReadGoodsWithSqliteApi", "SQLite C API read"},
    }, "Ratios");
}
