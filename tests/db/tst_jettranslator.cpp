/*
 * Tests the translation of Jet (Access) SQL into SQLite SQL, and the SQLite functions that the
 * translated statements call. Each fixture test creates a temporary database with the Jet
 * operators registered. It then builds ten tables, typed the way the client's schema types them,
 * and seeds them with rows around one fixed moment. The parameterised JetQueryTest cases run a Jet
 * statement through prepareJet and compare its rows, flattened by rows(), with an expected string.
 * The plain TEST cases call translateJet with an empty Catalog and no database, and check the
 * printed SQL, the syntax errors and the nesting limits.
 */
#include "db/Database.h"
#include "db/JetKind.h"
#include "db/JetSqlOperators.h"
#include "db/JetTranslator.h"
#include "text/JetDate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::db;

namespace {

// One column of a test table: width is passed to declaredType with the kind, and stays 0 where the
// kind takes no width.
struct ColumnDeclaration {
    const char* name;
    JetKind kind;
    int width = 0;
};

// A table declared as the company schema declares its columns: date-times refuse text, booleans
// store false for NULL, texts compare without regard to case.
QString createTable(const char* table, std::initializer_list<ColumnDeclaration> columns)
{
    // The column definitions, in declaration order, joined with commas into one CREATE TABLE
    // statement.
    QStringList definitions;
    for (const ColumnDeclaration& column : columns) {
        const QString name = QString::fromLatin1(column.name);
        // An AutoNumber column skips declaredType and becomes SQLite's rowid alias, so every
        // table's Aut_ID counts 1, 2, 3… in insertion order, which the "order by Aut_ID" cases
        // rely on.
        if (column.kind == JetKind::AutoNumber) {
            definitions.append(name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT"));
            continue;
        }
        // Every other kind takes its declared type name from declaredType; the constraints below
        // are then appended for three groups of kinds.
        QString definition = name + u' ' + declaredType(ColumnType{column.kind, column.width});
        if (column.kind == JetKind::DateTime)
            definition += QStringLiteral(" CHECK(typeof(%1) IN ('real','integer','null'))").arg(name);
        else if (column.kind == JetKind::YesNo)
            definition += QStringLiteral(" NOT NULL ON CONFLICT REPLACE DEFAULT 0");
        else if (column.kind == JetKind::Text || column.kind == JetKind::Memo)
            definition += QStringLiteral(" COLLATE NOCASE");
        // Text and Memo columns get NOCASE, which is why P_VIP='abc' finds "ABC" in the text
        // cases.
        definitions.append(definition);
    }
    // Each statement ends in ";", so schema() can concatenate several of them for one exec call.
    return QStringLiteral("CREATE TABLE %1(%2);").arg(QString::fromLatin1(table), definitions.join(u", "));
}

// Builds exactly ten tables; the MSysObjects case that counts user tables expects this number.
QString schema()
{
    using enum JetKind;
    const ColumnDeclaration id{"Aut_ID", AutoNumber};
    // D_XFMaster and D_XFMasterRoom get identical columns, so the UNION cases line up their
    // columns by position.
    const auto bills = [&](const char* table) {
        return createTable(table, {id, {"BNo", Text, 50}, {"OpenDate", DateTime}, {"GType", Long},
                                   {"BCAut_ID", Long}, {"Total", Currency}, {"EFD", Text, 10}});
    };
    return createTable("D_XFOrder", {id, {"ONO", Text, 50}, {"EFD", Text, 10}, {"ODate", DateTime},
                                     {"ODTime", DateTime}, {"OOTime", DateTime}, {"OType", Long},
                                     {"isAuto", YesNo}, {"OMNum", Long}})
        + createTable("P_VIP", {id, {"P_VIP", Text, 50}, {"VIPName", Text, 50}, {"VIPMoney", Currency},
                                {"VIPRecord", Long}, {"isXQ", YesNo}, {"EndDate", DateTime}})
        + createTable("D_XFLog", {id, {"R_ID", Text, 50}, {"BNo", Text, 50}, {"HappenTime", DateTime},
                                  {"HLOG", Memo}, {"Operator", Text, 50}})
        + createTable("B_User", {id, {"U_ID", Text, 50}, {"isSys", YesNo}})
        + createTable("S_Model", {id, {"M_ID", Text, 50}, {"MType", Text, 50}, {"MName", Text, 50},
                                  {"MTag", Text, 50}})
        + createTable("B_UserRight", {id, {"UserAut_ID", Long}, {"M_ID", Text, 50}, {"MType", Text, 50},
                                      {"MName", Text, 50}, {"MTag", Text, 50}, {"isSys", YesNo},
                                      {"isUse", YesNo}})
        + bills("D_XFMaster") + bills("D_XFMasterRoom")
        + createTable("S_GathType", {id, {"GType", Long}, {"GTName", Text, 50}})
        + createTable("B_XFRoom", {id, {"R_ID", Text, 50}, {"EFD", Text, 10}, {"RStatus", Long}, {"BNo", Text, 50}});
}

// A local-time QDateTime, since no time spec is given; seconds default to 0 for the whole-minute
// seeds.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// A time of day as the Jet day value that the due-time cases add to a date column: ODTime+OOTime
// is the due moment.
QVariant timeOfDay(int hour, int minute) { return toJetDays(QTime(hour, minute)); }

// A value as the tests spell it: NULL, whole and fractional numbers without a trailing ".0"
// (a REAL is told from an INTEGER by the cases that care), texts as they are.
QString text(const QVariant& value)
{
    // An invalid QVariant is how both scalar() and a NULL column value arrive here.
    if (!value.isValid())
        return QStringLiteral("NULL");
    // 'g' with 15 significant digits prints 12.0 as "12" and 12.5 as "12.5". It also hides binary
    // noise, so 1/3*3 prints "1".
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    // Integers and texts fall through to QVariant's own text form.
    return value.toString();
}

class JetTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp aborts the test before a database is opened in a missing directory.
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(Database::open(m_dir.filePath(QStringLiteral("jet.db")), OpenMode::Create));
        // Translated SQL calls functions such as jet_left (see JetFunctionsAreRenamedOthersKept).
        // They must therefore exist on this connection before any Jet statement is prepared.
        registerJetOperators(m_db->handle());
        m_db->exec(schema());
        seed();
    }

