// The templates a new home starts with: installed once, never over a site's own, and each prints
// the datasets of the window it belongs to without a name that means nothing.
#include "client/ClientTestSupport.h"
#include "framework/printing/SeedTemplates.h"
#include "framework/printing/TemplateFolder.h"
#include "framework/printing/UPrintDesign.h"
#include "report/DemoDocuments.h"
#include "report/DemoBill.h"
#include "report/ReportTestSupport.h"
#include "report/template/PagePainter.h"
#include "report/template/TemplateFile.h"
#include "report/template/TemplateLayout.h"
#include "report/template/TextMeasure.h"
#include "text/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

// Builds the variables a seed prints with from a company carrying the demo's name, phone and
// address, then merges in the extra ones; QMap::insert(map) replaces any key the two maps share
// with the extra value, so a caller can override a company field.
QVariantMap demoVariables(QVariantMap extra = {})
{
    SessionFields company;
    company.CompanyName = QStringLiteral("示范休闲会所");
    company.CompanyTel = QStringLiteral("020-12345678");
    company.CompanyAddr = QStringLiteral("示范路1号");
    QVariantMap variables = templateVariables(company);
    variables.insert(extra);
    return variables;
}

// Reads a shipped template from the Qt resource folder of its number and parses it. EXPECT rather
// than ASSERT is used because gtest's ASSERT macros only work in functions returning void.
PrintTemplate seed(const char* number)
{
    QFile file(QStringLiteral(":/kv/defaults/rep/%1/template.kvt").arg(QLatin1String(number)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << number;
    return parseTemplate(file.readAll());
}

// Extracts the PDF's text with poppler's pdftotext, keeping the layout and writing to standard
// output ("-"), so a test can check what actually landed in the file rather than only in the page
// model.
QString pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A timeout after 30 s, a missing program or a non-zero exit records a failure but still
    // returns whatever output was read, so the caller's text checks then fail as well.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "pdftotext (poppler-utils, scripts/setup) did not run: " << process.errorString().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Constructing the session alone must leave each seed folder holding exactly one template, marked
// as the default, loadable, and named in a default.ini written in GBK.
TEST(SeedTemplates, ANewHomeGetsEveryNumberWithItsDefault)
{
    ClientSession client;   // installs the default files
    EXPECT_EQ(seedTemplateNumbers(), (QStringList{"882009", "882010", "882011", "882013", "882014", "883002", "883005", "883008",
                                                  "8830091", "8830092", "8830093"}));
    // The table's order differs from the list above (883008 and 883005); that is harmless because
    // each number is checked on its own.
    const struct {
        const char* number;
        const char* name;
    } expected[] = {{"882009", "进货单"},   {"882010", "出库单"},       {"882011", "供货付款单"},
                    {"882013", "收支单"},   {"882014", "会员收款单"},   {"883002", "会员消费单"},
                    {"8830091", "消费单"},  {"8830092", "结账小票"},    {"8830093", "营业单据列表"},
                    {"883008", "交班报表"}, {"883005", "会员充值单"}};
    for (const auto& [number, name] : expected) {
        const TemplateFolder folder(client.session, QLatin1String(number));
        EXPECT_EQ(folder.templateNames(), QStringList{QString::fromUtf8(name)}) << number;
        EXPECT_EQ(folder.defaultName(), QString::fromUtf8(name)) << number;
        EXPECT_NO_THROW(loadTemplate(folder.filePath(QString::fromUtf8(name)))) << number;
        // folder.path() is joined to the file name with no separator, so the assert that the file
        // opens also requires the path to end in one.
        QFile ini(folder.path() + QStringLiteral("default.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        // The raw bytes are compared with the GBK encoding of the name; the Chinese names encode
        // differently in UTF-8, so a UTF-8 default.ini would fail here.
        EXPECT_TRUE(ini.readAll().contains(toGbk(QString::fromUtf8(name)))) << "default.ini is GBK";
    }
}

// A tech session and a bare TCanYinPublic both lack a rep folder after installing, while the bare
// one still gets language.ini; the next test passes deskFiles(), and there the seeds do arrive.
TEST(SeedTemplates, OnlyAProgramThatAsksForThemGetsThem)
{
    ClientSession tech(SessionFiles::tech());
    EXPECT_FALSE(QFileInfo::exists(tech.session.iniPath(QStringLiteral("rep"))));

    TDM dm;
    TCanYinPublic bare(&dm);
    bare.InstallDefaultFiles();
    EXPECT_TRUE(QFileInfo::exists(bare.iniPath(QStringLiteral("language.ini"))));
    EXPECT_FALSE(QFileInfo::exists(bare.iniPath(QStringLiteral("rep"))));
}

TEST(SeedTemplates, ASitesOwnFolderIsNeverTouched)
{
    TempHome home;
    QDir().mkpath(home.path(QStringLiteral("rep/8830092")));
    QFile own(home.path(QStringLiteral("rep/8830092/本店小票.kvt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    // An empty PrintTemplate is enough: only the file's presence and name matter here.
    own.write(templateToXml(PrintTemplate()));
    own.close();

    TDM dm;
    TCanYinPublic session(&dm, deskFiles());
    session.InstallDefaultFiles();
    const TemplateFolder folder(session, QStringLiteral("8830092"));
    EXPECT_EQ(folder.templateNames(), QStringList{QStringLiteral("本店小票")});
    // The site's folder gets no default.ini, yet 8830091 beside it is still seeded, so the check
    // is made per folder and not per home.
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("default.ini")));
    EXPECT_TRUE(QFile::exists(home.path(QStringLiteral("rep/8830091/default.ini"))));

    // A second start installs nothing again, even where the site removed the shipped template.
    QFile::remove(home.path(QStringLiteral("rep/8830091/消费单.kvt")));
    // Removing a shipped file and installing again must not bring it back: installation happens
    // once per home, not once per missing file.
    session.InstallDefaultFiles();
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("rep/8830091/消费单.kvt"))));
}

// Amounts up to 9 999 999.99 and quantities up to 999.5, each with a minus sign, fit their
// columns, on the right, and no two texts of a band share any room.
TEST(SeedTemplates, AmountsFitTheirColumnsAndNoTextsOverlap)
{
    // The widest values the columns must hold, both negative so the minus sign is measured too.
    TextMeasure measure;
    const Money widestAmount = -Money::parse(u"9999999.99").value();
    const Money widestQuantity = -Money::parse(u"999.5").value();
    for (const char* number : {"8830091", "8830092", "8830093", "883008", "883005", "883002"}) {
        const PrintTemplate shipped = seed(number);
        for (const TemplateBand& band : shipped.bands) {
            std::vector<const TemplateItem*> texts;
            for (const TemplateItem& item : band.items) {
                if (item.kind != ItemKind::Text)
                    continue;
                texts.push_back(&item);
                // An item counts as numeric when its format holds a '0' placeholder; formats with
                // a 'y' are left out.
                const bool amount = !item.format.isEmpty() && item.format.contains(u'0') && !item.format.contains(u'y');
                if (!amount)
                    continue;
                // A format without "0.0" is taken for a quantity: "#,##0.00" is an amount and gets
                // -9999999.99, while "0.#" is a quantity and gets -999.5.
                const bool quantity = !item.format.contains(QLatin1String("0.0"));
                const QString text = (quantity ? widestQuantity : widestAmount).format(item.format);
                // The formatted widest value must fit the box, and numeric columns must be
                // right-aligned so the digits line up.
                EXPECT_LE(measure.width(item.font, text), item.box.width())
                    << number << " " << item.text.toStdString() << ": " << text.toStdString();
                EXPECT_EQ(item.align, HAlign::Right) << number << " " << item.text.toStdString();
            }
            // Every pair of text items within a band, numeric or not, is compared. Boxes that only
            // touch, such as (0,0,10,5) and (10,0,10,5), intersect with zero width and pass;
            // anything thinner than 0.01 in either direction is treated as touching.
            for (size_t a = 0; a < texts.size(); ++a) {
                for (size_t b = a + 1; b < texts.size(); ++b) {
                    const QRectF shared = texts[a]->box.intersected(texts[b]->box);
                    EXPECT_TRUE(shared.width() < 0.01 || shared.height() < 0.01)
                        << number << ": " << texts[a]->text.toStdString() << " and " << texts[b]->text.toStdString();
                }
            }
        }
    }
}

// gtest builds a new fixture for each test, so rows added to one test's bill never reach another.
class SeedsOverTheDemoBill : public ::testing::Test {
protected:
    DemoBill bill;
};

TEST_F(SeedsOverTheDemoBill, EachSeedPrintsItsWindowsDataWithoutWarnings)
{
    ClientDataset billList;
    // The bill list joins the head-office bills with the room bills whose GType is at least 0,
    // each with its payment type name, which is the dataset the list template expects as TCD.
    bill.open(billList, "select * from (select D.*,G.GTName from (select * from D_XFMaster where EFD='总店' union "
                        "select * from D_XFMasterRoom where EFD='总店' and GType>=0) D inner join S_GathType G on "
                        "D.GType=G.GType) DD");
    ClientDataset shift;
    bill.open(shift, "select * from D_PosBC");
    const struct {
        const char* number;
        std::vector<PrintDataset> datasets;
        QVariantMap variables;
    } cases[] = {
        {"8830091", bill.consumptionDatasets(), {}},
        {"8830092", bill.checkoutDatasets(), DemoBill::checkoutVariables()},
        {"8830093", {{QStringLiteral("TCD"), &billList}}, {}},
        {"883008", {{QStringLiteral("CDBC"), &shift}}, {{QStringLiteral("POSBC"), QStringLiteral("交班报表正文")}}},
        {"883002", bill.saleDatasets(), {}},
        {"883005", bill.topUpDatasets(), {}},
    };
    for (const auto& row : cases) {
        // The shipped seed is laid out directly over report data, without the print window, so
        // only the template and the datasets are under test.
        const PageModel model = layoutReport(seed(row.number), DemoBill::reportData(row.datasets, demoVariables(row.variables)));
        EXPECT_TRUE(model.warnings.isEmpty()) << row.number << ": " << model.warnings.join(u'\n').toStdString();
        EXPECT_FALSE(model.isEmpty()) << row.number;
    }
}

// The stock documents and the vouchers of the demo, each printed from the lines its editor holds.
TEST_F(SeedsOverTheDemoBill, EachDocumentAndVoucherPrintsItsEditorsLines)
{
    ClientSession client;
    connectToDemo(client, bill);
    // Documents missing from this table still have to print without warnings; expected.value()
    // yields an empty list for them, and the text loop does nothing.
    const QHash<QString, QStringList> expected = {
        {"882009", {"示范休闲会所进货单", "供应商：金穗食品商行", "牛肉干", "309.17", "金额合计：566.81",
                    "金额大写：伍佰陆拾陆圆捌角壹分", "经手人：周强"}},
        {"882010", {"示范休闲会所出库单", "类别：领用出库", "瓜子", "金额合计：135.00", "金额大写：壹佰叁拾伍圆整"}},
        {"882011", {"示范休闲会所供货付款单", "金穗食品商行", "付款合计：￥500.00", "金额大写：伍佰圆整"}},
        {"882013", {"示范休闲会所收支单", "房租", "水电", "3,000.00", "860.50", "支出大写：叁仟捌佰陆拾圆零伍角整",
                    "收入大写：圆整"}},
        {"882014", {"示范休闲会所会员收款单", "V0001", "张先生", "收款合计：￥356.00", "金额大写：叁佰伍拾陆圆整"}},
    };
    for (const DemoDocument& document : demoDocuments()) {
        std::unique_ptr<DocumentEditDialog> editor = openDemoDocument(document, bill, client);
        // The editor must hold at least one line, or an empty body would pass the warning check
        // unnoticed.
        ASSERT_GE(editor->TCD().recordCount(), 1) << document.number;
        const PageModel model = layoutReport(seed(document.number),
                                             DemoBill::reportData({{QStringLiteral("TCD"), &editor->TCD()}}, demoVariables()));
        EXPECT_TRUE(model.warnings.isEmpty()) << document.number << ": " << model.warnings.join(u'\n').toStdString();
        ASSERT_FALSE(model.isEmpty()) << document.number;
        const QStringList texts = allTexts(model);
        for (const QString& text : expected.value(QLatin1String(document.number)))
            EXPECT_TRUE(texts.contains(text)) << document.number << ": " << text.toStdString() << " not in "
                                              << texts.join(u'|').toStdString();
    }
}

TEST_F(SeedsOverTheDemoBill, TheReceiptIsARollOfPaperWhosePdfHoldsTheBill)
{
    const PageModel model =
        layoutReport(seed("8830092"), DemoBill::reportData(bill.checkoutDatasets(), demoVariables(DemoBill::checkoutVariables())));
    ASSERT_EQ(model.pages.size(), 1u);
    // The receipt is a single page as wide as the 80-unit roll, however many lines the bill has.
    EXPECT_DOUBLE_EQ(model.pages.front().size.width(), 80);

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("receipt.pdf"));
    QString error;
    // The model goes through writePdf and pdftotext, so the texts must survive font embedding and
    // extraction, not just layout.
    ASSERT_TRUE(writePdf(model, pdf, &error)) << error.toStdString();
    const QString text = pdfText(pdf);
    for (const char* expected : {"XF202403050001", "足疗60分钟", "全身按摩90分钟", "矿泉水", "绿茶", "水果拼盘[赠]",
                                 "256.00", "648.00", "陆佰肆拾捌圆整", "示范休闲会所", "A01"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " not in:\n" << text.toStdString();
}

TEST_F(SeedsOverTheDemoBill, TheSaleSlipIsARollOfPaperThatAddsUpTheSale)
{
    // The two sale lines whose names and amounts are checked below.
    ASSERT_EQ(bill.saleLines.recordCount(), 2);
    const PageModel model = layoutReport(seed("883002"), DemoBill::reportData(bill.saleDatasets(), demoVariables()));
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_DOUBLE_EQ(model.pages.front().size.width(), 80);
    const QStringList texts = model.pages.front().texts();
    // The slip's number is taken from the YID field of the dataset's current record, so the check
    // follows whatever number the demo assigns.
    const QString number = bill.saleLines.field(QStringLiteral("YID")).asString();
    for (const QString& expected : {QStringLiteral("单号：") + number, QStringLiteral("卡号：V0001"), QStringLiteral("姓名：张先生"),
                                    QStringLiteral("铁观音"), QStringLiteral("水果拼盘"), QStringLiteral("68.40"),
                                    QStringLiteral("120.60"), QStringLiteral("销售员：赵小红"), QStringLiteral("操作员：前台收银")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " not in " << texts.join(u'|').toStdString();
}

// The top-up voucher of a demo card with the points it earned: the balance before, the money paid
// and credited, the balance after.
TEST_F(SeedsOverTheDemoBill, TheTopUpVoucherShowsTheBalanceBeforeAndAfter)
{
    // The balance after is the balance before plus the amount credited, which includes a bonus:
    // 1000.00 + 550.00 = 1550.00 for 500.00 paid, earning 55 points.
    const PageModel model = layoutReport(seed("883005"), DemoBill::reportData(bill.topUpDatasets(), demoVariables()));
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_DOUBLE_EQ(model.pages.front().size.width(), 80);
    const QStringList texts = model.pages.front().texts();
    for (const char* expected : {"会 员 充 值 单", "单号：JH0107", "卡号：V0007", "姓名：陈女士", "1000.00", "500.00", "550.00",
                                 "1550.00", "大写：伍佰圆整", "充值方式：现金充值", "55", "操作员：前台收银"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " not in: " << texts.join(u'|').toStdString();
}

TEST_F(SeedsOverTheDemoBill, TheBillListBreaksIntoNumberedA4Pages)
{
    // Adds 79 bills of 48 each, numbered with a zero-padded two-digit suffix, so i = 2 gives
    // XF202403050002; together with the demo's own bill that makes 80.
    for (int i = 2; i <= 80; ++i) {
        bill.connection->execute(QStringLiteral("DPSQL"),
                                 QStringLiteral("insert into D_XFMaster(BNo,R_ID,XFMnum,OpenDate,XFTotal,Total,GTotal,isFinish,"
                                                "GType,GathUser,EFD) values('XF2024030500%1','B01',1,#2024-03-05 20:00:00#,"
                                                "48,48,48,true,0,'前台小张','总店')")
                                     .arg(i, 2, 10, QLatin1Char('0')));
    }
    ClientDataset billList;
    // Unlike the list above, this query takes every D_XFMaster row and sorts by number, so the
    // pages are in a fixed order.
    bill.open(billList, "select * from (select D.*,G.GTName from D_XFMaster D inner join S_GathType G on "
                        "D.GType=G.GType) DD order by BNo");
    const PageModel model =
        layoutReport(seed("8830093"), DemoBill::reportData({{QStringLiteral("TCD"), &billList}}, demoVariables()));
    ASSERT_GE(model.pages.size(), 2u);
    const int pages = int(model.pages.size());
    for (int p = 0; p < pages; ++p) {
        // Each page is A4 in landscape, 297 by 210.
        EXPECT_EQ(model.pages[size_t(p)].size, QSizeF(297, 210));
        // Every page carries its own number and the total, and repeats the column header, so the
        // total page count must be known before any footer is filled.
        EXPECT_TRUE(findText(model.pages[size_t(p)], QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(pages))) << p;
        EXPECT_TRUE(findText(model.pages[size_t(p)], QStringLiteral("单号"))) << p;
    }
    const QStringList last = model.pages.back().texts();
    // The bill count and the grand total appear only once, on the last page.
    EXPECT_TRUE(last.contains(QStringLiteral("共 80 单")));
    EXPECT_TRUE(last.contains(QStringLiteral("4,440.00")));   // 648 + 79 × 48
}

} // namespace
