#include "db/JetFunctions.h"
#include "db/JetLikePattern.h"

#include "text/JetDate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <iomanip>
#include <ostream>
#include <vector>

using namespace kv;
using namespace kv::db;

namespace {

// One SQLite result, or the statement's error.
struct SqlValue {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QString text;   // the text value, or the error message when type is 0
};

SqlValue null() { return {}; }
SqlValue integer(qint64 value) { return {SQLITE_INTEGER, value, 0, {}}; }
SqlValue real(double value) { return {SQLITE_FLOAT, 0, value, {}}; }
SqlValue text(const QString& value) { return {SQLITE_TEXT, 0, 0, value}; }
SqlValue error(const QString& message) { return {0, 0, 0, message}; }

// A day number as the database stores it.
SqlValue day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0, int second = 0)
{
    return real(toJetDays(QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute, second))));
}

bool operator==(const SqlValue& a, const SqlValue& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case SQLITE_INTEGER:
        return a.integer == b.integer;
    case SQLITE_FLOAT:
        return a.real == b.real || std::fabs(a.real - b.real) < 1e-12;
    case SQLITE_NULL:
        return true;
    }
    return a.text == b.text;
}

void PrintTo(const SqlValue& value, std::ostream* out)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        *out << "integer " << value.integer;
        break;
    case SQLITE_FLOAT:
        *out << "real " << std::setprecision(17) << value.real;
        break;
    case SQLITE_NULL:
        *out << "NULL";
        break;
    case SQLITE_TEXT:
        *out << "text '" << value.text.toStdString() << "'";
        break;
    default:
        *out << "error '" << value.text.toStdString() << "'";
    }
}

struct Case {
    const char* expression;
    SqlValue expected;
};

class JetFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        registerJetFunctions(m_db);
    }
    void TearDown() override { sqlite3_close(m_db); }

    SqlValue evaluate(const QString& expression)
    {
        const QByteArray sql = ("SELECT " + expression).toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return error(QString::fromUtf8(sqlite3_errmsg(m_db)));
        SqlValue result;
        if (sqlite3_step(statement) != SQLITE_ROW) {
            result = error(QString::fromUtf8(sqlite3_errmsg(m_db)));
        } else {
            result.type = sqlite3_column_type(statement, 0);
            result.integer = sqlite3_column_int64(statement, 0);
            result.real = sqlite3_column_double(statement, 0);
            result.text = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                sqlite3_column_bytes(statement, 0));
        }
        sqlite3_finalize(statement);
        return result;
    }

    void expectAll(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.expression);
            EXPECT_EQ(evaluate(QString::fromUtf8(c.expression)), c.expected);
        }
    }

    sqlite3* m_db = nullptr;
};

TEST_F(JetFunctionsTest, EveryListedNameIsCallableUnderItsSqlName)
{
    for (const QString& name : jetFunctionNames()) {
        SCOPED_TRACE(name.toStdString());
        const SqlValue found = evaluate("count(*) FROM pragma_function_list WHERE name = 'jet_"
                                        + name.toLower() + "'");
        EXPECT_GE(found.integer, 1);
    }
    EXPECT_EQ(jetFunctionNames().size(), 61);
    // SQLite's own functions of the same names keep their meaning.
    EXPECT_EQ(evaluate("round(2.5)"), real(3.0));
    EXPECT_EQ(evaluate("trim('  a  ')"), text("a"));
}

TEST_F(JetFunctionsTest, ClockFunctionsAreNotCachedAsDeterministic)
{
    const SqlValue flags = evaluate(
        "group_concat(name || ':' || ((flags & 0x800) != 0), ',') FROM "
        "(SELECT DISTINCT name, flags FROM pragma_function_list "
        " WHERE name IN ('jet_now', 'jet_date', 'jet_time', 'jet_year') ORDER BY name)");
    EXPECT_EQ(flags, text("jet_date:0,jet_now:0,jet_time:0,jet_year:1"));

    const double before = toJetDays(QDateTime::currentDateTime()) - 1.0 / 86400;
    const SqlValue now = evaluate("jet_now()");
    const double after = toJetDays(QDateTime::currentDateTime()) + 1.0 / 86400;
    ASSERT_EQ(now.type, SQLITE_FLOAT);
    EXPECT_GE(now.real, before);
    EXPECT_LE(now.real, after);
    EXPECT_EQ(evaluate("jet_date() = jet_datevalue(jet_now()) OR jet_time() < 0.001"), integer(1));
    EXPECT_EQ(evaluate("jet_time() >= 0 AND jet_time() < 1"), integer(1));
}

