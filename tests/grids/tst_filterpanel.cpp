// The filter panel: editors built from the definition rows, and the condition built from what was
// filled in, with every typed value quoted or checked.
#include "grids/GridTestSupport.h"

#include "framework/grids/DateEdit.h"
#include "framework/grids/FilterPanel.h"
#include "schema/TypeKinds.h"
#include "text/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// Tests buildFilterEditors, which puts one title label and one editor per definition into a group
// box, and filterCondition, which reads the filled editors back into a where fragment;
// filterEditor finds an editor by field name. The free tests pass the local lists callback in
// place of value lists from a server, while the FilterPanelSession tests go through
// BuildFilterPanel and BuildFilterWhere over S_FrmFilter rows. A parameter table pins the fragment
// for each kind: quotes doubled, empty or invalid input dropped, and check boxes always taking
// part. field() builds a definition titled by its name, 120 wide unless a width is given.
FilterFieldDef field(const char* name, FilterKind kind, int width = 120)
{
    FilterFieldDef def;
    def.fieldName = QString::fromLatin1(name);
    def.fieldTitle = QStringLiteral("标题") + def.fieldName;
    def.dataType = int(kind);
    def.width = width;
    return def;
}

// Value lists without a server: two branches for lookups, two ways for value lists.
QList<FilterChoice> lists(const FilterFieldDef& def)
{
    // Lookups get key/text pairs whose second key holds a quote, so the tests can check that keys
    // are quoted; value-list entries carry only display text.
    if (FilterKind(def.dataType) == FilterKind::Lookup)
        return {{QStringLiteral("01"), QStringLiteral("一分店")}, {QStringLiteral("0'2"), QStringLiteral("二分店")}};
    return {{QString(), QStringLiteral("现金")}, {QString(), QStringLiteral("转账")}};
}

// One row of the condition table; name becomes the test's name, and condition is the whole
// expected fragment, empty when the editor takes no part.
struct FillCase {
    const char* name;
    FilterKind kind;
    QString typed;        // text, number or date typed; a value list's text; "1" ticks a check box
    QString condition;
};

class FilterConditionTable : public ::testing::TestWithParam<FillCase> {};

// Fills an editor the way a user would for each kind. The static_casts rely on buildFilterEditors
// making a line edit for text, number and date, a combo box for choice and lookup, and a check box
// for check.
void fill(QWidget& editor, FilterKind kind, const QString& typed)
{
    switch (kind) {
    case FilterKind::Text:
    case FilterKind::Number:
    case FilterKind::Date:
        static_cast<QLineEdit&>(editor).setText(typed);
        break;
    case FilterKind::Choice:
        // setEditText lets typed text that is not among the list entries reach the condition, as
        // the quoted "a'b" case needs.
        static_cast<QComboBox&>(editor).setEditText(typed);
        break;
    case FilterKind::Lookup: {
        auto& combo = static_cast<QComboBox&>(editor);
        // findText gives -1 for text that is not in the list, and setCurrentIndex(-1) leaves
        // nothing chosen; this is how the empty lookup case is made.
        combo.setCurrentIndex(combo.findText(typed));
        break;
    }
    case FilterKind::Check:
        // Only "1" ticks; any other text leaves the box unticked, and an unticked box still gives
        // "=false".
        static_cast<QCheckBox&>(editor).setChecked(typed == u"1");
        break;
    }
}

TEST_P(FilterConditionTable, GivesTheConditionOfOneEditor)
{
    const FillCase& row = GetParam();
    QGroupBox box;
    // A one-field panel isolates the kind: the whole condition must be that editor's fragment
    // alone.
    buildFilterEditors(box, {field("F", row.kind)}, lists);
    QWidget* editor = filterEditor(box, QStringLiteral("F"));
    ASSERT_NE(editor, nullptr);
    fill(*editor, row.kind, row.typed);
    EXPECT_EQ(filterCondition(box), row.condition);
}

