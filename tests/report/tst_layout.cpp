// Laying a filled template out into pages: which rows the bands print, where page breaks fall,
// page headers and footers on every page, roll paper that grows with its lines.
#include "report/ReportTestSupport.h"
#include "report/template/TemplateLayout.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;
using namespace kv::test;
using remote::FieldType;

namespace {

// Adds a band of the given kind and height that holds one text item filling it from the band's
// top-left, 60 mm wide unless told otherwise.
TemplateBand& bandWithText(PrintTemplate& printTemplate, BandKind kind, double height, const QString& text,
                           double width = 60)
{
    TemplateBand& band = printTemplate.addBand(kind);
    band.height = height;
    band.items.push_back(TemplateItem::makeText(QRectF(0, 0, width, height), text));
    return band;
}

// Rows are named prefix+1 to prefix+count, and Total equals the row number, so SUM(Total) over
// four rows is 1+2+3+4 = 10.
std::unique_ptr<ClientDataset> numberedRows(int count, const QString& prefix = QStringLiteral("行"))
{
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows << QVariantList{prefix + QString::number(i), QVariant::fromValue(Money::fromWhole(i))};
    return makeDataset({{"Name"}, {"Total", FieldType::Money}}, rows);
}

// A page 100 mm high with 10 mm margins: 80 mm for header, rows and footer.
PrintTemplate smallPages()
{
    PrintTemplate result;
    result.page.applySizeName(QStringLiteral("custom"));
    // Margins are left at their default; the footer top at 80 in the page-break test and the 80 mm
    // above imply 10 mm on each side.
    result.page.width = 100;
    result.page.height = 100;
    return result;
}

TEST(Layout, TwoNamedDatasetsAreReachableAndTheLastDrivesTheMasterBand)
{
    auto bill = makeDataset({{"BNo"}}, {{QStringLiteral("XF0007")}});
    auto lines = numberedRows(3);
    ReportData data;
    data.datasets = {{QStringLiteral("RMDSTCDMaster"), bill.get()}, {QStringLiteral("RMDSTCDDetail"), lines.get()}};

    PrintTemplate printTemplate = smallPages();
    bandWithText(printTemplate, BandKind::Title, 8, QStringLiteral("单号[RMDSTCDMaster.BNo]"));
    bandWithText(printTemplate, BandKind::Master, 5, QStringLiteral("[LINE]:[RMDSTCDDetail.Name]@[RMDSTCDMaster.BNo]"));

    // The title reads the bill's only row. The master band names no dataset, so it steps through
    // the last entry in data.datasets (three detail lines), while RMDSTCDMaster stays on its row:
    // four texts in all.
    const PageModel model = layoutReport(printTemplate, data);
    EXPECT_EQ(allTexts(model), (QStringList{QStringLiteral("单号XF0007"), QStringLiteral("1:行1@XF0007"),
                                            QStringLiteral("2:行2@XF0007"), QStringLiteral("3:行3@XF0007")}));
    EXPECT_TRUE(model.warnings.isEmpty()) << model.warnings.join(u'\n').toStdString();

    // Naming the dataset on the band makes it the one the rows come from.
    printTemplate.band(BandKind::Master)->dataset = QStringLiteral("RMDSTCDMaster");
    // Once the band is put on the one-row bill, it prints one row: the title plus one text.
    EXPECT_EQ(allTexts(layoutReport(printTemplate, data)).size(), 2);
}

TEST(Layout, HeadersAndFootersReadTheFirstAndTheLastRow)
{
    auto lines = numberedRows(4);
    ReportData data;
    data.datasets = {{QStringLiteral("RMDSTCD"), lines.get()}};
    PrintTemplate printTemplate = smallPages();
    // Bands are added in reverse print order; the expected output shows layout orders them by
    // kind, not by insertion.
    bandWithText(printTemplate, BandKind::Summary, 5, QStringLiteral("S[RMDSTCD.Name]"));
    bandWithText(printTemplate, BandKind::MasterFooter, 5, QStringLiteral("F[RMDSTCD.Name] [SUM(RMDSTCD.Total)]"));
    bandWithText(printTemplate, BandKind::Master, 5, QStringLiteral("[RMDSTCD.Name]"));
    bandWithText(printTemplate, BandKind::MasterHeader, 5, QStringLiteral("H[RMDSTCD.Name]"));
    bandWithText(printTemplate, BandKind::Title, 5, QStringLiteral("T"));

    // The header reads the first row, while the footer and summary read the last (行4); SUM covers
    // all four rows: 1+2+3+4 = 10.
    EXPECT_EQ(allTexts(layoutReport(printTemplate, data)),
              (QStringList{"T", "H行1", "行1", "行2", "行3", "行4", "F行4 10", "S行4"}));

    // Without a master band every dataset reads its current row.
    PrintTemplate noMaster = printTemplate;
    noMaster.removeBand(BandKind::Master);
    // With no master band, every dataset reads its current row; moveTo(2) gives 行3, so rows count
    // from zero. SUM still spans all rows: 10.
    lines->moveTo(2);
    EXPECT_EQ(allTexts(layoutReport(noMaster, data)), (QStringList{"T", "H行3", "F行3 10", "S行3"}));

    // Without rows the master band prints nothing, the others still print.
    lines->setFilter([](const RowView&) { return false; });
    EXPECT_EQ(allTexts(layoutReport(printTemplate, data)), (QStringList{"T", "H", "F 0", "S"}));
}

TEST(Layout, PageBreaksRepeatThePageHeaderAndFooterOnEveryPage)
{
    auto lines = numberedRows(20);
    ReportData data;
    data.datasets = {{QStringLiteral("RMDSTCD"), lines.get()}};
    PrintTemplate printTemplate = smallPages();
    bandWithText(printTemplate, BandKind::Title, 10, QStringLiteral("标题"));
    bandWithText(printTemplate, BandKind::PageHeader, 10, QStringLiteral("页眉"));
    bandWithText(printTemplate, BandKind::Master, 10, QStringLiteral("[RMDSTCD.Name]"));
    bandWithText(printTemplate, BandKind::PageFooter, 10, QStringLiteral("第[PAGE]页/共[PAGES]页"));

    const PageModel model = layoutReport(printTemplate, data);
    // 80 mm less header and footer leave six rows a page; the title takes one row's room on page 1.
    ASSERT_EQ(model.pages.size(), 4u);
    // Page 1 has 80 - 10 title - 10 header - 10 footer = 50 mm, room for five 10 mm rows; later
    // pages have 60 mm for six. 5+6+6 = 17, leaving 3 of the 20 rows for page 4.
    const int rowsPerPage[] = {5, 6, 6, 3};
    for (int p = 0; p < 4; ++p) {
        const Page& page = model.pages[size_t(p)];
        const QStringList texts = page.texts();
        EXPECT_EQ(texts.count(QStringLiteral("页眉")), 1) << p;
        EXPECT_EQ(texts.count(QStringLiteral("标题")), p == 0 ? 1 : 0) << p;
        // A page holds the header, the footer, the title on page 1 and the rows, so taking those
        // away leaves the row count.
        EXPECT_EQ(texts.size() - 2 - (p == 0 ? 1 : 0), rowsPerPage[p]) << p;
        // Every footer shows 共4页, so the final page count is known before any footer is rendered.
        const PageItem* footer = findText(page, QStringLiteral("第%1页/共4页").arg(p + 1));
        ASSERT_TRUE(footer) << p;
        // The footer sits at the bottom of the printable area on every page, 10 + 80 - 10 = 80,
        // even on the short last page.
        EXPECT_DOUBLE_EQ(footer->rect.top(), 80);
        // The header sits at the 10 mm top margin, or below the 10 mm title on page 1.
        EXPECT_DOUBLE_EQ(findText(page, QStringLiteral("页眉"))->rect.top(), p == 0 ? 20 : 10);
        EXPECT_EQ(page.size, QSizeF(100, 100));
    }
    // 行6 is the first row on page 2, directly below the header at 10 + 10 = 20, and starts at the
    // 10 mm left margin.
    EXPECT_DOUBLE_EQ(findText(model.pages[1], QStringLiteral("行6"))->rect.top(), 20);
    EXPECT_DOUBLE_EQ(findText(model.pages[1], QStringLiteral("行6"))->rect.left(), 10);
    EXPECT_TRUE(findText(model.pages[3], QStringLiteral("行20")));
}

TEST(Layout, ABandTallerThanThePageStillPrintsOnce)
{
    auto lines = numberedRows(2);
    ReportData data;
    data.datasets = {{QStringLiteral("RMDSTCD"), lines.get()}};
    PrintTemplate printTemplate = smallPages();
    // A 150 mm band is taller than the 80 mm printable height; each row still prints once, one per
    // page, and is neither dropped nor repeated.
    bandWithText(printTemplate, BandKind::Master, 150, QStringLiteral("[RMDSTCD.Name]"));
    const PageModel model = layoutReport(printTemplate, data);
    ASSERT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(model.pages[0].texts(), QStringList{QStringLiteral("行1")});
    EXPECT_EQ(model.pages[1].texts(), QStringList{QStringLiteral("行2")});
}

PrintTemplate rollPaper()
{
    PrintTemplate result;
    result.page.applySizeName(QStringLiteral("custom"));
    result.page.width = 80;
    result.page.height = 50;   // ignored on a roll
    // Left 3, top 4, right 3, bottom 6. The items' 74 mm width is 80 - 3 - 3.
    result.page.margins = QMarginsF(3, 4, 3, 6);
    // Continuous paper gives one page whose height is the margins plus the bands, as the next test
    // computes.
    result.page.continuous = true;
    bandWithText(result, BandKind::Title, 12, QStringLiteral("小票"), 74);
    bandWithText(result, BandKind::PageHeader, 5, QStringLiteral("品名"), 74);
    bandWithText(result, BandKind::Master, 4.5, QStringLiteral("[RMDSTCD.Name]"), 74);
    bandWithText(result, BandKind::PageFooter, 8, QStringLiteral("谢谢惠顾"), 74);
    return result;
}

TEST(Layout, RollPaperIsOnePageAsLongAsItsLines)
{
    ReportData data;
    for (int count : {3, 40}) {
        auto lines = numberedRows(count);
        data.datasets = {{QStringLiteral("RMDSTCD"), lines.get()}};
        const PageModel model = layoutReport(rollPaper(), data);
        ASSERT_EQ(model.pages.size(), 1u) << count;
        const Page& page = model.pages.front();
        EXPECT_DOUBLE_EQ(page.size.width(), 80);
        // For 3 rows: 4 + 12 + 5 + 13.5 + 8 + 6 = 48.5 mm. For 40 rows: 4 + 12 + 5 + 180 + 8 + 6 =
        // 215 mm, well past the 50 mm height set, yet still one page.
        EXPECT_DOUBLE_EQ(page.size.height(), 4 + 12 + 5 + count * 4.5 + 8 + 6) << count;
        const PageItem* footer = findText(page, QStringLiteral("谢谢惠顾"));
        ASSERT_TRUE(footer);
        // The footer follows straight after the last row instead of sitting at a page bottom.
        EXPECT_DOUBLE_EQ(footer->rect.top(), 4 + 12 + 5 + count * 4.5);
    }
}

TEST(Layout, StretchingBandsGrowWithWrappedText)
{
    auto lines = makeDataset({{"Name"}}, {{QStringLiteral("短")},
                                          {QStringLiteral("很长很长的商品名称，需要折成好几行才能放得下的一段文字说明")},
                                          {QStringLiteral("短")}});
    ReportData data;
    data.datasets = {{QStringLiteral("RMDSTCD"), lines.get()}};
    PrintTemplate printTemplate = rollPaper();
    TemplateBand& master = *printTemplate.band(BandKind::Master);
    master.stretch = true;
    // A 20 mm wrapped box forces the long name onto several lines, and stretch lets the band grow
    // to hold them.
    master.items.front().box.setWidth(20);
    master.items.front().wrap = true;

    const PageModel model = layoutReport(printTemplate, data);
    const Page& page = model.pages.front();
    std::vector<const PageItem*> rows;
    for (const PageItem& item : page.items) {
        if (item.band == BandKind::Master)
            rows.push_back(&item);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0]->rect.height(), 4.5);
    // The long row is taller than three 4.5 mm lines, and the next row starts exactly where it
    // ends, so later bands move down with it.
    EXPECT_GT(rows[1]->rect.height(), 3 * 4.5);
    EXPECT_DOUBLE_EQ(rows[2]->rect.top(), rows[1]->rect.bottom());
    EXPECT_DOUBLE_EQ(page.size.height(), rows[2]->rect.bottom() + 8 + 6);