TEST_F(JetFunctionsTest, ConditionalsAndNull)
{
    expectAll({
        {"jet_iif(1, 'a', 'b')", text("a")},
        {"jet_iif(0, 'a', 'b')", text("b")},
        {"jet_iif(-1, 1, 2)", integer(1)},
        {"jet_iif(NULL, 'a', 'b')", text("b")},
        {"jet_iif('True', 1, 2)", integer(1)},
        {"jet_iif('0', 1, 2)", integer(2)},
        {"jet_nz(NULL, 5)", integer(5)},
        {"jet_nz(NULL)", text("")},
        {"jet_nz(3, 5)", integer(3)},
        {"jet_nz('', 5)", text("")},
        {"jet_isnull(NULL)", integer(-1)},
        {"jet_isnull(0)", integer(0)},
        {"jet_isnull('')", integer(0)},
    });
}

TEST_F(JetFunctionsTest, NumberConversionsRoundAsJetDoes)
{
    expectAll({
        {"jet_cint(2.5)", integer(2)},
        {"jet_cint(3.5)", integer(4)},
        {"jet_cint(-2.5)", integer(-2)},
        {"jet_cint('12.5')", integer(12)},
        {"jet_cint(-32768.5)", integer(-32768)},
        {"jet_clng(2.5)", integer(2)},
        {"jet_clng(2147483646.5)", integer(2147483646)},
        {"jet_cdbl('1,234.5')", real(1234.5)},
        {"jet_cdbl(' -1.5E2 ')", real(-150)},
        {"jet_cdbl('&H10')", real(16)},
        {"jet_ccur(1.23455)", real(1.2346)},
        {"jet_ccur(1.23445)", real(1.2344)},
        {"jet_cbool(5)", integer(-1)},
        {"jet_cbool(0)", integer(0)},
        {"jet_cbool('TRUE')", integer(-1)},
        {"jet_cbool('false')", integer(0)},
        {"jet_int(-1.5)", real(-2)},
        {"jet_int(1.5)", real(1)},
        {"jet_int(-3)", integer(-3)},
        {"jet_fix(-1.5)", real(-1)},
        {"jet_fix(1.9)", real(1)},
        {"jet_abs(-2.5)", real(2.5)},
        {"jet_abs(-9007199254740993)", integer(9007199254740993)},
        {"jet_round(2.5)", real(2)},
        {"jet_round(3.5)", real(4)},
        {"jet_round(-2.5)", real(-2)},
        {"jet_round(2.675, 2)", real(2.68)},
        {"jet_round(2.665, 2)", real(2.66)},
        {"jet_round(1.005, 2)", real(1.0)},
        {"jet_round(1234.5678, 3)", real(1234.568)},
        {"jet_round(12345, 2)", integer(12345)},
        {"jet_round(0.1, 20)", real(0.1)},
        {"jet_sgn(-0.5)", integer(-1)},
        {"jet_sgn(0)", integer(0)},
        {"jet_sgn('7')", integer(1)},
    });
}

TEST_F(JetFunctionsTest, ValReadsTheLeadingNumberIgnoringBlanks)
{
    expectAll({
        {"jet_val('  1 2abc')", real(12)},
        {"jet_val('- 3')", real(-3)},
        {"jet_val('1e3')", real(1000)},
        {"jet_val('1D2')", real(100)},
        {"jet_val('-1.5e-2x')", real(-0.015)},
        {"jet_val('1e')", real(1)},
        {"jet_val('.5')", real(0.5)},
        {"jet_val('1,000')", real(1)},
        {"jet_val('&H1F')", real(31)},
        {"jet_val('&HFFFF')", real(-1)},
        {"jet_val('&O17')", real(15)},
        {"jet_val('abc')", real(0)},
        {"jet_val('')", real(0)},
        {"jet_val(12.5)", real(12.5)},
    });
}