// Each row traces one input. "x' or 1=1 --" stays inside a single like pattern because its quote
// is doubled. Numbers keep their typed digits, so 17 digits are not rounded, and "5." loses only
// its point. "-." and "1 or 1=1" are not numbers and drop out. Dates must exist and be complete.
// setText skips the line edit's validator, so these inputs reach filterCondition and have to be
// rejected there.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FilterConditionTable,
    ::testing::Values(
        FillCase{"TextMatchesAnywhere", FilterKind::Text, "张", "F like '%张%'"},
        FillCase{"QuoteInTextIsDoubled", FilterKind::Text, "O'Brien", "F like '%O''Brien%'"},
        FillCase{"KeywordsInTextStayText", FilterKind::Text, "x' or 1=1 --", "F like '%x'' or 1=1 --%'"},
        FillCase{"EmptyTextTakesNoPart", FilterKind::Text, "", ""},
        FillCase{"Number", FilterKind::Number, "12.5", "F=12.5"},
        FillCase{"NegativeWholeNumber", FilterKind::Number, "-3", "F=-3"},
        FillCase{"NotANumberTakesNoPart", FilterKind::Number, "1 or 1=1", ""},
        FillCase{"SeventeenDigitsStayAsTyped", FilterKind::Number, "12345678901234567", "F=12345678901234567"},
        FillCase{"DecimalsStayAsTyped", FilterKind::Number, "0.10000000000000001", "F=0.10000000000000001"},
        FillCase{"TrailingPointIsDropped", FilterKind::Number, "5.", "F=5"},
        FillCase{"LoneSignOrPointTakesNoPart", FilterKind::Number, "-.", ""},
        FillCase{"Date", FilterKind::Date, "2024-05-01", "F='2024-05-01'"},
        FillCase{"EmptyDateTakesNoPart", FilterKind::Date, "", ""},
        FillCase{"DateThatDoesNotExistTakesNoPart", FilterKind::Date, "2024-02-30", ""},
        FillCase{"HalfTypedDateTakesNoPart", FilterKind::Date, "2024-05", ""},
        FillCase{"ValueListText", FilterKind::Choice, "现金", "F='现金'"},
        FillCase{"TypedValueListTextIsQuoted", FilterKind::Choice, "a'b", "F='a''b'"},
        FillCase{"LookupFiltersByTheKey", FilterKind::Lookup, "一分店", "F='01'"},
        FillCase{"LookupKeyIsQuoted", FilterKind::Lookup, "二分店", "F='0''2'"},
        FillCase{"LookupWithoutChoiceTakesNoPart", FilterKind::Lookup, "", ""},
        FillCase{"TickedCheckBox", FilterKind::Check, "1", "F=true"},
        FillCase{"UntickedCheckBoxAlwaysTakesPart", FilterKind::Check, "0", "F=false"}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(FilterPanel, NumberFieldRefusesTypedLetters)
{
    QGroupBox box;
    buildFilterEditors(box, {field("Price", FilterKind::Number)}, lists);
    // Unlike setText, key presses go through the number field's validator: typing "1a2.5x" leaves
    // "12.5".
    auto* edit = static_cast<QLineEdit*>(filterEditor(box, QStringLiteral("Price")));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1a2.5x"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
}

TEST(FilterPanel, ConditionsJoinInPanelOrderWithoutATrailingAnd)
{
    QGroupBox box;
    buildFilterEditors(box,
                       {field("VCName", FilterKind::Text), field("Price", FilterKind::Number),
                        field("IO_Date", FilterKind::Date), field("isFD", FilterKind::Check)},
                       lists);
    // An unticked check box takes part before anything is filled, so even a fresh panel has this
    // fragment.
    EXPECT_EQ(filterCondition(box), QStringLiteral("isFD=false"));
    fill(*filterEditor(box, QStringLiteral("VCName")), FilterKind::Text, QStringLiteral("饮料"));
    fill(*filterEditor(box, QStringLiteral("IO_Date")), FilterKind::Date, QStringLiteral("2024-05-31"));
    // Parts follow panel order joined by " and ", and the empty Price field leaves no gap or
    // dangling "and" between them.
    EXPECT_EQ(filterCondition(box), QStringLiteral("VCName like '%饮料%' and IO_Date='2024-05-31' and isFD=false"));
}

TEST(FilterPanel, EmptyPanelGivesNoCondition)
{
    QGroupBox box;
    buildFilterEditors(box, {field("A", FilterKind::Text), field("B", FilterKind::Number), field("C", FilterKind::Date),
                             field("D", FilterKind::Choice), field("E", FilterKind::Lookup)},
                       lists);
    // A panel without check boxes gives an empty condition when nothing is filled.
    EXPECT_EQ(filterCondition(box), QString());
    // Rebuilding with no definitions clears the panel, which also gives an empty condition.
    buildFilterEditors(box, {}, lists);
    EXPECT_EQ(filterCondition(box), QString());
}

TEST(FilterPanel, RowsComeTwentyEightPixelsApartFromThirtyFive)
{
    QGroupBox box;
    buildFilterEditors(box, {field("A", FilterKind::Text, 150), field("B", FilterKind::Date, 90), field("C", FilterKind::Check)},
                       lists);
    // Each label is checked against its row: y steps by FilterRowStep from FilterFirstRow, and
    // every title ends at FilterTitleEdge plus the width of an 'l' in the box's font.
    const QList<QLabel*> titles = box.findChildren<QLabel*>();
    ASSERT_EQ(titles.size(), 3);
    const int anchor = box.fontMetrics().horizontalAdvance(u'l');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(titles[i]->y(), FilterFirstRow + i * FilterRowStep);
        EXPECT_EQ(titles[i]->geometry().right() + 1, FilterTitleEdge + anchor) << "titles end where an 'l' would";
    }
    QWidget* a = filterEditor(box, QStringLiteral("A"));
    QWidget* b = filterEditor(box, QStringLiteral("B"));
    // Editors start 10 to the right of the title edge and 5 above their title's row, and take the
    // width given in their definition.
    EXPECT_EQ(a->geometry().topLeft(), QPoint(FilterTitleEdge + 10, FilterFirstRow - 5));
    EXPECT_EQ(b->geometry().topLeft(), QPoint(FilterTitleEdge + 10, FilterFirstRow + FilterRowStep - 5));
    EXPECT_EQ(a->width(), 150);
    EXPECT_EQ(b->width(), 90);
}