    // Runs plain SQLite, not Jet, so seed values are stored as bound: true is seeded as -1, not
    // translated from "true".
    void insert(const QString& sql, const QList<QVariantList>& rows)
    {
        Statement statement = m_db->prepare(sql);
        for (const QVariantList& row : rows) {
            // bindAll binds the row's values by position; reset afterwards lets the same prepared
            // statement take the next row.
            statement.bindAll(row).execute();
            statement.reset();
        }
    }

    // Rows around one "now" of 2024-05-01 10:00:00 and a reservation lead of 30 minutes.
    void seed()
    {
        // The null QVariant marks a missing value in the seed rows.
        const QVariant none;
        // With a 30-minute lead, O1 (10:29) is due at 09:59, before 10:00, and O2 (10:31) is due
        // at 10:01, after it. O5 (04-30 23:50) is due at 23:20, before 23:21. O3 has the same time
        // as O1 but is not automatic.
        insert(QStringLiteral("INSERT INTO D_XFOrder(ONO, EFD, ODTime, OOTime, OType, isAuto) VALUES (?,?,?,?,?,?)"),
               {
                   {"O1", "A", at(2024, 5, 1), timeOfDay(10, 29), 0, -1},   // due a minute ago
                   {"O2", "A", at(2024, 5, 1), timeOfDay(10, 31), 0, -1},   // due in a minute
                   {"O3", "A", at(2024, 5, 1), timeOfDay(10, 29), 0, none}, // never set automatic
                   {"O4", "A", at(2024, 5, 1), timeOfDay(10, 29), 0, -1},
                   {"O5", "A", at(2024, 4, 30), timeOfDay(23, 50), 0, -1},
               });
        // "ABC" has a NULL VIPName for the NULL-concatenation cases, and "2024-05-01" is a code
        // that only looks like a date. ABC has isXQ 0; the other two rows have -1.
        insert(QStringLiteral("INSERT INTO P_VIP(P_VIP, VIPName, VIPMoney, VIPRecord, isXQ, EndDate) VALUES (?,?,?,?,?,?)"),
               {
                   {"ABC", none, 12.0, 100, 0, at(2024, 5, 31)},
                   {"vip2", "Li", 12.5, 7, -1, at(2024, 6, 15, 8)},
                   {"2024-05-01", "Wang", 0.0, 0, -1, none},
               });
        // Users get Aut_IDs 1 and 2; user 1 is a system user (-1), user 2 is not (0).
        insert(QStringLiteral("INSERT INTO B_User(U_ID, isSys) VALUES (?,?)"), {{"00", -1}, {"01", 0}});
        insert(QStringLiteral("INSERT INTO S_Model(M_ID, MType, MName, MTag) VALUES (?,?,?,?)"),
               {{"M01", "t", "Rooms", "1001"}, {"M02", "t", "Goods", "1002"}});
        // User 1 already holds M01, with NULL type, name and tag, so the rights refresh adds only
        // the three missing pairs.
        insert(QStringLiteral("INSERT INTO B_UserRight(UserAut_ID, M_ID, isSys, isUse) VALUES (?,?,?,?)"),
               {{1, "M01", -1, -1}});
        // One INSERT template for both bill tables; %1 takes the table name.
        const QString bill = QStringLiteral("INSERT INTO %1(BNo, OpenDate, GType, BCAut_ID, Total, EFD) VALUES (?,?,?,?,?,?)");
        insert(bill.arg(QStringLiteral("D_XFMaster")),
               {
                   {"B1", at(2024, 5, 1, 9), 0, 7, 10.0, "A"},
                   {"B2", at(2024, 5, 2, 18), 1, 7, 20.5, "A"},
                   {"B3", at(2024, 5, 3), 9, 8, 5.0, "B"},
               });
        // B2 is repeated in the room table with GType -1, so GType>=0 filters keep only B4 from
        // this table, while UNION ALL counts B2 twice.
        insert(bill.arg(QStringLiteral("D_XFMasterRoom")),
               {{"B2", at(2024, 5, 2, 18), -1, 7, 20.5, "A"}, {"B4", at(2024, 5, 2, 20), 0, 7, 7.0, "A"}});
        insert(QStringLiteral("INSERT INTO S_GathType(GType, GTName) VALUES (?,?)"),
               {{-1, "joint"}, {0, "cash"}, {1, "signed"}});
        // Only R02 (B1) and R05 (B2) point at bills; the free rooms carry an empty BNo, not NULL.
        insert(QStringLiteral("INSERT INTO B_XFRoom(R_ID, EFD, RStatus, BNo) VALUES (?,?,?,?)"),
               {{"R01", "A", 0, ""}, {"R02", "A", 1, "B1"}, {"R03", "A", 0, ""}, {"R04", "B", 0, ""},
                {"R05", "A", 1, "B2"}});
    }

