#include "dataset/ClientDataset.h"
#include "dataset/DatasetErrors.h"

#include "DatasetFixtures.h"
#include "text/TextOrder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

using namespace kv;
using namespace kv::test;

namespace {

// Names in Chinese and in mixed-case Latin, prices and dates with NULLs among them.
DataPacket namesPacket()
{
    const QList<FieldDef> fields = {
        autoIdField(),
        fieldDef(QStringLiteral("Name"), FieldType::Text),
        fieldDef(QStringLiteral("Price"), FieldType::Money),
        fieldDef(QStringLiteral("Since"), FieldType::DateTime),
        fieldDef(QStringLiteral("Kind"), FieldType::Text),
    };
    const auto row = [](qint64 id, const char* name, QVariant price, QVariant since, const char* kind) {
        return QVariantList{QVariant::fromValue(id), name ? QVariant(QString::fromUtf8(name)) : QVariant(), price,
                            since, QString::fromUtf8(kind)};
    };
    return DataPacket(fields, {
        row(1, "张三", moneyValue("12.5"), at(2024, 5, 1), "酒水"),
        row(2, "banana", moneyValue("3"), QVariant(), "Fruit"),
        row(3, "李四", QVariant(), at(2023, 1, 1), "酒水"),
        row(4, "Apple", moneyValue("12.5"), at(2024, 5, 1, 9), "fruit"),
        row(5, nullptr, moneyValue("-1"), at(2022, 12, 31), "FRUIT"),
        row(6, "王五", moneyValue("100"), at(2024, 5, 2), "酒水类"),
        row(7, "apple", moneyValue("3.0001"), at(2020, 1, 1), "Fruit"),
    });
}

class DatasetView : public ::testing::Test {
protected:
    void SetUp() override { names.loadPacket(namesPacket()); }

    QList<qint64> visibleIds() const
    {
        QList<qint64> ids;
        for (int row = 0; row < names.recordCount(); ++row)
            ids.append(names.row(row).field("Aut_ID").asInteger());
        return ids;
    }

    ClientDataset names;
};

using Ids = QList<qint64>;

} // namespace

