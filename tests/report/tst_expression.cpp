// Expressions in template texts: what each form prints, and what a mistake prints and reports.
#include "report/ReportTestSupport.h"
#include "report/template/Expression.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;
using namespace kv::test;
using remote::FieldType;

namespace {

// Reads the current row of every dataset, page 2 of 5, line 7.
class FixedContext : public EvalContext {
public:
    // Only a reference is kept, so the ReportData must outlive the context; in render() the
    // fixture's data outlives the local context.
    explicit FixedContext(const ReportData& data) : m_data(data) {}
    const ReportData& data() const override { return m_data; }
    // The dataset index goes straight into data.datasets, so it must be in range. Each dataset
    // answers with its own current row, as when no master band is stepping through rows.
    int rowOf(int dataset) const override { return m_data.datasets[size_t(dataset)].dataset->currentRow(); }
    int masterDataset() const override { return m_data.mainDataset(); }
    int page() const override { return 2; }
    int pageCount() const override { return 5; }
    int line() const override { return 7; }
    // Warnings are collected here, not shown, so that render() can move them into the fixture's
    // list and the tests can count them.
    void warn(const QString& message) override { warnings << message; }
    QStringList warnings;

private:
    const ReportData& m_data;
};

class Expressions : public ::testing::Test {
protected:
    Expressions()
    {
        // Templates name these datasets before the point, matched without regard to case. COUNT()
        // below gives 3, the detail's row count, so the main dataset here is the second entry.
        data.datasets = {{QStringLiteral("RMDSTCDMaster"), master.get()}, {QStringLiteral("RMDSTCDDetail"), lines.get()}};
        // A variable name may hold a point, so golPub.CompanyBank must resolve as a variable
        // rather than as dataset.field. Its empty value prints as empty with no warning.
        data.variables = {{QStringLiteral("CompanyName"), QStringLiteral("凯维会所")},
                          {QStringLiteral("golPub.CompanyBank"), QString()},
                          {QStringLiteral("POSBC"), QStringLiteral("第一行\n第二行")}};
        // A fixed clock makes [DATE] [TIME] print 2024-03-05 14:07:09.
        data.now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    }

    // Each call compiles and then renders. Compile-time warnings (passed into compile) and
    // render-time ones (gathered by the context) both end up in the fixture's list, so a test sees
    // a mistake whichever stage reports it.
    QString render(const QString& text, const QString& format = {})
    {
        const TextTemplate compiled = TextTemplate::compile(text, data, warnings);
        FixedContext context(data);
        const QString result = compiled.render(context, format);
        warnings << context.warnings;
        return result;
    }