TEST_F(JetFunctionsTest, NumbersAsText)
{
    expectAll({
        {"jet_cstr(5)", text("5")},
        {"jet_cstr(1.5)", text("1.5")},
        {"jet_cstr(-0.5)", text("-0.5")},
        {"jet_cstr(0.1 + 0.2)", text("0.3")},
        {"jet_cstr(1.0/3)", text("0.333333333333333")},
        {"jet_cstr(1e20)", text("1E+20")},
        {"jet_cstr(0.00001)", text("1E-05")},
        {"jet_cstr(123456789012345)", text("123456789012345")},
        {"jet_cstr('abc')", text("abc")},
        {"jet_str(5)", text(" 5")},
        {"jet_str(-5)", text("-5")},
        {"jet_str(0.5)", text(" 0.5")},
        {"jet_str('7')", text(" 7")},
    });
}

TEST_F(JetFunctionsTest, TextFunctions)
{
    expectAll({
        {"jet_left('abc', 2)", text("ab")},
        {"jet_left('abc', 5)", text("abc")},
        {"jet_left('abc', 0)", text("")},
        {"jet_right('abc', 2)", text("bc")},
        {"jet_right('abc', 9)", text("abc")},
        {"jet_mid('abc', 5)", text("")},
        {"jet_mid('abc', 2)", text("bc")},
        {"jet_mid('abcdef', 2, 3)", text("bcd")},
        {"jet_mid('abc', 2, 9)", text("bc")},
        {"jet_mid('中文字', 2, 1)", text("文")},
        {"jet_left(12345, 2)", text("12")},
        {"jet_len('中文')", integer(2)},
        {"jet_len('')", integer(0)},
        {"jet_len(12.5)", integer(4)},
        {"jet_instr('abcABC', 'C')", integer(3)},
        {"jet_instr(4, 'abcABC', 'c')", integer(6)},
        {"jet_instr(1, 'abcABC', 'C', 0)", integer(6)},
        {"jet_instr('abc', 'x')", integer(0)},
        {"jet_instr('abc', '')", integer(1)},
        {"jet_instr(5, 'abc', '')", integer(0)},
        {"jet_instr('', 'a')", integer(0)},
        {"jet_trim('  a b  ')", text("a b")},
        {"jet_trim('　a　')", text("a")},
        {"jet_trim(char(9) || 'a ')", text("\ta")},
        {"jet_ltrim(' a ')", text("a ")},
        {"jet_rtrim(' a ')", text(" a")},
        {"jet_ucase('abc中')", text("ABC中")},
        {"jet_lcase('ABC')", text("abc")},
        {"jet_space(3)", text("   ")},
        {"jet_space(0)", text("")},
    });
}

