// What the goods catalogue costs over 50 000 goods and services: opening the list (the query
// through the server, the dataset, the grid settings, the grouping tree, the first paint) and a
// click on a node of its grouping tree, each against reading the same rows with the SQLite C API
// in one process.
#include "BenchDesk.h"
#include "OffscreenBench.h"

#include "catalogues/UBaseGoods.h"
#include "schema/TypeKinds.h"

#include <QImage>
#include <QTreeWidget>

using namespace kv;

namespace {

// Categories are picked by row % 10, so each of the ten gets exactly 5 000 of the 50 000 rows, the
// count the click and the category read expect.
constexpr int GoodsRows = 50000;
const QStringList Categories = {QStringLiteral("酒水"), QStringLiteral("茶饮"), QStringLiteral("小吃"), QStringLiteral("香烟"),
                                QStringLiteral("足疗按摩"), QStringLiteral("洗浴"), QStringLiteral("日用"), QStringLiteral("套餐"),
                                QStringLiteral("果盘"), QStringLiteral("主食")};
// Twelve words. A name joins Words[row % 12], Words[(row / 12) % 12] and the row number; row 13,
// for example, takes index 1 twice and ends in 13, so every name is distinct.
const QStringList Words = {QStringLiteral("青山"), QStringLiteral("啤酒"), QStringLiteral("矿泉水"), QStringLiteral("绿茶"),
                           QStringLiteral("可乐"), QStringLiteral("果汁"), QStringLiteral("毛巾"), QStringLiteral("足疗"),
                           QStringLiteral("按摩"), QStringLiteral("套餐"), QStringLiteral("红酒"), QStringLiteral("瓜子")};
// The node clicked: one category of ten, some 5 000 rows.
const QString ClickedCategory = QStringLiteral("小吃");

// The ten types and all 50 000 goods go in one transaction, committed at the end.
void insertCatalogue(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement type = database.prepare(u"insert into B_BaseType(BType,TID,TName) values(?,?,?)");
    for (int index = 0; index < Categories.size(); ++index) {
        // TID runs from 1 to 10 in the order of Categories.
        type.bindAll({schema::typeKindCaption(schema::TypeKind::GoodsCategory), QString::number(index + 1), Categories[index]});
        type.execute();
    }
    const QStringList kinds = {QStringLiteral("商品"), QStringLiteral("酒水饮料"), QStringLiteral("服务项目")};
    db::Statement insert = database.prepare(
        u"insert into B_Goods(G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_BarCode,G_PY,I_Price,S_Price,TCMoney,FLMoney,"
        u"isCH,UseTime,isStore,Remark) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int row = 0; row < GoodsRows; ++row) {
        const QString name = Words[row % Words.size()] + Words[(row / 12) % Words.size()] + QString::number(row);
        // Every third row (row % 3 == 2) is a service, the third of the kinds. Services get no
        // barcode, a different unit and a use time of 60.
        const bool service = row % 3 == 2;
        // The values follow the column list. G_ID is the row padded to six digits (row 42 gives
        // G000042). The barcode is 69 followed by the row padded to eleven digits. I_Price is (row
        // % 40 + 1) / 2, from 0.5 to 20, and S_Price is row % 90 + 5, from 5 to 94. Every fifth
        // row gets a remark.
        insert.bindAll({QStringLiteral("G%1").arg(row, 6, 10, QLatin1Char('0')), name, kinds[row % 3],
                        Categories[row % Categories.size()], QStringLiteral("自营"),
                        service ? QStringLiteral("次") : QStringLiteral("瓶"),
                        service ? QVariant() : QVariant(QStringLiteral("69%1").arg(row, 11, 10, QLatin1Char('0'))),
                        QStringLiteral("PY%1").arg(row % 997), double(row % 40 + 1) / 2, double(row % 90 + 5), 2.0, 1.0,
                        row % 7 == 0 ? -1 : 0, service ? 60 : 0, service ? 0 : -1,
                        row % 5 == 0 ? QVariant(QStringLiteral("备注%1").arg(row)) : QVariant()});
        insert.execute();
    }
    transaction.commit();
}

struct Fixture {
    // The data goes in within its own scope, so that handle is closed before the first window
    // opens. That window is destroyed when the constructor ends.
    Fixture()
    {
        {
            db::Database database = server.openDatabase();
            insertCatalogue(database);
        }
        // The first list writes the grid settings and fills the page cache; it belongs to no benchmark.
        TFrmBaseGoods first(desk.session, desk.dm);
        first.resize(1200, 700);
        first.show();
    }