    // One bill row with a field of each kind the printer formats: text, Money, integer, date-time,
    // boolean and double, plus CName left NULL.
    std::unique_ptr<ClientDataset> master = makeDataset(
        {{"BNo"}, {"GTotal", FieldType::Money}, {"XFMnum", FieldType::Integer}, {"OpenDate", FieldType::DateTime},
         {"isFinish", FieldType::Boolean}, {"Rate", FieldType::Double}, {"CName"}},
        {{QStringLiteral("XF0001"), money("234.56"), qint64(3), QDateTime(QDate(2024, 3, 5), QTime(9, 30)), true, 0.125,
          QVariant()}});
    // Total sums to 20 + 98.5 + 0 = 118.5, and Amount*Total sums to 2*20 + 1*98.5 + 1*0 = 138.5,
    // the values the SUM rows expect.
    std::unique_ptr<ClientDataset> lines =
        makeDataset({{"G_Name"}, {"Amount", FieldType::Money}, {"Total", FieldType::Money}},
                    {{QStringLiteral("茶水"), money("2"), money("20")},
                     {QStringLiteral("足浴"), money("1"), money("98.5")},
                     {QStringLiteral("果盘[赠]"), money("1"), money("0")}});
    ReportData data;
    QStringList warnings;
};

struct Printed {
    const char* text;
    const char* format;
    const char* result;
};

TEST_F(Expressions, PrintWhatTheyName)
{
    // Each row gives the text, the format handed to render (empty for none) and the output. For
    // example, GTotal*XFMnum/2 = 234.56*3/2 = 351.84 under #0.00, while GTotal - 34.56 with no
    // format prints 200 without decimals.
    const Printed cases[] = {
        {"单号：[RMDSTCDMaster.BNo]", "", "单号：XF0001"},
        {"[rmdstcdmaster.bno]", "", "XF0001"},                               // names ignore letter case
        {"[RMDSTCDMaster.GTotal]", "", "234.56"},
        {"[RMDSTCDMaster.GTotal]", "#0.00", "234.56"},
        {"[RMDSTCDMaster.XFMnum]", "#0.00", "3.00"},
        {"[RMDSTCDMaster.OpenDate]", "", "2024-03-05 09:30:00"},
        {"[RMDSTCDMaster.OpenDate]", "MM-dd HH:mm", "03-05 09:30"},
        {"[RMDSTCDMaster.isFinish]", "", "True"},
        {"[RMDSTCDMaster.Rate]", "", "0.125"},
        {"<[RMDSTCDMaster.CName]>", "", "<>"},                               // NULL prints nothing
        {"[CompanyName]欢迎您", "", "凯维会所欢迎您"},
        {"[golPub.CompanyBank]", "", ""},                                     // a variable with a point
        {"[POSBC]", "", "第一行\n第二行"},
        {"大写：[MoneyToCase(RMDSTCDMaster.GTotal)]", "", "大写：贰佰叁拾肆圆伍角陆分"},
        {"[moneytocase(100000000)]", "", "壹亿圆整"},
        {"[RMDSTCDMaster.GTotal - 34.56]", "", "200"},
        {"[RMDSTCDMaster.GTotal * RMDSTCDMaster.XFMnum / 2]", "#0.00", "351.84"},
        {"[-(1 + 2) * 3]", "", "-9"},
        {"[10 / 4]", "", "2.5"},
        {"['单号' + RMDSTCDMaster.BNo]", "", "单号XF0001"},                   // text joins
        {"[\"a]b\" + 'it''s']", "", "a]bit's"},                               // brackets and quotes in strings
        {"[SUM(RMDSTCDDetail.Total)]", "#0.00", "118.50"},
        {"[SUM(RMDSTCDDetail.Amount * RMDSTCDDetail.Total)]", "", "138.5"},
        {"[COUNT(RMDSTCDDetail)]", "", "3"},
        {"[COUNT()]", "", "3"},                                              // the master (main) dataset
        {"第[PAGE]页/共[PAGES]页", "", "第2页/共5页"},
        {"[LINE]", "", "7"},
        {"[DATE] [TIME]", "", "2024-03-05 14:07:09"},
        {"[DATE]", "yyyy年M月d日", "2024年3月5日"},
        {"[[收银]]", "", "[收银]]"},
        {"没有表达式", "", "没有表达式"},
    };
    // All rows render in one fixture, so warnings pile up over every row, and the final check
    // demands none from any of them.
    for (const Printed& row : cases)
        EXPECT_EQ(render(QString::fromUtf8(row.text), QString::fromUtf8(row.format)), QString::fromUtf8(row.result))
            << row.text;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

struct Mistake {
    const char* text;
    const char* result;
    const char* warning;   // part of the one warning
};

TEST_F(Expressions, MistakesPrintEmptyAndAreReportedOnce)
{
    // An unclosed bracket prints the whole text unchanged ('['open]', 'x[1 + 2'). Every other
    // mistake prints its bracket as empty and keeps the text around it, so a[Nobody]b gives ab.
    const Mistake cases[] = {
        {"a[Nobody]b", "ab", "未知的名称“Nobody”"},
        {"[RMDSTCDMaster.Nothing]", "", "没有字段“Nothing”"},
        {"[RMDSOther.BNo]", "", "未知的名称“RMDSOther.BNo”"},
        {"[COUNT(RMDSOther)]", "", "未知的数据集"},
        {"[Frobnicate(1)]", "", "未知的函数"},
        {"[1 +]", "", "表达式不完整"},
        {"[(1 + 2]", "", "缺少“)”"},
        {"[1 2]", "", "多余的“2”"},
        {"[1 # 2]", "", "无法识别的字符"},
        {"['open]", "['open]", "缺少“]”"},
        {"x[1 + 2", "x[1 + 2", "缺少“]”"},
        {"[1 / 0]", "", "除数为零"},
        {"[RMDSTCDMaster.BNo * 2]", "", "“XF0001”不是数字"},
        {"[MoneyToCase(RMDSTCDMaster.BNo)]", "", "不是数字"},
    };
    for (const Mistake& row : cases) {
        // Cleared per row so that the count below covers only this row's warnings, whether they
        // came from compile or from render.
        warnings.clear();
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(render(text), QString::fromUtf8(row.result)) << row.text;
        // ASSERT ends the test at the first row with no warning or with several, so front() below
        // never reads an empty list.
        ASSERT_EQ(warnings.size(), 1) << row.text << ": " << warnings.join(u'|').toStdString();
        EXPECT_TRUE(warnings.front().contains(QString::fromUtf8(row.warning))) << row.text << ": " << warnings.front().toStdString();
    }
}

TEST_F(Expressions, PageCountIsKnownToBeNeeded)
{
    // usesPageCount is true when PAGES appears in any letter case; PAGE alone does not count. A
    // text with no brackets compiles as constant.
    EXPECT_TRUE(TextTemplate::compile(u"共[pages]页", data, warnings).usesPageCount());
    EXPECT_FALSE(TextTemplate::compile(u"第[PAGE]页", data, warnings).usesPageCount());
    EXPECT_TRUE(TextTemplate::compile(u"纯文本", data, warnings).isConstant());
}

} // namespace