TEST_F(JetFunctionsTest, DateParts)
{
    expectAll({
        {"jet_cdate('2024-01-31')", day(2024, 1, 31)},
        {"jet_cdate('2024-01-31 10:30:00')", day(2024, 1, 31, 10, 30)},
        {"jet_cdate('1/31/2024')", day(2024, 1, 31)},
        {"jet_cdate(45000)", real(45000)},
        {"jet_year('2024-05-05')", integer(2024)},
        {"jet_month(jet_cdate('2024-05-05'))", integer(5)},
        {"jet_day('2024-05-05')", integer(5)},
        {"jet_hour('2024-05-05 13:14:15')", integer(13)},
        {"jet_minute('2024-05-05 13:14:15')", integer(14)},
        {"jet_second('2024-05-05 13:14:15')", integer(15)},
        // Before 1899-12-30 the day counts back while the fraction still counts forward.
        {"jet_year(-1.25)", integer(1899)},
        {"jet_day(-1.25)", integer(29)},
        {"jet_hour(-1.25)", integer(6)},
        {"jet_datevalue(-1.25)", real(-1)},
        {"jet_timevalue(-1.25)", real(0.25)},
        {"jet_datevalue('2024-05-05 13:00:00')", day(2024, 5, 5)},
        {"jet_timevalue('2024-05-05 06:00:00')", real(0.25)},
        {"jet_timevalue('18:00')", real(0.75)},
        {"jet_weekday('2024-05-05')", integer(1)},
        {"jet_weekday('2024-05-11')", integer(7)},
        {"jet_weekday('2024-05-05', 2)", integer(7)},
        {"jet_weekday('2024-05-06', 2)", integer(1)},
        {"jet_weekday('2024-05-05', 0)", integer(1)},
        {"jet_datepart('q', '2024-05-05')", integer(2)},
        {"jet_datepart('y', '2024-12-31')", integer(366)},
        {"jet_datepart('w', '2024-05-06')", integer(2)},
        {"jet_datepart('w', '2024-05-06', 2)", integer(1)},
        {"jet_datepart('n', '2024-05-06 10:11:12')", integer(11)},
        {"jet_datepart('ww', '2024-01-01')", integer(1)},
        {"jet_datepart('ww', '2024-01-07')", integer(2)},
        {"jet_datepart('ww', '2024-12-31')", integer(53)},
        // Week 1 with four days in the year, Monday first: 2024-12-30 opens 2025's first week,
        // 2021-01-03 closes 2020's 53rd.
        {"jet_datepart('ww', '2024-12-30', 2, 2)", integer(1)},
        {"jet_datepart('ww', '2021-01-03', 2, 2)", integer(53)},
        {"jet_datepart('ww', '2021-01-04', 2, 2)", integer(1)},
        // The first full week of 2021 starts on Sunday January 3.
        {"jet_datepart('ww', '2021-01-03', 1, 3)", integer(1)},
        {"jet_datepart('ww', '2021-01-02', 1, 3)", integer(52)},
    });
}

TEST_F(JetFunctionsTest, DateSerialNormalisesOverflowingMonthsAndDays)
{
    expectAll({
        {"jet_dateserial(2024, 1, 31)", day(2024, 1, 31)},
        {"jet_dateserial(2024, 13, 1)", day(2025, 1, 1)},
        {"jet_dateserial(2024, 0, 1)", day(2023, 12, 1)},
        {"jet_dateserial(2024, -11, 1)", day(2023, 1, 1)},
        {"jet_dateserial(2024, 1, 0)", day(2023, 12, 31)},
        {"jet_dateserial(2024, 3, 0)", day(2024, 2, 29)},
        {"jet_dateserial(2023, 2, 29)", day(2023, 3, 1)},
        {"jet_dateserial(2024, 2, 30)", day(2024, 3, 1)},
        {"jet_dateserial(2024, 1, 366)", day(2024, 12, 31)},
        {"jet_dateserial(24, 1, 1)", day(2024, 1, 1)},
        {"jet_dateserial(99, 1, 1)", day(1999, 1, 1)},
        {"jet_dateserial(1899, 12, 29)", real(-1)},
    });
}

TEST_F(JetFunctionsTest, DateAddClampsToMonthEnds)
{
    expectAll({
        {"jet_dateadd('m', 1, '2024-01-31')", day(2024, 2, 29)},
        {"jet_dateadd('m', 1, '2023-01-31')", day(2023, 2, 28)},
        {"jet_dateadd('m', -1, '2024-03-31')", day(2024, 2, 29)},
        {"jet_dateadd('m', 1, '2024-01-31 10:30:00')", day(2024, 2, 29, 10, 30)},
        {"jet_dateadd('yyyy', 1, '2024-02-29')", day(2025, 2, 28)},
        {"jet_dateadd('q', 1, '2024-11-30')", day(2025, 2, 28)},
        {"jet_dateadd('d', 1.9, '2024-01-01')", day(2024, 1, 2)},
        {"jet_dateadd('y', -1, '2024-03-01')", day(2024, 2, 29)},
        {"jet_dateadd('w', 1, '2024-05-04')", day(2024, 5, 5)},
        {"jet_dateadd('ww', 2, '2024-12-25')", day(2025, 1, 8)},
        {"jet_dateadd('h', 25, '2024-01-01')", day(2024, 1, 2, 1)},
        {"jet_dateadd('n', -1, '2024-01-01')", day(2023, 12, 31, 23, 59)},
        {"jet_dateadd('s', 90, '2024-01-01 23:59:00')", day(2024, 1, 2, 0, 0, 30)},
        {"jet_dateadd('D', 1, 45000)", real(45001)},
        {"jet_dateadd('d', 1, -1.25)", real(0.25)},
        {"jet_dateadd('h', 1, -1.25)", real(-1 - 7.0 / 24)},
    });
}