    // server is declared first because desk is built from it.
    test::TestServer server;
    bench::DeskSession desk{server};
};

Fixture* fixture = nullptr;

// The first tree item whose text matches exactly, or null when there is none.
QTreeWidgetItem* nodeOf(TFrmBaseGoods& list, const QString& text)
{
    const QList<QTreeWidgetItem*> nodes = list.TV().findItems(text, Qt::MatchExactly);
    return nodes.isEmpty() ? nullptr : nodes.first();
}

void OpenGoodsList(benchmark::State& state)
{
    // The window is built and destroyed inside each iteration, so construction, first paint and
    // teardown are all timed.
    for (auto _ : state) {
        TFrmBaseGoods list(fixture->desk.session, fixture->desk.dm);
        list.resize(1200, 700);
        list.show();
        // Grabbing renders the window, and reading one pixel keeps the image from being optimized
        // away.
        benchmark::DoNotOptimize(list.grab().toImage().pixel(10, 10));
        if (list.TCD().recordCount() != GoodsRows)
            state.SkipWithError("wrong row count");
    }
}

// A click on one category of the tree, then on the root, each with the grid painted again.
void clickNode(benchmark::State& state, const QString& text, int expectedRows)
{
    // The window is built once, outside the loop.
    TFrmBaseGoods list(fixture->desk.session, fixture->desk.dm);
    list.resize(1200, 700);
    list.show();
    // The category nodes must be present after this for nodeOf to find them; otherwise the
    // benchmark ends with an error before its loop.
    list.chooseGrouping(1);
    QTreeWidgetItem* node = nodeOf(list, text);
    // The first category is the other node for both clicks, and it differs from both the clicked
    // category and the root.
    QTreeWidgetItem* other = nodeOf(list, Categories.first());
    if (!node || !other) {
        state.SkipWithError("no such node");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        list.chooseTreeNode(other);   // another node first, so that each click reads anew
        state.ResumeTiming();
        list.chooseTreeNode(node);
        // repaint paints the grid's viewport at once, so the painting falls inside the timing.
        list.Grid().view()->viewport()->repaint();
        if (list.TCD().recordCount() != expectedRows)
            state.SkipWithError("wrong row count");
    }
}

void ClickCategoryNode(benchmark::State& state)
{
    // 50 000 / 10 = 5 000 rows.
    clickNode(state, ClickedCategory, GoodsRows / Categories.size());
}

void ClickRootNode(benchmark::State& state)
{
    // The root node shows all 50 000 rows.
    clickNode(state, QStringLiteral("全部"), GoodsRows);
}

// The denominator for both the list open and the root click.
void ReadAllGoodsWithSqliteApi(benchmark::State& state)
{
    bench::readJetWithSqliteApi(state, fixture->server, QStringLiteral("select * from B_Goods"), GoodsRows);
}

void ReadCategoryWithSqliteApi(benchmark::State& state)
{
    // The rows whose TypeName equals the clicked category, the same 5 000 that the node shows.
    bench::readJetWithSqliteApi(state, fixture->server,
                                QStringLiteral("select * from B_Goods where TypeName='") + ClickedCategory + u'\'',
                                GoodsRows / Categories.size());
}

// Three seconds for the open, which builds a whole window in each iteration.
BENCHMARK(OpenGoodsList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ClickCategoryNode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ClickRootNode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ReadAllGoodsWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ReadCategoryWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Each ratio divides a window operation by the SQLite read of the same rows.
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                                         std::vector<bench::Ratio>{
                                             {"Goods list open, 50 000", "OpenGoodsList", "ReadAllGoodsWithSqliteApi", "SQLite C API"},
                                             {"Category node, 5 000", "ClickCategoryNode", "ReadCategoryWithSqliteApi", "SQLite C API"},
                                             {"Root node, 50 000", "ClickRootNode", "ReadAllGoodsWithSqliteApi", "SQLite C API"},
                                         },
                                         "Ratios (wall-clock time)");
}