    // The rows of a Jet statement as "a|b; c|d".
    QString rows(QStringView jetSql, const QVariantList& parameters = {})
    {
        // prepareJet translates and then prepares; the parameters are bound by position before the
        // first step.
        Statement statement = m_db->prepareJet(jetSql);
        statement.bindAll(parameters);
        QStringList rows;
        // No rows give an empty string, which the "where 1<>1" case expects.
        while (statement.step()) {
            QStringList values;
            for (int i = 0; i < statement.columnCount(); ++i)
                values.append(text(statement.value(i)));
            rows.append(values.join(u'|'));
        }
        return rows.join(QStringLiteral("; "));
    }

    // Returns what Statement::execute returns, which the tests compare with the number of rows a
    // statement changed.
    int execute(QStringView jetSql) { return m_db->prepareJet(jetSql).execute(); }

    // One value of our own SQL.
    QVariant scalar(QStringView sql)
    {
        // Plain SQLite, untranslated, so the stored value and type show as they are, such as a
        // date as its REAL day number. No row gives an invalid QVariant.
        Statement statement = m_db->prepare(sql);
        return statement.step() ? statement.value(0) : QVariant();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

// intent doubles as the gtest instance name, so it holds only letters, digits and underscores;
// expected is in rows()'s "a|b; c|d" form.
struct Case {
    const char* intent;
    const char* jet;
    const char* expected;
};

// Makes gtest print a failing case by its intent rather than by the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.intent; }

class JetQueryTest : public JetTranslatorTest, public ::testing::WithParamInterface<Case> {};

// On failure, the message also shows the SQLite text the Jet statement became.
TEST_P(JetQueryTest, ReturnsJetsRows)
{
    const Case& c = GetParam();
    EXPECT_EQ(rows(QString::fromUtf8(c.jet)).toStdString(), c.expected)
        << c.jet << "\n  ran as: " << m_db->translateJet(QString::fromUtf8(c.jet)).toStdString();
}

// The lapse case adds the lead instead: O2 lapses at 11:01, after 11:00, and every other order
// lapses by 10:59. "ODTime-1" subtracts one day, so 05-01 minus 1 is 04-30 and passes, while O5
// already fails ODTime>=05-01.
const Case kDueTimes[] = {
    {"reservation_due_with_lead",
     "select ONO from D_XFOrder where EFD='A' and OType=0 and isAuto=true and "
     "(ODTime+OOTime-30/1440)<='2024-05-01 10:00:00' order by ONO",
     "O1; O4; O5"},
    {"reservation_due_just_before_midnight",
     "select ONO from D_XFOrder where isAuto=true and (ODTime+OOTime-30/1440)<='2024-04-30 23:21:00'", "O5"},
    {"reservation_lapse_with_hash_date",
     "select ONO from D_XFOrder where (ODTime+OOTime+30/1440)<=#2024-05-01 11:00:00# order by ONO",
     "O1; O3; O4; O5"},
    {"day_before_upper_bound", "select ONO from D_XFOrder where ODTime>=#2024-05-01# and (ODTime-1)<=#2024-04-30#",
     "O1; O2; O3; O4"},
};
INSTANTIATE_TEST_SUITE_P(DueTimes, JetQueryTest, ::testing::ValuesIn(kDueTimes),
                         [](const auto& info) { return std::string(info.param.intent); });

// Jet's true is -1 and a comparison yields -1 or 0. sum(isAuto) is therefore four times -1 = -4,
// and sum(isAuto = false) is -1, since only O3 matches. An isAuto of 1 equals neither true nor
// false.
const Case kBooleans[] = {
    {"true_is_minus_one", "select ONO from D_XFOrder where isAuto=true order by ONO", "O1; O2; O4; O5"},
    {"one_is_not_true", "select count(*) from D_XFOrder where isAuto=1", "0"},
    {"minus_one_is_true", "select count(*) from D_XFOrder where isAuto=-1", "4"},
    {"false_matches_never_set", "select ONO from D_XFOrder where isAuto=false", "O3"},
    {"not_true_matches_never_set", "select ONO from D_XFOrder where isAuto<>true", "O3"},
    {"not_false_matches_set", "select count(*) from D_XFOrder where isAuto<>false", "4"},
    {"true_on_the_left", "select P_VIP from P_VIP where True=isXQ order by Aut_ID", "vip2; 2024-05-01"},
    {"parenthesised_true", "select P_VIP from P_VIP where isXQ=(false)", "ABC"},
    {"literals_as_values", "select true, false", "-1|0"},
    {"truth_values_of_expressions", "select 1 < 2, not 1 < 2, isAuto = true from D_XFOrder where ONO='O1'", "-1|0|-1"},
    {"sum_of_true_values", "select sum(isAuto), sum(isAuto = false) from D_XFOrder", "-4|-1"},
    {"not_of_a_comparison", "select P_VIP from P_VIP where not isXQ=true", "ABC"},
};
INSTANTIATE_TEST_SUITE_P(Booleans, JetQueryTest, ::testing::ValuesIn(kBooleans),
                         [](const auto& info) { return std::string(info.param.intent); });

const Case kArithmetic[] = {
    {"slash_divides_integers_as_floating", "select 100/8, 30/1440*1440, 7/2", "12.5|30|3.5"},
    {"slash_on_integer_column", "select VIPRecord/8 from P_VIP where P_VIP='ABC'", "12.5"},
    {"slash_on_money_column", "select VIPMoney/8 from P_VIP where P_VIP='ABC'", "1.5"},
    {"backslash_rounds_half_to_even_and_truncates", "select 7 \\ 2, -7 \\ 2, 7.5 \\ 2, 2.5 \\ 1, 3.5 \\ 1, '9' \\ 2",
     "3|-3|4|2|4|4"},
    {"mod_takes_sign_of_dividend", "select 10 Mod 3, -7 Mod 2, 7.5 Mod 2, 6.5 Mod 4", "1|-1|0|2"},
    {"backslash_binds_tighter_than_mod", "select 10 Mod 4 \\ 2", "0"},
    {"mod_binds_tighter_than_plus", "select 1 + 10 Mod 3", "2"},
    {"times_binds_tighter_than_backslash", "select 2 + 7 \\ 2 * 2", "3"},
    {"plus_binds_tighter_than_ampersand", "select 1 + 2 & 3, 2 * 3 & 4", "33|64"},
    {"ampersand_binds_tighter_than_comparison", "select 'a' & 1 = 'a1'", "-1"},
    {"null_operands", "select Null \\ 2, 5 Mod Null, Null / 0, 5 / Null", "NULL|NULL|NULL|NULL"},
    {"unary_minus", "select -VIPRecord - -3 from P_VIP where P_VIP='vip2'", "-4"},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, JetQueryTest, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return std::string(info.param.intent); });

// "&" treats one NULL as empty but two NULLs as NULL, and writes numbers plainly: 12.0 as "12",
// 0.1+0.2 as "0.3", 1e20 as "1E+20". "+" concatenates only two texts; it adds a text to a number
// and gives NULL with a NULL. The comparisons ignore case through the columns' NOCASE collation.
const Case kTexts[] = {
    {"ampersand_takes_null_as_empty", "select VIPName & P_VIP from P_VIP where P_VIP='ABC'", "ABC"},
    {"ampersand_of_nulls_is_null", "select Null & Null, VIPName & Null from P_VIP where P_VIP='ABC'", "NULL|NULL"},
    {"ampersand_writes_numbers_plainly", "select VIPMoney & 'Y' from P_VIP order by Aut_ID", "12Y; 12.5Y; 0Y"},
    {"ampersand_of_numbers", "select 1 & 2, 0.5 & '', 0.1 + 0.2 & '', 1e20 & ''", "12|0.5|0.3|1E+20"},
    {"ampersand_writes_dates_as_dates", "select BNo & ' ' & OpenDate & ' ' & #2024-05-03# from D_XFMaster where BNo='B1'",
     "B1 2024-05-01 09:00:00 2024-05-03"},
    {"plus_of_texts_concatenates", "select 'a' + 'b', P_VIP + VIPName from P_VIP where P_VIP='vip2'", "ab|vip2Li"},
    {"plus_of_text_and_number_adds", "select 1 + '2'", "3"},
    {"plus_of_text_and_null_is_null", "select P_VIP + VIPName from P_VIP where P_VIP='ABC'", "NULL"},
    {"codes_compare_without_case", "select VIPMoney from P_VIP where P_VIP='abc'", "12"},
    {"codes_in_list_without_case", "select count(*) from P_VIP where P_VIP in ('abc','VIP2')", "2"},
    {"like_with_ansi_wildcards", "select P_VIP from P_VIP where P_VIP like '%ip%'", "vip2"},
    {"double_quoted_text", "select \"it's\", \"say \"\"hi\"\"\"", "it's|say \"hi\""},
    {"literals_are_left_alone",
     "select 'a#b#c' & ' x & y' & ' select top 5 * from MSysObjects' & \" true [P_VIP]\"",
     "a#b#c x & y select top 5 * from MSysObjects true [P_VIP]"},
    {"literal_in_where_is_left_alone", "select count(*) from P_VIP where P_VIP='top 1 & #2024-01-01#'", "0"},
    {"date_like_text_against_text_column", "select VIPName from P_VIP where P_VIP='2024-05-01'", "Wang"},
};
INSTANTIATE_TEST_SUITE_P(Texts, JetQueryTest, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.intent); });