TEST_F(JetFunctionsTest, DateDiffCountsBoundariesCrossed)
{
    expectAll({
        {"jet_datediff('m', '2024-01-31', '2024-02-01')", integer(1)},
        {"jet_datediff('m', '2024-02-01', '2024-01-31')", integer(-1)},
        {"jet_datediff('d', '2024-01-01 23:59:00', '2024-01-02 00:01:00')", integer(1)},
        {"jet_datediff('d', '2024-01-02 00:01:00', '2024-01-01 23:59:00')", integer(-1)},
        {"jet_datediff('y', '2024-02-28', '2024-03-01')", integer(2)},
        {"jet_datediff('yyyy', '2024-12-31', '2025-01-01')", integer(1)},
        {"jet_datediff('q', '2024-03-31', '2024-04-01')", integer(1)},
        {"jet_datediff('h', '2024-01-01 10:59:59', '2024-01-01 11:00:00')", integer(1)},
        {"jet_datediff('n', '2024-01-01 10:00:59', '2024-01-01 10:01:00')", integer(1)},
        {"jet_datediff('s', '2024-01-01 10:00:59', '2024-01-01 10:01:00')", integer(1)},
        // "w" counts whole weeks, "ww" the first days of the week (Sunday unless told) crossed.
        {"jet_datediff('w', '2024-05-01', '2024-05-14')", integer(1)},
        {"jet_datediff('w', '2024-05-14', '2024-05-01')", integer(-1)},
        {"jet_datediff('ww', '2024-05-04', '2024-05-05')", integer(1)},
        {"jet_datediff('ww', '2024-05-05', '2024-05-11')", integer(0)},
        {"jet_datediff('ww', '2024-05-05', '2024-05-12')", integer(1)},
        {"jet_datediff('ww', '2024-05-05', '2024-05-06', 2)", integer(1)},
        {"jet_datediff('ww', '2024-05-12', '2024-05-04')", integer(-2)},
        // Days before 1899-12-30 count their time forward as well.
        {"jet_datediff('h', -1.75, -1.25)", integer(-12)},
        {"jet_datediff('d', -1.5, 0.5)", integer(1)},
        {"jet_datediff('d', jet_cdate('2024-01-01'), 45658)", integer(366)},
    });
}

TEST_F(JetFunctionsTest, FormatDates)
{
    const QString when = "jet_cdate('2024-05-05 13:04:05')";
    const std::vector<std::pair<const char*, const char*>> patterns = {
        {"yyyy-mm-dd", "2024-05-05"},
        {"yyyy-mm-dd hh:nn:ss", "2024-05-05 13:04:05"},
        {"hh:nn:ss", "13:04:05"},
        {"hh:nn", "13:04"},
        {"hh:mm", "13:04"},
        {"yyyymmdd", "20240505"},
        {"yyyy年mm月dd日", "2024年05月05日"},
        {"mm-dd", "05-05"},
        {"m/d/yyyy", "5/5/2024"},
        {"YYYY-MM-DD", "2024-05-05"},
        {"yy\\y \"at\" h", "24y at 13"},
        {"Short Date", "2024-05-05"},
        {"Long Date", "2024年5月5日"},
        {"Short Time", "13:04"},
        {"general date", "2024-05-05 13:04:05"},
    };
    for (const auto& [pattern, expected] : patterns) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(evaluate("jet_format(" + when + ", '" + QString::fromUtf8(pattern) + "')"),
                  text(QString::fromUtf8(expected)));
    }
    expectAll({
        {"jet_format(jet_cdate('2024-05-05'), 'General Date')", text("2024-05-05")},
        {"jet_format(0.5, 'General Date')", text("12:00:00")},
        {"jet_format('2024-05-05 10:00', 'yyyymmdd')", text("20240505")},
        {"jet_format(45000, 'yyyy-mm-dd')", text("2023-03-15")},
        {"jet_format('not a date', 'yyyy-mm-dd')", text("not a date")},
    });
}

