// The types the translator gives result columns, and how statements report them.
#include "db/Database.h"
#include "db/JetTranslator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::db;

namespace {

// Builds a catalog table whose columns keep the order they are listed in; that order matters,
// because the star_expands_in_place case expects the columns of D_XFDetail exactly as declared
// here.
CatalogTable table(const char* name, std::initializer_list<std::pair<const char*, ColumnType>> columns)
{
    CatalogTable result;
    result.name = QString::fromLatin1(name);
    for (const auto& [column, type] : columns) {
        CatalogColumn declared;
        declared.name = QString::fromLatin1(column);
        declared.type = type;
        result.columns.append(declared);
    }
    return result;
}

// A default ColumnType is what the translator gives an expression it leaves untyped, and the
// statement test compares against ColumnType{} for the same reason.
const ColumnType Unknown{};
const ColumnType Long{JetKind::Long};
const ColumnType Double{JetKind::Double};
const ColumnType Money{JetKind::Currency};
const ColumnType DateTime{JetKind::DateTime};
// Width 50 is part of the type, and the test compares widths, so Min(BNo) and max(BNo) must keep
// it.
const ColumnType Bill{JetKind::Text, 50};
const ColumnType Number{JetKind::AutoNumber};

const Catalog& catalog()
{
    // Built on the first call and reused by every parameterized case.
    static const Catalog tables = [] {
        Catalog result;
        result.addTable(table("D_XFDetail", {{"Aut_ID", Number}, {"BNo", Bill}, {"Total", Money}, {"UseTime", Long},
                                             {"BeginDate", DateTime}, {"isCal", ColumnType{JetKind::YesNo}}}));
        // Both bill tables share one column layout, so the union branches in the derived-table
        // case line up column for column.
        for (const char* bills : {"D_XFMaster", "D_XFMasterRoom"})
            result.addTable(table(bills, {{"Aut_ID", Number}, {"BNo", Bill}, {"GTotal", Money}}));
        return result;
    }();
    return tables;
}

// One parameter row: intent names the test instance, jet is the statement to translate, and types
// lists the expected type of each result column in order.
struct TypesCase {
    const char* intent;
    const char* jet;
    std::vector<ColumnType> types;
};

// Lets gtest print the intent for a failing case instead of the struct's raw bytes.
void PrintTo(const TypesCase& c, std::ostream* os) { *os << c.intent; }

class ResultTypesTest : public ::testing::TestWithParam<TypesCase> {};

TEST_P(ResultTypesTest, FollowJetsTypesOfMoneyDatesAndAggregates)
{
    const TypesCase& c = GetParam();
    const QList<ColumnType> types = translateJetStatement(QString::fromUtf8(c.jet), catalog()).resultTypes;
    // The count is asserted first so the loop cannot index past the end of the result; the last
    // case expects only one type, {Long}, because the star over an unknown table adds no columns.
    ASSERT_EQ(size_t(types.size()), c.types.size()) << c.jet;
    for (size_t i = 0; i < c.types.size(); ++i) {
        // Kinds are compared as int so a failure message prints the kind as a number.
        EXPECT_EQ(int(types[qsizetype(i)].kind), int(c.types[i].kind)) << c.jet << ", column " << i;
        EXPECT_EQ(types[qsizetype(i)].width, c.types[i].width) << c.jet << ", column " << i;
    }
}

// Wrappers such as nz, unary minus and parentheses keep an aggregate's type, and arithmetic on
// Currency stays Currency. Arithmetic on a Long (UseTime+1), a date minus a date, and an iif whose
// branches differ all become Unknown.
const TypesCase kTypes[] = {
    {"plain_columns_keep_their_type", "select BNo, Total from D_XFDetail", {Bill, Money}},
    {"sum_min_max_take_the_column_type", "select sum(Total), Min(BNo), max(BeginDate) from D_XFDetail",
     {Money, Bill, DateTime}},
    {"count_is_long_avg_is_double", "select count(*), Count(BNo), avg(UseTime) from D_XFDetail", {Long, Long, Double}},
    {"sum_of_yes_no_counts", "select sum(isCal) from D_XFDetail", {Long}},
    {"wrappers_keep_the_aggregate_type", "select nz(sum(Total),0), -Sum(d.Total), (max(UseTime)) from D_XFDetail d",
     {Money, Money, Long}},
    {"money_expressions_are_money", "select Total*2, Total-1.5, sum(Total*2), nz(Total,0), CCur(UseTime) from D_XFDetail",
     {Money, Money, Money, Money, Money}},
    {"date_expressions_are_date_times",
     "select BeginDate+1, DateAdd('d',1,BeginDate), Date(), iif(1=1, BeginDate, Null), #2024-05-01#, "
     "TimeSerial(1,2,3) from D_XFDetail",
     {DateTime, DateTime, DateTime, DateTime, DateTime, DateTime}},
    {"other_expressions_are_left_to_values",
     "select UseTime+1, 'No', BeginDate-BeginDate, Total/2, iif(1=1, BeginDate, ''), isCal=true from D_XFDetail",
     {Unknown, Unknown, Unknown, Unknown, Unknown, Unknown}},
    {"star_expands_in_place", "select *, count(*) as N from D_XFDetail group by Aut_ID",
     {Number, Bill, Money, Long, DateTime, ColumnType{JetKind::YesNo}, Long}},
    {"columns_of_a_union_in_a_derived_table",
     "select sum(GTotal) as T, max(BNo) from (select GTotal, BNo from D_XFMaster union select GTotal, BNo from "
     "D_XFMasterRoom) M",
     {Money, Bill}},
    {"aggregate_of_an_aggregate_column", "select max(T) from (select sum(Total) as T from D_XFDetail group by BNo) X",
     {Money}},
    {"a_union_is_typed_by_its_first_branch", "select BNo, count(*) from D_XFMaster group by BNo union select 'x', 1",
     {Bill, Long}},
    {"writes_have_no_result", "update D_XFDetail set Total=1", {}},
    {"a_star_over_an_unknown_table_gives_too_few", "select *, count(*) from NoSuchTable", {Long}},
};

// Each instance is named after its intent, so intents must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Translator, ResultTypesTest, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.intent); });

// Statements of client SQL report the translator's types for expressions, and only when the
// types line up with the columns.
TEST(ResultTypesOfStatements, ExpressionColumnsOfClientSqlAreTyped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Database db = Database::open(dir.filePath(QStringLiteral("types.db")), OpenMode::Create);
    // Total is declared CURRENCY_REAL, and the view exists so that a star over something the
    // catalog does not hold can be tried.
    db.exec(u"CREATE TABLE D_XFDetail(Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT, BNo VARCHAR(50), Total CURRENCY_REAL);"
            u"CREATE VIEW Lines AS SELECT BNo, Total FROM D_XFDetail;");

    // prepareJet translates the statement, so its columns carry the translator's types.
    Statement sums = db.prepareJet(u"select BNo, sum(Total) as T, count(*) as N, Total*2 as Twice from D_XFDetail");
    EXPECT_EQ(sums.column(0).type, (ColumnType{JetKind::Text, 50}));
    EXPECT_EQ(sums.column(0).baseTable, QStringLiteral("D_XFDetail"));
    EXPECT_EQ(sums.column(1).type, ColumnType{JetKind::Currency});
    EXPECT_EQ(sums.column(2).type, ColumnType{JetKind::Long});
    EXPECT_EQ(sums.column(3).type, ColumnType{JetKind::Currency});
    // Only plain columns name a base table; an aggregate such as sum(Total) has none.
    EXPECT_TRUE(sums.column(1).baseTable.isEmpty());

    // The catalog holds tables, not views: the * over the view is not known, so no type is given
    // rather than the count's type landing on another column.
    Statement overView = db.prepareJet(u"select *, count(*) as N from Lines");
    // The view's two columns plus N make three; N stays untyped because the star could not be
    // expanded to line the types up.
    ASSERT_EQ(overView.columnCount(), 3);
    EXPECT_EQ(overView.column(2).type, ColumnType{});

    // Our own SQL is never translated, so its expressions stay untyped.
    EXPECT_EQ(db.prepare(u"SELECT sum(Total) FROM D_XFDetail").column(0).type, ColumnType{});
}

} // namespace