TEST(FilterPanel, RebuildingReplacesTheEditors)
{
    QGroupBox box;
    // A label the panel did not make survives a rebuild; the panel removes only its own widgets.
    auto* own = new QLabel(QStringLiteral("不属于面板"), &box);
    buildFilterEditors(box, {field("A", FilterKind::Text), field("B", FilterKind::Text)}, lists);
    buildFilterEditors(box, {field("C", FilterKind::Check)}, lists);
    EXPECT_EQ(filterEditor(box, QStringLiteral("A")), nullptr);
    EXPECT_NE(filterEditor(box, QStringLiteral("C")), nullptr);
    // Two labels remain: the test's own label and C's title; A's and B's are gone.
    EXPECT_EQ(box.findChildren<QLabel*>().size(), 2);
    EXPECT_TRUE(box.findChildren<QLabel*>().contains(own));
}

TEST(FilterPanel, ListStatementAddsTheConditionOnlyWhenGiven)
{
    FilterFieldDef def = field("EFD", FilterKind::Lookup);
    def.tableName = QStringLiteral("B_BaseType");
    def.keyField = QStringLiteral("TName");
    def.listField = QStringLiteral("TRemark");
    // Key field and list field are selected distinct from the definition's table, and the where
    // clause is appended only when the definition has one.
    EXPECT_EQ(filterListStatement(def), QStringLiteral("Select distinct TName,TRemark from B_BaseType"));
    def.where = QStringLiteral("BType='分店资料'");
    EXPECT_EQ(filterListStatement(def), QStringLiteral("Select distinct TName,TRemark from B_BaseType where BType='分店资料'"));
}

class FilterPanelSession : public GridSessionTest {};

TEST_F(FilterPanelSession, BuildsTheDefinitionRowsInOrderWithTheirValueLists)
{
    const QString ways = schema::typeKindCaption(schema::TypeKind::PaymentWay);
    const QString insert = QStringLiteral(
        "insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth,FTabName,FKeyField,FListField,FWhere) "
        "values(?,?,?,?,?,?,?,?,?,?)");
    // Stored out of order: the panel follows iOrder.
    serverSql(insert, {"FrmTest", 3, "IOWay", "方式", 5, 100, "B_BaseType", "TID", "TName", "BType=" + sql::quote(ways)});
    serverSql(insert, {"FrmTest", 1, "IOContent", "项目", 1, 120, "", "", "", ""});
    serverSql(insert, {"FrmTest", 2, "IOFD", "分店", 4, 110, "B_BaseType", "TName", "TName",
                       "BType=" + sql::quote(schema::typeKindCaption(schema::TypeKind::Branch))});
    serverSql(insert, {"FrmOther", 1, "X", "别的", 1, 120, "", "", "", ""});

    QGroupBox box;
    client.session.BuildFilterPanel(box, QStringLiteral("FrmTest"));
    const QList<QLabel*> titles = box.findChildren<QLabel*>();
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("项目"));
    EXPECT_EQ(titles[1]->text(), QStringLiteral("分店"));
    EXPECT_EQ(titles[2]->text(), QStringLiteral("方式"));

    auto* way = qobject_cast<QComboBox*>(filterEditor(box, QStringLiteral("IOWay")));
    ASSERT_NE(way, nullptr);
    EXPECT_TRUE(way->isEditable());
    // DataType 5 builds an editable combo filled from the payment-way rows, two entries here.
    EXPECT_EQ(way->count(), 2);
    EXPECT_EQ(way->itemText(0), QStringLiteral("现金"));
    auto* branch = qobject_cast<QComboBox*>(filterEditor(box, QStringLiteral("IOFD")));
    ASSERT_NE(branch, nullptr);
    // The branch entry is not at index 0.
    EXPECT_GE(branch->findText(QStringLiteral("一分店")), 1);

    branch->setCurrentIndex(branch->findText(QStringLiteral("一分店")));
    way->setEditText(QStringLiteral("转账"));
    // Both combos use their key field; for IOFD the key field is TName, the same field shown, so
    // the condition holds the text that was chosen.
    EXPECT_EQ(client.session.BuildFilterWhere(box), QStringLiteral("IOFD='一分店' and IOWay='转账'"));
}

TEST_F(FilterPanelSession, AFailingValueListReachesTheCaller)
{
    serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth,FTabName,FKeyField,"
                             "FListField) values('FrmBad',1,'X','坏',5,100,'NoSuchTable','A','B')"));
    QGroupBox box;
    // The value list's query on a table that does not exist is not caught: RemoteError leaves
    // BuildFilterPanel.
    EXPECT_THROW(client.session.BuildFilterPanel(box, QStringLiteral("FrmBad")), remote::RemoteError);
}

} // namespace