TEST_F(JetFunctionsTest, FormatNumbers)
{
    expectAll({
        {"jet_format(5, '0')", text("5")},
        {"jet_format(2.5, '0')", text("3")},
        {"jet_format(-2.5, '0')", text("-3")},
        {"jet_format(1.005, '0.00')", text("1.01")},
        {"jet_format(1234.5, '#,##0.00')", text("1,234.50")},
        {"jet_format(1234567.891, '#,##0.00')", text("1,234,567.89")},
        {"jet_format(0.125, '0.0%')", text("12.5%")},
        {"jet_format(0.00145, '0.0%')", text("0.1%")},
        {"jet_format(1234.567, 'Fixed')", text("1234.57")},
        {"jet_format(1234.567, 'Standard')", text("1,234.57")},
        {"jet_format(1234.567, 'Currency')", text("￥1,234.57")},
        {"jet_format(-5, 'currency')", text("-￥5.00")},
        {"jet_format(-0.001, '0.00')", text("0.00")},
        {"jet_format('12.5', '0.00')", text("12.50")},
        {"jet_format('abc', '0.00')", text("abc")},
        {"jet_format(12.5)", text("12.5")},
        {"jet_format(12.5, '')", text("12.5")},
        {"jet_format('x')", text("x")},
    });
}

TEST_F(JetFunctionsTest, NullPropagates)
{
    for (const char* expression : {
             "jet_year(NULL)", "jet_month(NULL)", "jet_hour(NULL)", "jet_weekday(NULL)",
             "jet_left(NULL, 2)", "jet_right(NULL, 2)", "jet_mid(NULL, 1)", "jet_len(NULL)",
             "jet_instr(NULL, 'a')", "jet_instr('a', NULL)", "jet_instr(1, NULL, 'a')",
             "jet_trim(NULL)", "jet_ltrim(NULL)", "jet_ucase(NULL)", "jet_lcase(NULL)",
             "jet_int(NULL)", "jet_fix(NULL)", "jet_abs(NULL)", "jet_round(NULL, 2)",
             "jet_sgn(NULL)", "jet_str(NULL)", "jet_dateadd('d', 1, NULL)",
             "jet_datediff('d', NULL, '2024-01-01')", "jet_datepart('d', NULL)",
             "jet_datevalue(NULL)", "jet_timevalue(NULL)", "jet_format(NULL, '0.00')",
             "jet_nz(NULL, NULL)", "jet_iif(1, NULL, 2)"}) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(evaluate(expression), null());
    }
}

