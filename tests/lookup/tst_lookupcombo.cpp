/*
 * Checks LookupComboBox over an in-memory list built with textList. While the combo is dropped
 * down, typing filters the list source by pinyin initials or by the text itself; closing up
 * removes the filter again. Enter or closeUp(true) sets the key from the current row, and changed
 * is counted by the fixture. Further tests cover the two styles, read-only mode, a fixed drop-down
 * filter, copying fields into a bound dataset and the tree drop-down shown by TFrmTree.
 */
#include "framework/lookup/LookupComboBox.h"
#include "framework/lookup/UFrmTree.h"

#include "LookupTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kv;
using kv::test::textList;

namespace {

// Returns null when no visible tree is open, so callers assert before acting on it.
TFrmTree* openTree(QWidget& owner)
{
    for (TFrmTree* tree : owner.findChildren<TFrmTree*>(QStringLiteral("FrmTree"))) {
        if (tree->isVisible())
            return tree;
    }
    return nullptr;
}

class LookupComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = textList({QStringLiteral("G_ID"), QStringLiteral("G_Name"), QStringLiteral("G_Unit")},
                        {{QStringLiteral("A01"), QStringLiteral("可乐"), QStringLiteral("瓶")},
                         {QStringLiteral("B02"), QStringLiteral("酒水"), QStringLiteral("杯")},
                         {QStringLiteral("B03"), QStringLiteral("酒水套餐"), QStringLiteral("份")},
                         {QStringLiteral("C04"), QStringLiteral("cola"), QStringLiteral("罐")}});
        combo.setListSource(list.get());
        combo.setKeyField(QStringLiteral("G_ID"));
        combo.setListField(QStringLiteral("G_Name"));
        combo.resize(200, 24);
        window.resize(400, 300);
        combo.setParent(&window);
        window.show();
        QObject::connect(&combo, &LookupComboBox::changed, [this] { ++changes; });
    }

    // Closing up without a choice removes any filter left on the shared list.
    void TearDown() override { combo.closeUp(false); }

    void type(const char* text) { QTest::keyClicks(combo.editor(), QString::fromUtf8(text)); }
    void pressEnter() { QTest::keyClick(combo.editor(), Qt::Key_Return); }

    std::unique_ptr<ClientDataset> list;
    QWidget window;
    LookupComboBox combo;
    int changes = 0;
};

} // namespace

TEST_F(LookupComboTest, TypingInitialsFiltersTheDroppedListAndEnterChoosesTheHit)
{
    // Only 酒水套餐 has initials that contain jstc, so the list drops to one row and the grid stands
    // on it. Enter sets B03 and closes up; the list gets back all 4 rows, the typed text is reset
    // and changed fires once.
    type("jstc");
    ASSERT_TRUE(combo.isDroppedDown());
    EXPECT_EQ(list->recordCount(), 1);
    EXPECT_EQ(combo.foundText(), QStringLiteral("酒水套餐"));
    EXPECT_EQ(combo.dropDownGrid()->currentIndex().row(), 0);
    EXPECT_EQ(combo.dropDownGrid()->model()->rowCount(), 1);
    pressEnter();
    EXPECT_FALSE(combo.isDroppedDown());
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("B03")));
    EXPECT_EQ(combo.text(), QStringLiteral("酒水套餐"));
    EXPECT_EQ(list->recordCount(), 4);
    EXPECT_TRUE(combo.typedText().isEmpty());
    EXPECT_EQ(changes, 1);
}

TEST_F(LookupComboTest, ChoosingTheSameRowAgainShowsItsText)
{
    combo.setKeyValue(QStringLiteral("B02"));
    changes = 0;
    combo.editor()->selectAll();   // as when the combo box is entered by Tab
    // Typing js keeps B02 and B03. closeUp(true) chooses B02, which is already the key, so its
    // text is shown again and changed does not fire.
    type("js");
    EXPECT_EQ(list->recordCount(), 2);
    combo.closeUp(true);
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("B02")));
    EXPECT_EQ(combo.text(), QStringLiteral("酒水"));
    EXPECT_EQ(changes, 0);
}

TEST_F(LookupComboTest, LowerCaseLatinTextMatchesItself)
{
    // Lowercase Latin text is also matched against the text itself, not only against initials.
    type("col");
    EXPECT_EQ(list->recordCount(), 1);
    EXPECT_EQ(combo.foundText(), QStringLiteral("cola"));
}