// A quoted text compared with a date column is read as a date, so '2024-05-31' equals ABC's
// midnight EndDate. 'soon' is no date and stays text. SQLite orders every number before every
// text, so the two non-NULL EndDates count and the NULL one does not.
const Case kDates[] = {
    {"quoted_date_against_date_column", "select P_VIP from P_VIP where EndDate<'2024-06-01'", "ABC"},
    {"quoted_date_equals_whole_day", "select P_VIP from P_VIP where EndDate='2024-05-31'", "ABC"},
    {"quoted_date_time_on_the_left", "select P_VIP from P_VIP where '2024-06-15 08:00:00'=EndDate", "vip2"},
    {"quoted_dates_in_between", "select BNo from D_XFMaster where OpenDate between '2024-05-01' and '2024-05-02 23:59:59' order by BNo",
     "B1; B2"},
    {"quoted_dates_in_list", "select BNo from D_XFMaster where OpenDate in ('2024-05-03', '2024-05-01 09:00:00') order by BNo",
     "B1; B3"},
    {"hash_dates_in_between", "select BNo from D_XFMaster where OpenDate between #2024-05-02# and #2024-05-03# order by BNo",
     "B2; B3"},
    {"quoted_date_through_union_derived_table",
     "Select BNo from (Select Aut_ID,BNo,OpenDate,GType from D_XFMaster where GType>=0 union "
     "Select Aut_ID,BNo,OpenDate,GType from D_XFMasterRoom where GType>=0) M where OPenDate>='2024-05-02' order by BNo",
     "B2; B3; B4"},
    {"quoted_date_against_scalar_subquery", "select count(*) from P_VIP where (select max(OpenDate) from D_XFMaster)>'2024-05-02'", "3"},
    {"text_that_is_no_date_stays_text", "select count(*) from P_VIP where EndDate<'soon'", "2"},
};
INSTANTIATE_TEST_SUITE_P(Dates, JetQueryTest, ::testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.intent); });