    // A band that does not stretch keeps its height and clips.
    master.stretch = false;
    const PageModel fixed = layoutReport(printTemplate, data);
    // Without stretch, each row keeps 4.5 mm and the height is the fixed sum for three rows: 48.5.
    EXPECT_DOUBLE_EQ(fixed.pages.front().size.height(), 4 + 12 + 5 + 3 * 4.5 + 8 + 6);
}

TEST(Layout, LinesRectanglesAndBarcodesTakeTheirPlace)
{
    auto bill = makeDataset({{"BNo"}, {"Code"}}, {{QStringLiteral("XF20240305001"), QStringLiteral("69012345")}});
    ReportData data;
    data.datasets = {{QStringLiteral("RMDSTCDMaster"), bill.get()}};
    PrintTemplate printTemplate = smallPages();
    TemplateBand& title = printTemplate.addBand(BandKind::Title);
    title.height = 40;
    // A horizontal line across the title. On the page it moves by the 10 mm margins to
    // (10,11)-(90,11), as checked below.
    title.items.push_back(TemplateItem::makeLine(QPointF(0, 1), QPointF(80, 1)));
    // The barcode type is left at its default, which the checks below show prints one text label
    // under the bars.
    TemplateItem code128;
    code128.kind = ItemKind::Barcode;
    code128.box = QRectF(0, 5, 60, 12);
    code128.text = QStringLiteral("[RMDSTCDMaster.BNo]");
    title.items.push_back(code128);
    TemplateItem qr = code128;
    qr.barcode = BarcodeType::Qr;
    qr.box = QRectF(0, 20, 30, 18);
    qr.text = QStringLiteral("单号[RMDSTCDMaster.BNo]");
    title.items.push_back(qr);
    TemplateItem ean = code128;
    ean.barcode = BarcodeType::Ean13;
    ean.box = QRectF(40, 20, 40, 15);
    ean.text = QStringLiteral("690123456789");
    title.items.push_back(ean);
    // Eight digits from the dataset. This item gets no barcode and gives the layout's only
    // warning.
    ean.text = QStringLiteral("[RMDSTCDMaster.Code]");
    title.items.push_back(ean);

    const PageModel model = layoutReport(printTemplate, data);
    const std::vector<PageItem>& items = model.pages.front().items;
    // Items follow the order they were added; the EAN item that failed is still an item, only
    // without a barcode.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].line, QLineF(10, 11, 90, 11));

    ASSERT_TRUE(items[1].barcode);
    EXPECT_EQ(items[1].text, QStringLiteral("XF20240305001"));
    EXPECT_GT(items[1].barcode->bars.size(), 20u);
    ASSERT_EQ(items[1].barcode->labels.size(), 1u);
    EXPECT_EQ(items[1].barcode->labels.front().text, QStringLiteral("XF20240305001"));
    // Bars use the item's own coordinates, so each must lie inside a rect at the origin with the
    // item's size, allowing 0.01 mm.
    for (const QRectF& bar : items[1].barcode->bars)
        EXPECT_TRUE(QRectF(QPointF(), items[1].rect.size()).adjusted(-0.01, -0.01, 0.01, 0.01).contains(bar));

    ASSERT_TRUE(items[2].barcode);   // a QR code holds Chinese text and stays square
    EXPECT_TRUE(items[2].barcode->labels.empty());
    QRectF bounds;
    // The union of all modules must be square even though the box is 30 by 18.
    for (const QRectF& bar : items[2].barcode->bars)
        bounds |= bar;
    EXPECT_NEAR(bounds.width(), bounds.height(), 0.01);

    ASSERT_TRUE(items[3].barcode);   // twelve digits get their check digit
    ASSERT_EQ(items[3].barcode->labels.size(), 1u);
    // Check digit of 690123456789: odd places 6+0+2+4+6+8 = 26, even places (9+1+3+5+7+9)*3 = 102,
    // sum 128, and (10 - 8) mod 10 = 2.
    EXPECT_EQ(items[3].barcode->labels.front().text, QStringLiteral("6901234567892"));
    EXPECT_FALSE(items[4].barcode);   // eight digits are no EAN-13
    ASSERT_EQ(model.warnings.size(), 1);
    EXPECT_TRUE(model.warnings.front().contains(QStringLiteral("EAN-13"))) << model.warnings.front().toStdString();
}

TEST(Layout, AnEmptyTemplateGivesOneBlankPage)
{
    // With no bands and no data, one empty page is still produced at the default size of 210 by
    // 297 mm.
    const PageModel model = layoutReport(PrintTemplate(), ReportData());
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_TRUE(model.pages.front().items.empty());
    EXPECT_EQ(model.pages.front().size, QSizeF(210, 297));
}

} // namespace