TEST_F(DatasetView, SortsStablyByTypeWithNullsFirst)
{
    struct Case {
        const char* name;
        QList<ClientDataset::SortKey> keys;
        Ids expected;
    };
    const QList<Case> cases = {
        // Chinese by pinyin (li, wang, zhang) before Latin letters, whose case is ignored (Apple
        // and apple keep their order).
        {"text ascending", {{"name"}}, {5, 3, 6, 1, 4, 7, 2}},
        {"text descending puts NULL last", {{"Name", Qt::DescendingOrder}}, {2, 4, 7, 1, 6, 3, 5}},
        {"money", {{"Price"}}, {3, 5, 2, 7, 1, 4, 6}},
        {"date-time descending", {{"Since", Qt::DescendingOrder}}, {6, 4, 1, 3, 5, 7, 2}},
        {"two keys", {{"Kind"}, {"Price", Qt::DescendingOrder}}, {1, 3, 6, 4, 7, 2, 5}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        names.setSort(testCase.keys);
        EXPECT_EQ(visibleIds(), testCase.expected);
    }
    names.clearSort();
    EXPECT_EQ(visibleIds(), (Ids{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_THROW(names.sortBy(QStringLiteral("Missing")), UnknownFieldError);
}

// Many rows whose texts repeat in other letter cases, with empty texts, NULLs and edited rows: the
// sort by two text keys must give the order of a stable sort comparing through the collator.
TEST(DatasetSort, TextKeysGiveTheCollatorsOrderStably)
{
    const QStringList pool = {QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("Water"),
                              QStringLiteral("WATER"), QStringLiteral("water 2"), QStringLiteral(""),
                              QStringLiteral("阿"), QStringLiteral("啊"), QStringLiteral("10"),
                              QStringLiteral("9"), QStringLiteral("营业收入")};
    QRandomGenerator random(42);
    const auto pick = [&]() -> QVariant {
        const int index = int(random.bounded(int(pool.size()) + 1));
        return index == pool.size() ? QVariant() : QVariant(pool[index]);
    };
    QList<QVariantList> rows;
    for (qint64 id = 1; id <= 600; ++id)
        rows.append({QVariant::fromValue(id), pick(), pick()});
    ClientDataset dataset;
    dataset.loadPacket(DataPacket({autoIdField(), fieldDef(QStringLiteral("Item"), FieldType::Text),
                                   fieldDef(QStringLiteral("Way"), FieldType::Text)},
                                  rows));
    // Edited rows hold their values apart from the loaded ones; the same text from both must
    // rank as one.
    for (const int row : {4, 49, 76, 300}) {
        dataset.moveTo(row);
        dataset.edit();
        rows[row][1] = pool[row % pool.size()].toLower();
        dataset.field("Item").setAsString(rows[row][1].toString());
        dataset.post();
    }

    const auto compared = [](const QVariant& a, const QVariant& b) {
        if (!a.isValid() || !b.isValid())
            return int(!b.isValid()) - int(!a.isValid());
        return compareText(a.toString(), b.toString());
    };
    const auto sortedRows = [&](const QList<ClientDataset::SortKey>& keys) {
        QList<QVariantList> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const QVariantList& a, const QVariantList& b) {
            for (const ClientDataset::SortKey& key : keys) {
                const int column = key.field == QLatin1String("Item") ? 1 : 2;
                const int order = compared(a[column], b[column]);
                if (order != 0)
                    return key.order == Qt::AscendingOrder ? order < 0 : order > 0;
            }
            return false;
        });
        return expected;
    };
    const QList<QList<ClientDataset::SortKey>> sorts = {
        {{"Item"}}, {{"Item", Qt::DescendingOrder}}, {{"Item"}, {"Way", Qt::DescendingOrder}}};
    for (const auto& keys : sorts) {
        SCOPED_TRACE(keys.size() == 2 ? "two keys" : keys[0].order == Qt::AscendingOrder ? "ascending" : "descending");
        dataset.setSort(keys);
        const QList<QVariantList> expected = sortedRows(keys);
        ASSERT_EQ(dataset.recordCount(), int(expected.size()));
        for (int row = 0; row < dataset.recordCount(); ++row)
            ASSERT_EQ(dataset.row(row).field("Aut_ID").asInteger(), expected[row][0].toLongLong()) << "row " << row;
    }
}

TEST_F(DatasetView, LocateFindsTheFirstVisibleMatch)
{
    using Opt = ClientDataset::LocateOption;
    struct Case {
        const char* name;
        QString fields;
        QVariantList values;
        ClientDataset::LocateOptions options;
        qint64 expectedId;   // 0: not found
    };
    const QList<Case> cases = {
        {"exact Chinese text", "Name", {QStringLiteral("李四")}, {}, 3},
        {"letter case matters by default", "Name", {QStringLiteral("APPLE")}, {}, 0},
        {"letter case ignored", "name", {QStringLiteral("APPLE")}, Opt::CaseInsensitive, 4},
        {"partial key", "Name", {QStringLiteral("ban")}, Opt::PartialKey, 2},
        {"partial key is a prefix only", "Name", {QStringLiteral("anana")}, Opt::PartialKey, 0},
        {"partial Chinese", "Kind", {QStringLiteral("酒水类")}, Opt::PartialKey, 6},
        {"money from text", "Price", {QStringLiteral("12.50")}, {}, 1},
        {"money differing in the fourth decimal", "Price", {QStringLiteral("3")}, {}, 2},
        {"date-time", "Since", {at(2024, 5, 1, 9)}, {}, 4},
        {"NULL finds NULL", "Name", {QVariant()}, {}, 5},
        {"two fields", "Price;Kind", {moneyValue("12.5"), QStringLiteral("FRUIT")}, Opt::CaseInsensitive, 4},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        names.moveTo(6);
        const bool found = names.locate(testCase.fields, testCase.values, testCase.options);
        EXPECT_EQ(found, testCase.expectedId != 0);
        EXPECT_EQ(names.field("Aut_ID").asInteger(), found ? testCase.expectedId : 7) << "not found: cursor stays";
    }
    EXPECT_THROW(names.locate(QStringLiteral("Price"), QStringLiteral("cheap")), FieldConversionError);
    EXPECT_THROW(names.locate(QStringLiteral("Price;Kind"), QStringLiteral("3")), std::invalid_argument);
}

TEST_F(DatasetView, EqualityFilterIgnoresCaseButNeverMatchesPartly)
{
    names.setFilterEquals(QStringLiteral("kind"), QStringLiteral("fruit"));
    EXPECT_EQ(visibleIds(), (Ids{2, 4, 5, 7}));
    names.setFilterEquals(QStringLiteral("Kind"), QStringLiteral("酒水"));
    EXPECT_EQ(visibleIds(), (Ids{1, 3})) << "酒水类 is not 酒水";
    names.setFilterEquals(QStringLiteral("Kind;Price"), QVariantList{QStringLiteral("FRUIT"), QStringLiteral("3")});
    EXPECT_EQ(visibleIds(), (Ids{2}));
    names.clearFilter();
    EXPECT_EQ(names.recordCount(), 7);
}

TEST_F(DatasetView, PredicateFilterCombinesWithTheEqualityFilterAndSort)
{
    names.setFilter([](const RowView& row) { return row.field("Price").asMoney() >= Money::fromWhole(3); });
    names.setFilterEquals(QStringLiteral("Kind"), QStringLiteral("Fruit"));
    names.sortBy(QStringLiteral("Price"), Qt::DescendingOrder);
    EXPECT_EQ(visibleIds(), (Ids{4, 7, 2}));
    names.setFilter(nullptr);
    EXPECT_EQ(visibleIds(), (Ids{4, 7, 2, 5}));
}

TEST_F(DatasetView, FilterAndSortChangeTheViewButNotTheChangeLog)
{
    names.locate(QStringLiteral("Aut_ID"), 6);
    names.deleteRecord();
    names.locate(QStringLiteral("Aut_ID"), 4);
    names.edit();
    names.field("Kind").setAsString("Pome");
    names.post();
    ASSERT_EQ(names.changeCount(), 2);

    names.setFilterEquals(QStringLiteral("Kind"), QStringLiteral("酒水"));
    names.sortBy(QStringLiteral("Name"));
    EXPECT_EQ(visibleIds(), (Ids{3, 1})) << "the deleted row stays deleted";
    EXPECT_EQ(names.changeCount(), 2);
    names.clearFilter();
    EXPECT_EQ(names.recordCount(), 6);
    EXPECT_EQ(names.changeCount(), 2);
}

TEST_F(DatasetView, CurrentRowFollowsTheRecordThroughViewChanges)
{
    names.locate(QStringLiteral("Aut_ID"), 3);
    names.sortBy(QStringLiteral("Name"));
    EXPECT_EQ(names.field("Aut_ID").asInteger(), 3);
    names.setFilterEquals(QStringLiteral("Kind"), QStringLiteral("Fruit"));
    EXPECT_TRUE(names.currentRow() >= 0 && names.currentRow() < names.recordCount())
        << "a filtered-out record gives way to a visible one";

    names.clearFilter();
    names.locate(QStringLiteral("Aut_ID"), 2);
    ASSERT_EQ(names.currentRow(), 6);
    names.edit();
    names.field("Name").setAsString("Aardvark");
    names.post();
    EXPECT_EQ(names.field("Aut_ID").asInteger(), 2) << "the posted row moved to its sorted place";
    EXPECT_EQ(names.currentRow(), 4);
}

TEST_F(DatasetView, PostedRowThatFailsTheFilterLeavesTheViewButIsSaved)
{
    names.setFilterEquals(QStringLiteral("Kind"), QStringLiteral("酒水"));
    names.append();
    names.field("Name").setAsString("赵六");
    names.field("Kind").setAsString("Fruit");
    EXPECT_EQ(names.recordCount(), 3) << "visible while it is being typed";
    names.post();
    EXPECT_EQ(names.recordCount(), 2);
    EXPECT_EQ(names.changeCount(), 1);
}