// TOP becomes a LIMIT, and on a UNION it limits only the first branch. The summed union is A: 10 +
// 20.5 + 20.5 + 7 = 58, while B's 5 fails "having > 6". In the joins B3 drops out because GType 9
// has no S_GathType row. MSysObjects lists exactly the ten tables of schema(), and its name
// comparison ignores case.
const Case kShapes[] = {
    {"top_becomes_limit", "select top 2 R_ID from B_XFRoom where (EFD='A') and RStatus=0 order by R_ID", "R01; R03"},
    {"top_with_parenthesised_count", "select top (1+1) R_ID from B_XFRoom order by R_ID desc", "R05; R04"},
    {"top_of_first_union_branch_only",
     "select top 1 BNo from D_XFMaster union select BNo from D_XFMasterRoom order by BNo", "B1; B2; B4"},
    {"union_all_keeps_equal_rows", "select BNo from D_XFMaster where BNo='B2' union all select BNo from D_XFMasterRoom where BNo='B2'",
     "B2; B2"},
    {"system_objects_lists_user_tables", "Select count(*) from MSysObjects where Type=1 and flags=0", "10"},
    {"system_objects_by_name", "Select Name from MSysObjects where Type=1 and flags=0 and Name='p_vip'", "P_VIP"},
    {"nested_parenthesised_joins",
     "select D.BNo, G.GTName, R.R_ID from ((D_XFMaster D inner join S_GathType G on D.GType=G.GType) "
     "inner join B_XFRoom R on R.BNo=D.BNo) order by D.BNo",
     "B1|cash|R02; B2|signed|R05"},
    {"derived_union_joined",
     "select BNo, GTName from (select D.*,G.GTName from (select * from D_XFMaster where EFD='A' union "
     "select * from D_XFMasterRoom where EFD='A' and GType>=0) D inner join S_GathType G on D.GType=G.GType) DD order by BNo",
     "B1|cash; B2|signed; B4|cash"},
    {"union_summed_again",
     "select EFD, sum(Total) as Total from (select EFD, Total from D_XFMaster union all select EFD, Total from D_XFMasterRoom) Md "
     "group by EFD having sum(Total)>6 order by EFD",
     "A|58"},
    {"distinctrow_over_one_table_is_ignored", "select distinctrow EFD from B_XFRoom order by EFD", "A; A; A; A; B"},
    {"bracketed_names", "select [P_VIP] from [P_VIP] where [VIPName] is null", "ABC"},
    {"iif", "select IIf(VIPMoney>12,'rich','poor') from P_VIP order by Aut_ID", "poor; rich; poor"},
    {"exists_and_not_in",
     "select R_ID from B_XFRoom R where exists (select * from D_XFMaster M where M.BNo=R.BNo) and "
     "R_ID not in ('R05') order by R_ID",
     "R02"},
    {"where_one_differs_from_one", "Select * from D_XFMaster where 1<>1", ""},
    {"trailing_semicolon", "select count(*) from B_User;", "2"},
};
INSTANTIATE_TEST_SUITE_P(Shapes, JetQueryTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.intent); });