TEST_F(JetFunctionsTest, JetErrorsFailTheStatement)
{
    expectAll({
        {"jet_cdbl('abc')", error("Type mismatch in function CDbl")},
        {"jet_cint('')", error("Type mismatch in function CInt")},
        {"jet_year('abc')", error("Type mismatch in function Year")},
        {"jet_year('2024-02-30')", error("Type mismatch in function Year")},
        {"jet_cdate('next tuesday')", error("Type mismatch in function CDate")},
        {"jet_datediff('d', 'bad', '2024-01-01')", error("Type mismatch in function DateDiff")},
        {"jet_iif('x', 1, 2)", error("Type mismatch in function IIf")},
        {"jet_cint(32767.5)", error("Overflow in function CInt")},
        {"jet_clng(3e9)", error("Overflow in function CLng")},
        {"jet_abs(-9223372036854775808)", error("Overflow in function Abs")},
        {"jet_cdate(1e9)", error("Overflow in function CDate")},
        {"jet_year(-1e7)", error("Overflow in function Year")},
        {"jet_dateadd('x', 1, '2024-01-01')", error("Invalid procedure call in function DateAdd")},
        {"jet_dateadd('yyyy', 10000, '2024-01-01')", error("Invalid procedure call in function DateAdd")},
        {"jet_dateadd('s', 1e300, '2024-01-01')", error("Invalid procedure call in function DateAdd")},
        {"jet_dateserial(2024, 1, 4000000)", error("Invalid procedure call in function DateSerial")},
        {"jet_dateserial(-5, 1, 1)", error("Invalid procedure call in function DateSerial")},
        {"jet_mid('abc', 0)", error("Invalid procedure call in function Mid")},
        {"jet_mid('abc', 1, -1)", error("Invalid procedure call in function Mid")},
        {"jet_left('abc', -1)", error("Invalid procedure call in function Left")},
        {"jet_space(-1)", error("Invalid procedure call in function Space")},
        {"jet_instr(0, 'abc', 'a')", error("Invalid procedure call in function InStr")},
        {"jet_instr(1, 'abc', 'a', 2)", error("Invalid procedure call in function InStr")},
        {"jet_weekday('2024-05-05', 8)", error("Invalid procedure call in function Weekday")},
        {"jet_datepart('ww', '2024-05-05', 1, 4)", error("Invalid procedure call in function DatePart")},
        {"jet_round(1.5, -1)", error("Invalid procedure call in function Round")},
        {"jet_cstr(NULL)", error("Invalid use of Null in function CStr")},
        {"jet_cint(NULL)", error("Invalid use of Null in function CInt")},
        {"jet_val(NULL)", error("Invalid use of Null in function Val")},
        {"jet_left('abc', NULL)", error("Invalid use of Null in function Left")},
        {"jet_dateserial(2024, NULL, 1)", error("Invalid use of Null in function DateSerial")},
        {"jet_mid('abc')", error("wrong number of arguments to function jet_mid()")},
    });
}

TEST_F(JetFunctionsTest, SpaceBeyondTheConnectionsLengthLimitFails)
{
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, 1000);
    EXPECT_EQ(evaluate("length(jet_space(1000))"), integer(1000));
    EXPECT_EQ(evaluate("jet_space(1001)"), error("Out of string space in function Space"));
}

TEST_F(JetFunctionsTest, WorksOverStoredColumns)
{
    ASSERT_EQ(sqlite3_exec(m_db,
                           "CREATE TABLE T(ODate DATETIME_REAL, Amount CURRENCY_REAL, Name TEXT);"
                           "INSERT INTO T VALUES (jet_cdate('2024-01-31 18:30:00'), 12.5, 'ab');"
                           "INSERT INTO T VALUES (NULL, NULL, NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(evaluate("group_concat(jet_nz(jet_format(jet_dateadd('m', 1, ODate), "
                       "'yyyy-mm-dd hh:nn'), '-') || '|' || jet_nz(jet_format(Amount, "
                       "'0.00'), '-') || '|' || jet_nz(jet_ucase(Name), '-'), ';') FROM T"),
              text("2024-02-29 18:30|12.50|AB;-|-|-"));
}

} // namespace

namespace {

TEST(JetLike, WildcardsListsAndRanges)
{
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"abc", "a%c", true},       {"abc", "%%c", true},     {"", "%", true},           {"", "_", false},
        {"ÄB", "äb", true},          {"ＡＢ", "ａｂ", true},      {"a[b", "a[b", true},       {"a-", "a[a-]", true},
        {"ab", "a[!b]", false},      {"ac", "a[^b]", true},    {"𝄞x", "_x", true},         {"abd", "a[b-c]d", true},
        {"aBd", "a[b-c]d", true},    {"a]", "a]", true},       {"abcabc", "%abc", true},  {"abcab", "%abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jetLikeMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " like " << c.pattern;
}

} // namespace