TEST_F(LookupComboTest, TypingThatKeepsEveryRowFallsBackToLocate)
{
    auto same = textList({QStringLiteral("G_ID"), QStringLiteral("G_Name")},
                         {{QStringLiteral("B02"), QStringLiteral("酒水")}, {QStringLiteral("B03"), QStringLiteral("酒水套餐")}});
    combo.setListSource(same.get());
    // Filtering by j would keep both rows, so the combo locates the first match instead: the key
    // becomes B02 and changed fires, while the editor keeps j until Enter.
    type("j");
    EXPECT_EQ(same->recordCount(), 2);
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("B02")));
    EXPECT_EQ(combo.foundText(), QStringLiteral("酒水"));
    EXPECT_EQ(combo.text(), QStringLiteral("j"));   // the typed text stays while typing
    EXPECT_EQ(changes, 1);
    pressEnter();
    EXPECT_EQ(combo.text(), QStringLiteral("酒水"));
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("B02")));
    // Restores the fixture's list, because the local list is destroyed at the end of the test.
    combo.setListSource(list.get());
}

TEST_F(LookupComboTest, NoMatchLeavesNoValueInTheListStyleAndTheTextInTheEditableOne)
{
    combo.setKeyValue(QStringLiteral("A01"));
    // In the default list style, a miss clears both the key and the found text. In DropDown style
    // the previous key stays, and the typed text is kept.
    type("zz");
    EXPECT_FALSE(combo.keyValue().isValid());
    EXPECT_TRUE(combo.foundText().isEmpty());
    combo.closeUp(false);

    combo.setStyle(LookupComboBox::Style::DropDown);
    combo.setKeyValue(QStringLiteral("A01"));
    combo.editor()->clear();
    type("zz");
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("A01")));
    EXPECT_EQ(combo.text(), QStringLiteral("zz"));
}

TEST_F(LookupComboTest, ReadOnlyComboNeitherDropsDownOnKeysNorSearches)
{
    combo.setReadOnly(true);
    // In read-only mode a key press neither drops the list down nor locates a row.
    QTest::keyClick(combo.editor(), Qt::Key_J);
    EXPECT_FALSE(combo.isDroppedDown());
    EXPECT_FALSE(combo.locateByTypedText(QStringLiteral("js")));
}

TEST_F(LookupComboTest, DropDownFilterHoldsOnlyWhileDroppedDown)
{
    // The filter keeps only the 杯 row while the list is dropped down; closing up gives back all 4
    // rows with no filter left on.
    combo.setDropDownFilter(QStringLiteral("G_Unit='杯'"));
    combo.DropDownFilted = true;
    combo.dropDown();
    EXPECT_EQ(list->recordCount(), 1);
    combo.closeUp(false);
    EXPECT_EQ(list->recordCount(), 4);
    EXPECT_FALSE(list->isFiltered());
}

// A filter of another form is refused when it is set; the one before stays and every drop-down
// works.
TEST_F(LookupComboTest, AnUnreadableDropDownFilterIsRefusedWhenSet)
{
    combo.setDropDownFilter(QStringLiteral("G_Unit='杯'"));
    combo.DropDownFilted = true;
    // A like condition is refused with invalid_argument, and the filter set before it stays in
    // force for each later drop-down. An empty string removes the filter.
    EXPECT_THROW(combo.setDropDownFilter(QStringLiteral("G_Unit like '杯%'")), std::invalid_argument);
    EXPECT_EQ(combo.dropDownFilter(), QStringLiteral("G_Unit='杯'"));
    for (int time = 0; time < 2; ++time) {
        combo.dropDown();
        EXPECT_TRUE(combo.isDroppedDown());
        EXPECT_EQ(list->recordCount(), 1);
        combo.closeUp(false);
    }
    combo.setDropDownFilter(QString());
    combo.dropDown();
    EXPECT_EQ(list->recordCount(), 4);
    combo.closeUp(false);
}

namespace {

std::unique_ptr<ClientDataset> saleLines()
{
    // One sale line whose G_ID A01 is in the list, so the combo shows 可乐 as soon as it is bound.
    auto lines = textList({QStringLiteral("YID"), QStringLiteral("G_ID"), QStringLiteral("G_Name"), QStringLiteral("G_Unit")},
                          {{QStringLiteral("S1"), QStringLiteral("A01"), QStringLiteral("可乐"), QStringLiteral("瓶")}});
    return lines;
}

} // namespace