// Two users times two models make four pairs. "1M01" is already present as UserAut_ID & M_ID, so
// three rows are added, ordered by U.Aut_ID, an alias from inside the derived table Tmp, and then
// by M_ID. isUse copies the user's isSys.
TEST_F(JetTranslatorTest, InnerAliasInOrderByAndNotInOfConcatenations)
{
    // The rights refresh: every operator gets every command it lacks, in operator order.
    execute(u"insert into B_UserRight(UserAut_ID,M_ID,MType,MName,MTag,isSys,isUse) "
            u"select Aut_ID,M_ID,MType,MName,MTag,isSys,isUse from (select U.Aut_ID,M.M_ID,MType,MName,MTag,"
            u"u.isSys,u.isSys as isUse from B_User u,S_Model M) Tmp where Aut_ID & M_ID not in "
            u"(select UserAut_ID & M_ID from B_UserRight) order by U.Aut_ID,M_ID");
    EXPECT_EQ(rows(u"select UserAut_ID, M_ID, MName, isUse from B_UserRight order by Aut_ID"),
              "1|M01|NULL|-1; 1|M02|Goods|-1; 2|M01|Rooms|0; 2|M02|Goods|0");
}

TEST_F(JetTranslatorTest, QuotedDatesWrittenIntoDateColumns)
{
    // The quoted date must be stored as the same REAL that toJetDays gives for 10:00, not as text.
    const double tenOClock = toJetDays(at(2024, 5, 1, 10));
    execute(u"Insert Into D_XFLog(R_ID,BNo,HappenTime,HLOG,Operator) values ('R01','B1','2024-05-01 10:00:00','opened','Li')");
    EXPECT_EQ(scalar(u"SELECT HappenTime FROM D_XFLog WHERE BNo='B1'"), QVariant(tenOClock));
    EXPECT_EQ(rows(u"select HLOG from D_XFLog where HappenTime=#2024-05-01 10:00:00#"), "opened");

    // In one UPDATE, the date column converts its quoted date, while the text column R_ID keeps
    // the same kind of text unchanged.
    execute(u"Update D_XFLog set HappenTime='2024-05-02 08:30:00', R_ID='2024-05-02' where BNo='B1'");
    EXPECT_EQ(scalar(u"SELECT HappenTime FROM D_XFLog"), QVariant(toJetDays(at(2024, 5, 2, 8, 30))));
    EXPECT_EQ(scalar(u"SELECT R_ID FROM D_XFLog"), QVariant(QStringLiteral("2024-05-02")));

    // By position in INSERT ... SELECT; a date text into a text column stays text.
    execute(u"insert into D_XFLog(BNo, HappenTime, HLOG) select BNo, '2024-05-03', '2024-05-03' from D_XFMaster where BNo='B3'");
    EXPECT_EQ(scalar(u"SELECT HappenTime FROM D_XFLog WHERE BNo='B3'"), QVariant(toJetDays(QDate(2024, 5, 3))));
    EXPECT_EQ(scalar(u"SELECT typeof(HLOG) FROM D_XFLog WHERE BNo='B3'"), QVariant(QStringLiteral("text")));

    // A date written into a text column is the date's text, as Jet writes it.
    execute(u"update D_XFLog set HLOG=#2024-05-04# where BNo='B3'");
    EXPECT_EQ(scalar(u"SELECT HLOG FROM D_XFLog WHERE BNo='B3'"), QVariant(QStringLiteral("2024-05-04")));

    // Without a column list the values follow the table's columns.
    execute(u"insert into S_GathType values (9, 5, 'card')");
    EXPECT_EQ(rows(u"select GTName from S_GathType where GType=5"), "card");
}

// 'tomorrow' is no date, so it reaches HappenTime as text and the column's CHECK refuses it.
TEST_F(JetTranslatorTest, TextThatIsNoDateIsRefusedByADateColumn)
{
    try {
        execute(u"Insert Into D_XFLog(BNo,HappenTime) values ('B9','tomorrow')");
        FAIL() << "a text was stored in a date column";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.isConstraint()) << error.message().toStdString();
    }
}

TEST_F(JetTranslatorTest, MoneyAndIntegerColumnsTakeFloatingQuotients)
{
    // 100.0/8 and 100/8 both give 12.5; the second UPDATE matching VIPMoney=12.5 shows the
    // fraction was kept in the money column.
    execute(u"update P_VIP set VIPMoney=100.0/8, VIPRecord=VIPRecord/8 where P_VIP='ABC'");
    EXPECT_EQ(scalar(u"SELECT VIPMoney FROM P_VIP WHERE P_VIP='ABC'"), QVariant(12.5));
    EXPECT_EQ(execute(u"update P_VIP set VIPMoney=VIPMoney-0.5 where P_VIP='ABC' and VIPMoney=12.5"), 1);
}

