#include "dataset/DatasetTableModel.h"

#include "DatasetFixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Collects the model tester's complaints, which it reports as warnings.
class TesterComplaints {
public:
    TesterComplaints()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&TesterComplaints::collect);
    }
    ~TesterComplaints() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg)
            s_messages.append(message);
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

class DatasetModel : public ::testing::Test {
protected:
    void SetUp() override { goods.loadPacket(goodsPacket()); }

    ClientDataset goods;
};

} // namespace

TEST_F(DatasetModel, StaysConsistentThroughEveryKindOfDatasetChange)
{
    TesterComplaints complaints;
    DatasetTableModel model(&goods);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    goods.append();
    goods.field("G_Name").setAsString("Z");
    goods.cancel();
    goods.append();
    goods.field("G_Name").setAsString("Apple");
    goods.post();
    goods.sortBy(QStringLiteral("G_Name"));
    goods.first();
    goods.edit();
    goods.field("G_Name").setAsString("Zebra");
    goods.post();   // moves to the end of the sorted view
    goods.setFilterEquals(QStringLiteral("isCH"), false);
    goods.deleteRecord();
    goods.clearFilter();
    goods.disableControls();
    for (goods.first(); !goods.eof(); goods.next()) {
        goods.edit();
        goods.field("Amount").setAsDouble(9);
        goods.post();
    }
    goods.enableControls();
    goods.cancelUpdates();
    goods.loadPacket(emptyPacket(goodsFields()));
    goods.close();

    EXPECT_TRUE(complaints.messages().isEmpty()) << complaints.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DatasetModel, ShowsFieldsAsTextAndEditsByTheSameConversions)
{
    DatasetTableModel model(&goods);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("S_Price"));
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);

    struct Cell {
        int row;
        int column;
        QVariant display;
        QVariant edit;
    };
    const Cell cells[] = {
        {0, 2, QStringLiteral("可乐"), QStringLiteral("可乐")},
        {0, 3, QStringLiteral("3.5"), QStringLiteral("3.5")},   // money edits as text: four decimals stay
        {0, 4, QStringLiteral("2024-05-01 10:00:00"), at(2024, 5, 1, 10)},
        {1, 5, QStringLiteral("True"), true},
        {1, 4, QVariant(), QVariant()},                          // NULL shows nothing
        {2, 6, QVariant(), QVariant()},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE("cell " + std::to_string(cell.row) + "," + std::to_string(cell.column));
        const QModelIndex index = model.index(cell.row, cell.column);
        EXPECT_EQ(model.data(index, Qt::DisplayRole), cell.display);
        EXPECT_EQ(model.data(index, Qt::EditRole), cell.edit);
        EXPECT_FALSE(model.flags(index) & Qt::ItemIsEditable) << "columns are read-only unless chosen editable";
    }
}

TEST_F(DatasetModel, ChosenColumnsGiveOrderCaptionsAndEditableFlags)
{
    DatasetTableModel model(&goods);
    model.setColumns({{QStringLiteral("g_name"), QStringLiteral("名称"), true},
                      {QStringLiteral("S_Price"), {}, true},
                      {QStringLiteral("Aut_ID"), QStringLiteral("ID"), true},
                      {QStringLiteral("Missing"), QStringLiteral("?"), true}});
    ASSERT_EQ(model.columnCount(), 4);
    const QStringList captions = {QStringLiteral("名称"), QStringLiteral("S_Price"), QStringLiteral("ID"),
                                  QStringLiteral("?")};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), captions[column]);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable) << "Aut_ID is read-only";
    EXPECT_FALSE(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.data(model.index(0, 3)).isValid());
    EXPECT_EQ(model.columnOfField(QStringLiteral("s_price")), 1);
    EXPECT_EQ(model.fieldOfColumn(3), -1);

    // Editing a cell moves the dataset there and writes through the field conversions.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("4.50")));
    EXPECT_EQ(goods.currentRow(), 1);
    EXPECT_EQ(goods.state(), ClientDataset::State::Edit);
    EXPECT_EQ(goods.field("S_Price").asMoney(), *Money::parse(u"4.5"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("4.5"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, 1));

    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("cheap")));
    EXPECT_FALSE(model.setData(model.index(1, 2), 5));
    EXPECT_EQ(goods.field("S_Price").asMoney(), *Money::parse(u"4.5"));

    // Moving to another row posts the edit, as a grid does.
    EXPECT_TRUE(model.setData(model.index(2, 0), QStringLiteral("Green tea")));
    EXPECT_EQ(goods.changeCount(), 1);
}

TEST_F(DatasetModel, FollowsAppendsAndDeletesRowByRow)
{
    DatasetTableModel model(&goods);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    goods.first();
    goods.insert();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    goods.cancel();
    goods.last();
    goods.deleteRecord();
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[1][1].toInt(), 2);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
}

// A grid that follows the current row moves the cursor while the dataset announces a removal.
TEST_F(DatasetModel, MovingTheCursorWhileACancelledInsertIsRemovedRemovesItOnce)
{
    const struct {
        const char* name;
        bool append;
        std::function<void(ClientDataset&, int)> move;
    } cases[] = {
        {"append, first", true, [](ClientDataset& rows, int) { rows.first(); }},
        {"append, to the row above", true, [](ClientDataset& rows, int row) { rows.moveTo(row - 1); }},
        {"insert, last", false, [](ClientDataset& rows, int) { rows.last(); }},
        {"insert, to the row below", false, [](ClientDataset& rows, int row) { rows.moveTo(row + 1); }},
        {"insert, cancel again", false, [](ClientDataset& rows, int) { rows.cancel(); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ClientDataset rows;
        rows.loadPacket(goodsPacket());
        TesterComplaints complaints;
        DatasetTableModel model(&rows);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QObject::connect(&rows, &ClientDataset::rowAboutToBeRemoved, &rows,
                         [&rows, move = test.move](int row) { move(rows, row); });
        rows.moveTo(1);
        test.append ? rows.append() : rows.insert();

        rows.cancel();

        EXPECT_EQ(removed.count(), 1);
        EXPECT_EQ(rows.state(), ClientDataset::State::Browse);
        EXPECT_EQ(rows.recordCount(), 3);
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_EQ(rows.changeCount(), 0);
        EXPECT_TRUE(complaints.messages().isEmpty()) << complaints.messages().join(QLatin1Char('\n')).toStdString();
    }
}
