/*
 * Checks the lookup helpers that need no window, each test feeding fixed inputs and comparing the
 * result. Datasets come from textList in the shared test support. The search and tree tests also
 * check that reading a list leaves it on its first row. The screen placement and filter parsing
 * tests depend only on their arguments.
 */
#include "framework/lookup/LookupLogic.h"

#include "LookupTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv;
using namespace kv::lookup;
using kv::test::textList;

TEST(LookupLogic, TypedTextMatchesInitialsInCapitalsOrTheTextAsTyped)
{
    // One case per row: the list text, what the operator typed, and whether the two should match.
    struct Row {
        const char* listText;
        const char* typed;
        bool passes;
    };
    // Read together, the rows mean two things. The typed text, put in capitals, is looked for in
    // the initials, or it is looked for as typed in the text itself. "sj" fails because its
    // letters come in the wrong order. "COL" fails against "cola" because neither the initials
    // "cola" nor the text contain it. An empty typed text matches anything.
    const Row rows[] = {
        {"酒水", "js", true},     // initials, typed in lower case
        {"酒水", "JS", true},
        {"酒水", "s", true},
        {"酒水", "水", true},     // the text itself
        {"酒水", "sj", false},
        {"cola 可乐", "col", true},   // lower-case Latin in a lower-case text
        {"cola 可乐", "KL", true},
        {"COLA", "col", true},        // the initials of Latin letters are the letters
        {"cola", "COL", false},       // as typed, and the initials keep the text's case
        {"学生卡", "xsk", true},
        {"任意", "", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(matchesTypedText(QString::fromUtf8(row.listText), QString::fromUtf8(row.typed)), row.passes)
            << row.listText << " / " << row.typed;
}

TEST(LookupLogic, ListTextIsTheFieldAfterTheFirstSemicolon)
{
    // With no semicolon the whole string is the text field. With two or more fields, the second is
    // taken and the later ones are ignored.
    EXPECT_EQ(listTextField(QStringLiteral("G_Name")), QStringLiteral("G_Name"));
    EXPECT_EQ(listTextField(QStringLiteral("G_ID;G_Name")), QStringLiteral("G_Name"));
    EXPECT_EQ(listTextField(QStringLiteral("G_ID;G_Name;G_PY")), QStringLiteral("G_Name"));
}

TEST(LookupLogic, FindByInitialsGivesTheFirstMatchAndLeavesTheListOnItsFirstRow)
{
    auto list = textList({QStringLiteral("ID"), QStringLiteral("Name")},
                         {{QStringLiteral("1"), QStringLiteral("可乐")},
                          {QStringLiteral("2"), QStringLiteral("酒水")},
                          {QStringLiteral("3"), QStringLiteral("酒水套餐")}});
    // The list is moved off row 0 first, so the check below shows that the search itself puts the
    // list back on row 0.
    list->moveTo(2);
    int resets = 0;
    // Counts view resets, so the test can bound how often the searches rebuild the view.
    QObject::connect(list.get(), &ClientDataset::viewReset, [&] { ++resets; });
    EXPECT_EQ(FindByInitials(*list, QStringLiteral("Name"), QStringLiteral("js")), QStringLiteral("酒水"));
    EXPECT_EQ(list->currentRow(), 0);
    // Only the third row's initials contain "jstc", so the search goes past 酒水, whose initials are
    // just a prefix of it.
    EXPECT_EQ(FindByInitials(*list, QStringLiteral("Name"), QStringLiteral("jstc")), QStringLiteral("酒水套餐"));
    // Nothing matches: no text at all rather than the last row's.
    EXPECT_EQ(FindByInitials(*list, QStringLiteral("Name"), QStringLiteral("zz")), std::nullopt);
    // A field name the list does not have gives no result, not an error.
    EXPECT_EQ(FindByInitials(*list, QStringLiteral("Missing"), QStringLiteral("js")), std::nullopt);
    // Four searches are allowed at most three resets, so a search need not reset the view each
    // time.
    EXPECT_LE(resets, 3);
}

namespace {

struct TreeRow {
    const char* code;
    const char* name;
};

// Builds a type list with a code column TID and a name column TName, the layout the tree tests
// pass to FillTreeNodes.
std::unique_ptr<ClientDataset> typeList(const QList<TreeRow>& rows)
{
    QList<QStringList> values;
    for (const TreeRow& row : rows)
        values.append({QString::fromUtf8(row.code), QString::fromUtf8(row.name)});
    return textList({QStringLiteral("TID"), QStringLiteral("TName")}, values);
}

// "text<parent text" per node, "" for the root.
QStringList shape(const TreeNodes& tree)
{
    QStringList lines;
    // Writes each node as "text<parent text:level", with an empty parent for a top-level node, so
    // a whole tree compares as one list.
    for (const TreeNode& node : tree.nodes)
        lines.append(QStringLiteral("%1<%2:%3").arg(node.text, node.parent < 0 ? QString() : tree.nodes[node.parent].text).arg(node.level));
    return lines;
}

} // namespace

TEST(LookupLogic, TreeLevelsFollowTheCodeLength)
{
    auto list = typeList({{"01", "饮品"}, {"0101", "酒水"}, {"010101", "啤酒"}, {"0102", "茶"}, {"02", "服务"}, {"0201", "按摩"}, {"1", "其他"}});
    // With a length argument of 0, the expected levels rise by one for every two characters of
    // code: 01 is level 1, 0101 is level 2 and 010101 is level 3. The one-character code "1" still
    // lands on level 1. The last argument is the text to select.
    const TreeNodes tree = FillTreeNodes(*list, QStringLiteral("TID"), QStringLiteral("TID"), QStringLiteral("TName"), 0,
                                         QStringLiteral("茶"));
    EXPECT_EQ(shape(tree), QStringList({QStringLiteral("饮品<:1"), QStringLiteral("酒水<饮品:2"), QStringLiteral("啤酒<酒水:3"),
                                        QStringLiteral("茶<饮品:2"), QStringLiteral("服务<:1"), QStringLiteral("按摩<服务:2"),
                                        QStringLiteral("其他<:1")}));
    // Node 3 is 茶, the node whose text was asked for.
    EXPECT_EQ(tree.selected, 3);
    // A node's key is the value read from the key field, here the third row's TID.
    EXPECT_EQ(tree.nodes[2].key, QVariant(QStringLiteral("010101")));
    EXPECT_EQ(list->currentRow(), 0);
}

TEST(LookupLogic, TreeKeepsOrphansAndDeepCodesInsideTheTree)
{
    // 0301 has no 03 before it; 02010101... runs past five levels; a new first-level branch
    // does not take the children of the old one.
    auto list = typeList({{"01", "甲"}, {"0101", "甲一"}, {"0301", "孤"}, {"02", "乙"}, {"020101", "乙深"},
                          {"02010101010101", "太深"}});
    // With two characters per level, 0301 has no 03 node, so it goes under the last first-level
    // node 甲, at level 2. 020101 has no 0201, so it sits one level below 乙 instead of at level 3.
    // The fourteen-character code goes one level below that. Passing no selection text gives
    // selected -1.
    const TreeNodes tree = FillTreeNodes(*list, QStringLiteral("TID"), QStringLiteral("TID"), QStringLiteral("TName"), 2, {});
    EXPECT_EQ(shape(tree), QStringList({QStringLiteral("甲<:1"), QStringLiteral("甲一<甲:2"), QStringLiteral("孤<甲:2"),
                                        QStringLiteral("乙<:1"), QStringLiteral("乙深<乙:2"), QStringLiteral("太深<乙深:3")}));
    EXPECT_EQ(tree.selected, -1);
}

TEST(LookupLogic, TreeLenSetsCharactersPerLevel)
{
    auto list = typeList({{"001", "甲"}, {"001001", "甲一"}});
    EXPECT_EQ(shape(FillTreeNodes(*list, QStringLiteral("TID"), QStringLiteral("TID"), QStringLiteral("TName"), 3, {})),
              QStringList({QStringLiteral("甲<:1"), QStringLiteral("甲一<甲:2")}));
    // With the first field name empty, no nodes are built, even from rows that would otherwise
    // make a tree.
    EXPECT_TRUE(FillTreeNodes(*list, QString(), QStringLiteral("TID"), QStringLiteral("TName"), 3, {}).nodes.isEmpty());
    auto empty = typeList({});
    EXPECT_TRUE(FillTreeNodes(*empty, QStringLiteral("TID"), QStringLiteral("TID"), QStringLiteral("TName"), 2, {}).nodes.isEmpty());
}

TEST(LookupLogic, PlaceUnderKeepsTheWindowOnTheScreen)
{
    // Each expected point is 2 less than the raw position, as the x values show: a combo at 100
    // gives 98.
    const QRect screen(0, 0, 1024, 768);
    const QSize window(248, 223);
    struct Row {
        QRect combo;
        QPoint expected;
    };
    // Traced: under the first combo the top is 100+22+1-2 = 121. At y 600, 621+223 would pass 768,
    // so the window goes above: 600-223-2 = 375. At x 900, 898+248 would pass 1024, so x is pulled
    // back to 1024-248-2 = 774. Positions off the left or top edge clamp to that edge less 2.
    const Row rows[] = {
        {QRect(100, 100, 150, 22), QPoint(98, 100 + 22 + 1 - 2)},          // under the combo box
        {QRect(100, 600, 150, 22), QPoint(98, 600 - 223 - 2)},             // near the bottom: above it
        {QRect(900, 100, 150, 22), QPoint(1024 - 248 - 2, 121)},           // near the right edge
        {QRect(-30, 100, 150, 22), QPoint(-2, 121)},                       // left of the screen
        {QRect(100, -10, 150, 22), QPoint(98, -2)},                        // above the screen
    };
    for (const Row& row : rows)
        EXPECT_EQ(PlaceUnder(row.combo, window, screen), row.expected) << row.combo.x() << "," << row.combo.y();
    // A second screen to the right counts from its own corner.
    EXPECT_EQ(PlaceUnder(QRect(1024 + 900, 100, 150, 22), window, QRect(1024, 0, 1024, 768)), QPoint(1024 + 1024 - 248 - 2, 121));
}

TEST(LookupLogic, DropDownFilterReadsEqualities)
{
    // One equality gives one field and one value. Several fields are joined with semicolons, in
    // the order they are written.
    const EqualsFilter one = ParseDropDownFilter(QStringLiteral("BType='商品类别'"));
    EXPECT_EQ(one.fields, QStringLiteral("BType"));
    EXPECT_EQ(one.values, QVariantList({QStringLiteral("商品类别")}));
    // The "and" inside the quoted text is not split on, and a doubled quote reads as one quote.
    // AND matches in either case, and spaces around "=" are allowed. true becomes a bool and 2
    // becomes a qlonglong.
    const EqualsFilter three = ParseDropDownFilter(QStringLiteral("Name='O''Brien and Co' AND isJS=true and Level = 2"));
    EXPECT_EQ(three.fields, QStringLiteral("Name;isJS;Level"));
    EXPECT_EQ(three.values, QVariantList({QStringLiteral("O'Brien and Co"), true, qlonglong(2)}));
    // Anything other than equalities joined by AND is rejected whole with invalid_argument, never
    // read in part.
    EXPECT_THROW(ParseDropDownFilter(QStringLiteral("Name like 'a%'")), std::invalid_argument);
    EXPECT_THROW(ParseDropDownFilter(QStringLiteral("A='x' or B='y'")), std::invalid_argument);
}