// A negative amount pasted after a minus gives "--", which SQLite would read as a comment and so
// lose the WHERE clause; in Jet it is arithmetic.
TEST_F(JetTranslatorTest, DoubleMinusIsArithmetic)
{
    // 100 - -10 gives 110 for ABC only; the unchanged 7 and 0 of the other rows prove the WHERE
    // was not read as a comment. The SET target is also table-qualified.
    EXPECT_EQ(execute(u"update P_VIP set P_VIP.VIPRecord=VIPRecord--10 where P_VIP='ABC'"), 1);
    EXPECT_EQ(rows(u"select VIPRecord from P_VIP order by Aut_ID"), "110; 7; 0");
}

TEST_F(JetTranslatorTest, DeleteForms)
{
    // Both the "*" and the "table.*" forms delete. 'b' finds R04's "B" through NOCASE, which
    // leaves three rooms for the last delete.
    EXPECT_EQ(execute(u"Delete * From B_XFRoom where R_ID='R01'"), 1);
    EXPECT_EQ(execute(u"Delete B_XFRoom.* From B_XFRoom where EFD='b'"), 1);
    EXPECT_EQ(execute(u"delete from B_XFRoom"), 3);
}

TEST_F(JetTranslatorTest, ParametersKeepTheirPositions)
{
    // VIPMoney > 12 leaves vip2 (12.5) but not ABC (exactly 12). In the TOP case the first value,
    // 2, still feeds the limit and 0 feeds RStatus, though LIMIT is printed after the WHERE. Rooms
    // with status 0 are R01, R03 and R04, of which two are returned.
    EXPECT_EQ(rows(u"select P_VIP from P_VIP where VIPMoney > ? and P_VIP <> ?", {12.0, "ABC"}), "vip2");
    // TOP moves to the end as LIMIT, its parameter keeps the first position.
    EXPECT_EQ(rows(u"select top (?) R_ID from B_XFRoom where RStatus = ? order by R_ID", {2, 0}), "R01; R03");
}

TEST_F(JetTranslatorTest, JetFunctionsAreRenamedOthersKept)
{
    // Only translates; nothing is prepared, so the printed text can be searched for the renamed
    // calls.
    const QString sql = m_db->translateJet(
        u"select Left(P_VIP, 2), Format(EndDate, 'yyyy-mm-dd'), Count(*), Sum(VIPMoney), max(EndDate) from P_VIP");
    EXPECT_TRUE(sql.contains(u"jet_left(P_VIP, 2)")) << sql.toStdString();
    EXPECT_TRUE(sql.contains(u"jet_format(EndDate, 'yyyy-mm-dd')")) << sql.toStdString();
    EXPECT_TRUE(sql.contains(u"Count(*)") && sql.contains(u"Sum(VIPMoney)") && sql.contains(u"max(EndDate)"))
        << sql.toStdString();
}

TEST_F(JetTranslatorTest, ZeroDivisorsFailAsInJet)
{
    // Each division by zero fails with DbError when the statement is stepped. 0.4 as a Mod divisor
    // rounds to 0, while as a dividend it gives 0 Mod 5 = 0.
    for (const char* statement : {"select 1/0", "select VIPMoney/0 from P_VIP", "select 5 \\ 0", "select 5 Mod 0.4"}) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(rows(QString::fromUtf8(statement)), DbError);
    }
    EXPECT_EQ(rows(u"select 0.4 Mod 5, 1/3 * 3"), "0|1");
}

