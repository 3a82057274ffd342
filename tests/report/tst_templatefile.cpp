// The template file: what is written reads back the same, and files this program cannot read are
// refused with a reason instead of being half-read.
#include "report/ReportTestSupport.h"
#include "report/template/TemplateFile.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;

namespace {

// Checks that a print template survives conversion to XML and back, both in memory and through a
// saved file, and that malformed files raise TemplateFormatError with a telling message.
// everyKindOfItem builds one template with a custom page, three bands and items of the text, line,
// rectangle, barcode and image kinds, most with non-default settings, so a field the writer or
// reader drops shows up as an inequality. The parse tests then feed hand-written XML to
// parseTemplate to check band ordering, page defaults and each refusal.
PrintTemplate everyKindOfItem()
{
    PrintTemplate result;
    // Width and height are set after the size name, so the template holds 80 by 120 whatever the
    // name itself sets.
    result.page.applySizeName(QStringLiteral("custom"));
    result.page.width = 80;
    result.page.height = 120;
    // Uneven margins with a fractional bottom of 5.5 check that numbers keep their fractions
    // through the XML.
    result.page.margins = QMarginsF(3, 4, 3, 5.5);
    result.page.continuous = true;

    TemplateBand& title = result.addBand(BandKind::Title);
    // The text mixes Chinese, a field reference and the XML-special characters <, &, > and double
    // quotes, which the writer has to escape and the reader restore.
    TemplateItem text = TemplateItem::makeText(QRectF(0, 0, 74, 6), QStringLiteral("单号：[RMDSTCDMaster.BNo] <&> \"引号\""));
    // A fractional point size and both boolean fields set true make the font differ from an empty
    // one in every member.
    text.font = {QStringLiteral("WenQuanYi Micro Hei"), 12.5, true, true};
    text.align = HAlign::Center;
    text.valign = VAlign::Bottom;
    text.wrap = true;
    text.frame = QStringLiteral("LB");
    text.lineWidth = 0.3;
    text.format = QStringLiteral("#0.00");
    title.items.push_back(text);
    // The two ends lie at different heights, 7 and 7.5, so both points have to be kept separately.
    title.items.push_back(TemplateItem::makeLine(QPointF(0, 7), QPointF(74, 7.5)));

    TemplateBand& master = result.addBand(BandKind::Master);
    master.dataset = QStringLiteral("RMDSTCDDetail");
    master.stretch = true;
    master.height = 5;
    // Only kind and box are set, so this item also checks that default values survive the round
    // trip.
    TemplateItem rect;
    rect.kind = ItemKind::Rect;
    rect.box = QRectF(1, 1, 10, 3);
    master.items.push_back(rect);

    TemplateBand& summary = result.addBand(BandKind::Summary);
    TemplateItem barcode;
    barcode.kind = ItemKind::Barcode;
    barcode.box = QRectF(0, 0, 40, 10);
    barcode.barcode = BarcodeType::Qr;
    barcode.barcodeText = false;
    // The barcode content is a field reference, stored as the item's text.
    barcode.text = QStringLiteral("[RMDSTCDMaster.BNo]");
    summary.items.push_back(barcode);
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The buffer has to be open for writing before QImage::save can put the PNG bytes into it.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    TemplateItem image;
    image.kind = ItemKind::Image;
    image.box = QRectF(50, 0, 20, 15);
    // The item holds the encoded PNG bytes, not the QImage, so the file has to carry binary data.
    image.image = png.data();
    summary.items.push_back(image);
    return result;
}

TEST(TemplateFile, EveryItemAndSettingReadsBackAsWritten)
{
    const PrintTemplate original = everyKindOfItem();
    // The round trip stays in memory, with no file involved.
    const PrintTemplate read = parseTemplate(templateToXml(original));
    EXPECT_EQ(read, original);
    // Equality alone would also pass if both sides lost the image, since an empty value equals an
    // empty value.
    EXPECT_FALSE(read.bands.back().items.back().image.isEmpty());
}

TEST(TemplateFile, SavedFileLoadsAgain)
{
    QTemporaryDir folder;
    // A Chinese file name checks that paths with non-ASCII characters are written and read; the
    // temporary folder is removed when the test ends.
    const QString path = folder.filePath(QStringLiteral("结账小票.kvt"));
    saveTemplate(everyKindOfItem(), path);
    // Two separate calls build equal templates, so the loaded one is compared with a fresh copy.
    EXPECT_EQ(loadTemplate(path), everyKindOfItem());
}

TEST(TemplateFile, BandsComeBackInPageOrderWhateverTheFileOrder)
{
    // The bands are listed in reverse page order, and there is no page element, so the page comes
    // back as the default A4 with a width of 210.
    const PrintTemplate read = parseTemplate(R"(<kvtemplate version="1">
        <band kind="pageFooter" height="5"/><band kind="master" height="4"/><band kind="title" height="9"/>
        </kvtemplate>)");
    ASSERT_EQ(read.bands.size(), 3u);
    EXPECT_EQ(read.bands[0].kind, BandKind::Title);
    EXPECT_EQ(read.bands[1].kind, BandKind::Master);
    EXPECT_EQ(read.bands[2].kind, BandKind::PageFooter);
    EXPECT_EQ(read.page.size, QStringLiteral("A4"));
    EXPECT_DOUBLE_EQ(read.page.width, 210);
}

// why names the case in failure output; reason only has to occur somewhere in the error's message.
struct BadFile {
    const char* why;
    const char* xml;
    const char* reason;   // part of the message
};

class UnreadableTemplates : public ::testing::TestWithParam<BadFile> {};

TEST_P(UnreadableTemplates, AreRefusedWithTheReason)
{
    // A parse that returns counts as a failure; any exception other than TemplateFormatError
    // escapes the catch and fails the test as thrown.
    try {
        parseTemplate(GetParam().xml);
        FAIL() << GetParam().why << " was read";
    } catch (const TemplateFormatError& error) {
        // The message is decoded from UTF-8 so the Chinese reason can be searched for; containment
        // leaves room for more detail in the message.
        EXPECT_TRUE(QString::fromStdString(error.what()).contains(QString::fromUtf8(GetParam().reason)))
            << GetParam().why << ": " << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableTemplates,
    ::testing::Values(BadFile{"not XML", "\x01\x02garbage", "不是打印格式文件"},
                      BadFile{"another root", "<report version='1'/>", "不是打印格式文件"},
                      BadFile{"no version", "<kvtemplate/>", "没有版本号"},
                      BadFile{"a newer version", "<kvtemplate version='2'/>", "比本程序新"},
                      BadFile{"a band kind we do not know", "<kvtemplate version='1'><band kind='group'/></kvtemplate>",
                              "未知的栏"},
                      BadFile{"a band twice",
                              "<kvtemplate version='1'><band kind='title'/><band kind='title'/></kvtemplate>",
                              "出现了两次"},
                      BadFile{"a number that is none",
                              "<kvtemplate version='1'><band kind='title' height='abc'/></kvtemplate>", "不是数字"},
                      BadFile{"an item we do not know",
                              "<kvtemplate version='1'><band kind='title'><chart/></band></kvtemplate>", "未知的项目"},
                      BadFile{"a barcode type we do not know",
                              "<kvtemplate version='1'><band kind='title'><barcode type='pdf417'/></band></kvtemplate>",
                              "未知的条码类型"},
                      BadFile{"a paper we do not know", "<kvtemplate version='1'><page size='A9'/></kvtemplate>",
                              "未知的纸张"},
                      BadFile{"a cut-off file", "<kvtemplate version='1'><band kind='title'>", "第"}));

// A file that is absent on load and a folder that is absent on save raise the same
// TemplateFormatError as a malformed file.
TEST(TemplateFile, MissingFileIsAnError)
{
    QTemporaryDir folder;
    EXPECT_THROW(loadTemplate(folder.filePath(QStringLiteral("nothing.kvt"))), TemplateFormatError);
    EXPECT_THROW(saveTemplate(PrintTemplate(), folder.filePath(QStringLiteral("no/such/folder/x.kvt"))),
                 TemplateFormatError);
}

} // namespace