TEST_F(LookupComboTest, ChosenRowIsCopiedIntoAnEditedRecordButNotIntoANewOne)
{
    auto lines = saleLines();
    // Each DField/KField pair copies a field of the chosen list row into the bound record. DField2
    // has no KField2, so YID keeps S1.
    combo.setDataSource(lines.get(), QStringLiteral("G_ID"));
    combo.DField = QStringLiteral("G_Name");
    combo.KField = QStringLiteral("G_Name");
    combo.DField1 = QStringLiteral("G_Unit");
    combo.KField1 = QStringLiteral("G_Unit");
    combo.DField2 = QStringLiteral("YID");   // half a pair does nothing
    EXPECT_EQ(combo.text(), QStringLiteral("可乐"));

    // Setting the key on a browsed record puts that record in Edit and copies the name and unit
    // into it.
    combo.setKeyValue(QStringLiteral("B02"));
    EXPECT_EQ(lines->state(), ClientDataset::State::Edit);
    EXPECT_EQ(lines->field(QStringLiteral("G_ID")).asString(), QStringLiteral("B02"));
    EXPECT_EQ(lines->field(QStringLiteral("G_Name")).asString(), QStringLiteral("酒水"));
    EXPECT_EQ(lines->field(QStringLiteral("G_Unit")).asString(), QStringLiteral("杯"));
    EXPECT_EQ(lines->field(QStringLiteral("YID")).asString(), QStringLiteral("S1"));
    lines->post();

    lines->append();
    // On an appended record only G_ID is set, and the paired fields stay null.
    combo.setKeyValue(QStringLiteral("B03"));
    EXPECT_EQ(lines->field(QStringLiteral("G_ID")).asString(), QStringLiteral("B03"));
    EXPECT_TRUE(lines->field(QStringLiteral("G_Name")).isNull());
    EXPECT_TRUE(lines->field(QStringLiteral("G_Unit")).isNull());
    lines->cancel();

    // Moving the edited dataset shows its row's value without copying anything.
    lines->first();
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("B02")));
    EXPECT_EQ(combo.text(), QStringLiteral("酒水"));
    // Unbinds before the local lines dataset is destroyed, while the combo lives on.
    combo.setDataSource(nullptr, {});
}

TEST_F(LookupComboTest, TreeDropDownChoosesANode)
{
    auto types = textList({QStringLiteral("TID"), QStringLiteral("TName")},
                          {{QStringLiteral("01"), QStringLiteral("饮品")},
                           {QStringLiteral("0101"), QStringLiteral("酒水")},
                           {QStringLiteral("02"), QStringLiteral("服务")}});
    combo.setListSource(types.get());
    combo.setKeyField(QStringLiteral("TID"));
    combo.setListField(QStringLiteral("TName"));
    // With BTree on, TreeField's codes nest 0101 under 01, so only two top-level nodes are left.
    combo.BTree = true;
    combo.TreeField = QStringLiteral("TID");
    int nodes = -1;
    // dropDown returns only after the tree closes, so the checks and key presses are queued with
    // singleShot(0) to run while it is open.
    QTimer::singleShot(0, [&] {
        TFrmTree* tree = openTree(combo);
        ASSERT_NE(tree, nullptr);
        EXPECT_GE(tree->width(), combo.width());
        nodes = tree->tree()->topLevelItemCount();
        QTreeWidgetItem* child = tree->tree()->topLevelItem(0)->child(0);
        tree->tree()->setCurrentItem(child);
        QTest::keyClick(tree->tree(), Qt::Key_Return);
    });
    combo.dropDown();
    EXPECT_EQ(nodes, 2);
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("0101")));
    EXPECT_EQ(combo.text(), QStringLiteral("酒水"));
    EXPECT_FALSE(combo.isDroppedDown());

    // Esc closes without a choice.
    QTimer::singleShot(0, [&] {
        TFrmTree* tree = openTree(combo);
        ASSERT_NE(tree, nullptr);
        QTest::keyClick(tree->tree(), Qt::Key_Escape);
    });
    combo.dropDown();
    EXPECT_EQ(combo.keyValue(), QVariant(QStringLiteral("0101")));
    // Restores the fixture's list, because the local types dataset is destroyed at the end of the
    // test.
    combo.setListSource(list.get());
}