// A failure names Jet's functions as the client wrote them and shows the client's own text.
TEST_F(JetTranslatorTest, ErrorsSpeakTheClientsJet)
{
    // A runtime failure keeps the function's spelling as the client wrote it ("cint") and appends
    // the client's Jet text, not the SQLite text.
    try {
        rows(u"select cint(P_VIP) from P_VIP");
        FAIL() << "CInt took a text that is no number";
    } catch (const DbError& error) {
        EXPECT_EQ(error.message().toStdString(), "Type mismatch in function cint (SQL: select cint(P_VIP) from P_VIP)");
    }
    // These fail at translation time with JetSyntaxError: unknown names, including SQLite's own
    // load_extension, and wrong argument counts.
    const struct {
        const char* jet;
        const char* message;
    } refused[] = {
        {"select Foo(1)", "Undefined function 'Foo' in expression."},
        {"select load_extension('x')", "Undefined function 'load_extension' in expression."},
        {"select left('abc')", "Wrong number of arguments used with function left in query expression."},
        {"select First(VIPMoney, 1) from P_VIP", "Wrong number of arguments used with function First in query expression."},
    };
    for (const auto& [jet, message] : refused) {
        try {
            m_db->translateJet(QString::fromUtf8(jet));
            ADD_FAILURE() << jet;
        } catch (const JetSyntaxError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// Operands get parentheses only where SQLite would group them otherwise than Jet, so long
// chains stay flat for SQLite's parser.
TEST(JetTranslatorPrinting, ParenthesesOnlyWherePrecedenceNeedsThem)
{
    // The translator keeps operands flat and adds parentheses only where needed. It keeps the ones
    // that change the meaning ((1 + 2) * 3, (a = 1 or b = 2)) and drops none of a unary minus's
    // operand. A comparison compared with true is negated, so its 1 or 0 becomes Jet's -1 or 0.
    const struct {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"delete from T where a = 1 + 2 * 3 - 4", "DELETE FROM T WHERE a = 1 + 2 * 3 - 4"},
        {"delete from T where a = 1 - (2 - 3)", "DELETE FROM T WHERE a = 1 - (2 - 3)"},
        {"delete from T where a = (1 + 2) * 3 or b = 4 and c = 5", "DELETE FROM T WHERE a = (1 + 2) * 3 OR b = 4 AND c = 5"},
        {"delete from T where (a = 1 or b = 2) and not c = 3", "DELETE FROM T WHERE (a = 1 OR b = 2) AND NOT c = 3"},
        {"delete from T where a = - -1 and b = -(1 + 2)", "DELETE FROM T WHERE a = - -1 AND b = -(1 + 2)"},
        {"delete from T where a is null and not b in (1, 2)", "DELETE FROM T WHERE a IS NULL AND NOT b IN (1, 2)"},
        {"delete from T where (a = 1) = true", "DELETE FROM T WHERE -(a = 1) = -1"},
    };
    // An empty Catalog: translation here knows no tables or column types, so no quoted text is
    // treated as a date.
    const Catalog catalog;
    for (const auto& [jet, sqlite] : cases)
        EXPECT_EQ(translateJet(QString::fromUtf8(jet), catalog).toStdString(), sqlite);
}

TEST(JetTranslatorSyntax, RefusesTextItCannotRead)
{
    // Empty or truncated text, unclosed quotes, brackets and # dates, an impossible date,
    // unbalanced parentheses, a second statement, statements other than SELECT, INSERT, UPDATE and
    // DELETE, and malformed TOP, JOIN, BETWEEN and NOT clauses must all throw JetSyntaxError.
    const char* const statements[] = {
        "",
        "select",
        "select * from",
        "select * from P_VIP where",
        "select 'not closed",
        "select \"not closed",
        "select [not closed",
        "select #2024-05-01",
        "select #2024-13-45#",
        "select * from P_VIP where a = 1)",
        "select (1 + 2",
        "update P_VIP set",
        "update P_VIP VIPMoney = 1",
        "delete P_VIP",
        "insert into P_VIP values",
        "insert into P_VIP (a, b) 1, 2",
        "select * from P_VIP; select 1",
        "select top percent * from P_VIP",
        "select top x * from P_VIP",
        "select a ! b from P_VIP",
        "select 12abc",
        "drop table P_VIP",
        "select * from P_VIP inner join B_User",
        "select a from b where c between 1",
        "select a from b where c not 1",
    };
    const Catalog catalog;
    for (const char* statement : statements)
        EXPECT_THROW(translateJet(QString::fromUtf8(statement), catalog), JetSyntaxError) << statement;
    // A NUL inside a literal must be refused rather than allowed to end the text early.
    const QString withNul = QStringLiteral("delete from P_VIP where P_VIP='a") + QChar(0) + QStringLiteral("' or 1=1");
    EXPECT_THROW(translateJet(withNul, catalog), JetSyntaxError);
}

TEST(JetTranslatorSyntax, MessageSaysWhereAndWhat)
{
    try {
        translateJet(u"select * from P_VIP where P_VIP = = 1", Catalog());
        FAIL();
    } catch (const JetSyntaxError& error) {
        // 35 is the one-based position of the second '=' in the statement.
        EXPECT_STREQ(error.what(), "Expected a value, found '=' at character 35");
    }
}

TEST(JetTranslatorSyntax, DeepNestingIsRefusedNotCrashed)
{
    const Catalog catalog;
    // 100,000 nested parentheses, a sum of 100,000 terms and 5,000 nested subqueries must each end
    // in JetSyntaxError rather than a crash.
    const QString parentheses = QString(u'(').repeated(100000) + u'1' + QString(u')').repeated(100000);
    EXPECT_THROW(translateJet(QStringLiteral("select ") + parentheses, catalog), JetSyntaxError);
    QString sum = QStringLiteral("select 1");
    for (int i = 0; i < 100000; ++i)
        sum += QStringLiteral("+1");
    EXPECT_THROW(translateJet(sum, catalog), JetSyntaxError);
    QString subqueries = QStringLiteral("1");
    for (int i = 0; i < 5000; ++i)
        subqueries = QStringLiteral("(select ") + subqueries + u')';
    EXPECT_THROW(translateJet(QStringLiteral("select ") + subqueries, catalog), JetSyntaxError);
    // A long chain of conditions, as the room lists build, is no nesting at all.
    QStringList rooms;
    for (int i = 0; i < 5000; ++i)
        rooms.append(QStringLiteral("R_ID='%1'").arg(i));
    // 5,000 conditions joined by OR must still translate.
    EXPECT_NO_THROW(translateJet(QStringLiteral("select R_ID from B_XFRoom where ") + rooms.join(u" or "), catalog));
}

} // namespace
