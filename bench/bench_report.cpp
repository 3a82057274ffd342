// What printing through a template costs: the shipped receipt over 200 bill lines and the shipped
// A4 bill list over 2 000 bills, laid out and written to PDF; and the layout alone at growing
// sizes, whose time per line must stay flat (linear in the lines).
#include "dataset/ClientDataset.h"
#include "report/template/PagePainter.h"
#include "report/template/TemplateFile.h"
#include "report/template/TemplateLayout.h"
#include "text/ProcessTuning.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kv;
using namespace kv::report;
using remote::FieldType;

namespace {

// Loads one of the default templates from the source tree by its folder number.
PrintTemplate seed(const char* number)
{
    return loadTemplate(QStringLiteral(KV_SOURCE_DIR "/client/framework/defaults/rep/%1/template.kvt").arg(QLatin1String(number)));
}

// Only the name and type are set; every other FieldDef member keeps its default.
remote::FieldDef field(const char* name, FieldType type)
{
    remote::FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    return def;
}

Money money(qint64 cents)
{
    // money(12800) passes 1 280 000 units to Money::fromUnits.
    return Money::fromUnits(cents * 100);
}

std::unique_ptr<ClientDataset> dataset(QList<remote::FieldDef> fields, QList<QVariantList> rows)
{
    auto result = std::make_unique<ClientDataset>();
    // The fields and rows become one packet, loaded as if received from the server.
    result->loadPacket(remote::DataPacket(std::move(fields), rows));
    return result;
}

// One settled bill and its lines, as the checkout window holds them.
struct Receipt {
    // One master row and lineCount detail rows. Amount cycles through 1, 2, 3 and Total is price
    // times amount, so i=1 gives amount 2 and money(25600). data holds raw pointers to the two
    // datasets, so it is valid only while this Receipt lives.
    explicit Receipt(int lineCount)
    {
        master = dataset({field("BNo", FieldType::Text), field("R_ID", FieldType::Text), field("XFMnum", FieldType::Integer),
                          field("OpenDate", FieldType::DateTime), field("GathDate", FieldType::DateTime),
                          field("GathUser", FieldType::Text), field("XFTotal", FieldType::Money),
                          field("YHTotal", FieldType::Money), field("Total", FieldType::Money),
                          field("GTotal", FieldType::Money), field("GWay", FieldType::Text)},
                         {{QStringLiteral("XF202403050001"), QStringLiteral("A01"), qint64(2),
                           QDateTime(QDate(2024, 3, 5), QTime(19, 30)), QDateTime(QDate(2024, 3, 5), QTime(21, 5)),
                           QStringLiteral("前台小张"), QVariant::fromValue(money(648000)), QVariant::fromValue(Money()),
                           QVariant::fromValue(money(648000)), QVariant::fromValue(money(648000)), QStringLiteral("现金")}});
        QList<QVariantList> rows;
        for (int i = 0; i < lineCount; ++i)
            rows << QVariantList{QStringLiteral("足疗60分钟 第%1项").arg(i + 1), QVariant::fromValue(Money::fromWhole(1 + i % 3)),
                                 QVariant::fromValue(money(12800)), QVariant::fromValue(money(12800 * (1 + i % 3)))};
        lines = dataset({field("G_Name", FieldType::Text), field("Amount", FieldType::Money),
                         field("YPrice", FieldType::Money), field("Total", FieldType::Money)},
                        rows);
        data.datasets = {{QStringLiteral("RMDSTCDMaster"), master.get()}, {QStringLiteral("RMDSTCDDetail"), lines.get()}};
        data.variables = {{QStringLiteral("CompanyName"), QStringLiteral("示范休闲会所")},
                          {QStringLiteral("CompanyTel"), QStringLiteral("020-12345678")},
                          {QStringLiteral("CompanyAddr"), QStringLiteral("示范路1号")},
                          {QStringLiteral("wellcome"), QStringLiteral("欢迎光临")}};
    }
    std::unique_ptr<ClientDataset> master;
    std::unique_ptr<ClientDataset> lines;
    ReportData data;
};

// The business bill list over many bills.
struct BillList {
    explicit BillList(int billCount)
    {
        QList<QVariantList> rows;
        const QDateTime opened(QDate(2024, 3, 5), QTime(19, 30));
        // Bill numbers pad i to five digits. GathDate is 5400 s, ninety minutes, after OpenDate.
        for (int i = 0; i < billCount; ++i)
            rows << QVariantList{QStringLiteral("XF2024030500%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("A01"),
                                 qint64(2), opened, opened.addSecs(5400), QVariant::fromValue(money(64800)),
                                 QVariant::fromValue(Money()), QVariant::fromValue(money(64800)),
                                 QVariant::fromValue(money(64800)), QStringLiteral("现金收款"), QStringLiteral("前台小张")};
        bills = dataset({field("BNo", FieldType::Text), field("R_ID", FieldType::Text), field("XFMnum", FieldType::Integer),
                         field("OpenDate", FieldType::DateTime), field("GathDate", FieldType::DateTime),
                         field("XFTotal", FieldType::Money), field("YHTotal", FieldType::Money),
                         field("Total", FieldType::Money), field("GTotal", FieldType::Money),
                         field("GTName", FieldType::Text), field("GathUser", FieldType::Text)},
                        rows);
        data.datasets = {{QStringLiteral("RMDSTCD"), bills.get()}};
        data.variables = {{QStringLiteral("CompanyName"), QStringLiteral("示范休闲会所")}};
    }
    std::unique_ptr<ClientDataset> bills;
    ReportData data;
};

// Only layoutReport is timed. SetComplexityN lets the oN fit relate time to the number of lines.
void ReceiptLayout(benchmark::State& state)
{
    const PrintTemplate printTemplate = seed("8830092");
    const Receipt receipt(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutReport(printTemplate, receipt.data));
    state.SetComplexityN(state.range(0));
}

// Each iteration lays out and writes the PDF again, overwriting the same file in a temporary
// folder removed at the end.
void ReceiptToPdf(benchmark::State& state)
{
    const PrintTemplate printTemplate = seed("8830092");
    const Receipt receipt(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("receipt.pdf"));
    for (auto _ : state) {
        if (!writePdf(layoutReport(printTemplate, receipt.data), path))
            state.SkipWithError("the PDF was not written");
    }
}

// Like ReceiptLayout, but for bill rows over three sizes.
void BillListLayout(benchmark::State& state)
{
    const PrintTemplate printTemplate = seed("8830093");
    const BillList list(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutReport(printTemplate, list.data));
    state.SetComplexityN(state.range(0));
}

void BillListToPdf(benchmark::State& state)
{
    const PrintTemplate printTemplate = seed("8830093");
    const BillList list(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.pdf"));
    for (auto _ : state) {
        if (!writePdf(layoutReport(printTemplate, list.data), path))
            state.SkipWithError("the PDF was not written");
    }
}

// Complexity(oN) fits the layout times against N. A time per line that stays flat across the
// arguments confirms linear growth.
BENCHMARK(ReceiptLayout)->Arg(200)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiptToPdf)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BillListLayout)->Arg(500)->Arg(2000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BillListToPdf)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();   // as the programs do: the time zone read once, not at every date
    // Set before QApplication is constructed, so Qt picks the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);   // fonts
    benchmark::Initialize(&argc, argv);
    // Only the benchmarks above run; there is no shared fixture and no ratios here.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
