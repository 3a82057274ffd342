// Renders the shipped receipt and consumption slip over the demo bill, the top-up voucher over a
// demo top-up, the member sale slip over a demo sale, the stock documents and vouchers over the
// demo's documents, and the print template window and the designer around them. With
// KV_SCREENSHOT_DIR set, the pictures are written there (docs/screenshots keeps them):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/report/tst_report --gtest_filter='Screenshots.*'

#include "client/ClientTestSupport.h"
#include "framework/printing/TemplateDesigner.h"
#include "framework/printing/UPrintDesign.h"
#include "report/DemoDocuments.h"
#include "report/DemoBill.h"
#include "report/ReportTestSupport.h"
#include "report/template/PagePainter.h"
#include "report/template/PrintTarget.h"
#include "report/template/TemplateLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

// A thermal receipt printer's resolution.
constexpr double ReceiptDpi = 203;

void save(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(QDir(folder).filePath(QString::fromLatin1(name)), "PNG"));
}

// The paper on a grey table, so that its edges show.
QImage onTable(const QImage& paper)
{
    constexpr int Border = 24;
    QImage framed(paper.width() + 2 * Border, paper.height() + 2 * Border, QImage::Format_RGB32);
    framed.fill(QColor(0x9a, 0x9a, 0x9a));
    QPainter painter(&framed);
    painter.fillRect(QRect(Border + 4, Border + 4, paper.width(), paper.height()), QColor(0x60, 0x60, 0x60));
    painter.drawImage(Border, Border, paper);
    return framed;
}

// How much of the picture is ink: a blank or nearly blank page shows a layout gone wrong.
double inkShare(const QImage& image)
{
    int ink = 0;
    int all = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            ++all;
            ink += qGray(image.pixel(x, y)) < 128;
        }
    }
    return double(ink) / all;
}

class Screenshots : public ::testing::Test {
protected:
    Screenshots()
    {
        client.session.CompanyName = QStringLiteral("示范休闲会所");
        client.session.CompanyTel = QStringLiteral("020-12345678");
        client.session.CompanyAddr = QStringLiteral("示范路1号");
    }

    PageModel filled(const char* number, const std::vector<PrintDataset>& datasets, const QVariantMap& variables = {})
    {
        PrintRequest request;
        request.templateNumber = QLatin1String(number);
        request.datasets = datasets;
        request.variables = variables;
        TFrmPrintDesign window(client.session);
        window.setRequest(request);
        window.PrepareForForm(request.templateNumber);
        window.PrintDefault();   // loads the seed; the PDF target takes the job
        ReportData data = window.reportData();
        data.now = QDateTime(QDate(2024, 3, 5), QTime(21, 6, 12));
        return layoutReport(*window.loadedTemplate(), data);
    }

    DemoBill bill;   // first: the server's home must not replace the client's
    ClientSession client;
    QTemporaryDir folder;
    std::shared_ptr<PdfFileTarget> pdf = std::make_shared<PdfFileTarget>(folder.filePath(QStringLiteral("x.pdf")));
};

TEST_F(Screenshots, ReceiptAndSlip)
{
    setPrintTarget(pdf);
    const PageModel receipt = filled("8830092", bill.checkoutDatasets(), DemoBill::checkoutVariables());
    const PageModel slip = filled("8830091", bill.consumptionDatasets());
    setPrintTarget(nullptr);
    ASSERT_EQ(pdf->jobs(), 2);
    ASSERT_TRUE(receipt.warnings.isEmpty()) << receipt.warnings.join(u'\n').toStdString();
    ASSERT_TRUE(slip.warnings.isEmpty()) << slip.warnings.join(u'\n').toStdString();

    const QImage receiptImage = renderPage(receipt.pages.front(), ReceiptDpi);
    const QImage slipImage = renderPage(slip.pages.front(), ReceiptDpi);
    EXPECT_EQ(receiptImage.width(), qRound(80 / 25.4 * ReceiptDpi));
    EXPECT_GT(inkShare(receiptImage), 0.02);
    EXPECT_GT(inkShare(slipImage), 0.02);
    save(onTable(receiptImage), "receipt-8830092.png");
    save(onTable(slipImage), "slip-8830091.png");
}

TEST_F(Screenshots, StoredValueReceipt)
{
    const PageModel receipt = filled("8830092", bill.checkoutDatasets(), DemoBill::storedValueVariables());
    ASSERT_TRUE(receipt.warnings.isEmpty()) << receipt.warnings.join(u'\n').toStdString();
    const QString texts = receipt.pages.front().texts().join(u'|');
    EXPECT_TRUE(texts.contains(QStringLiteral("储值卡余额：1352.00"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("大写：陆佰肆拾捌圆整"))) << texts.toStdString();
    const QImage image = renderPage(receipt.pages.front(), ReceiptDpi);
    EXPECT_GT(inkShare(image), 0.02);
    save(onTable(image), "receipt-8830092-stored-value.png");
}

TEST_F(Screenshots, MemberSaleSlip)
{
    setPrintTarget(pdf);
    const PageModel sale = filled("883002", bill.saleDatasets());
    setPrintTarget(nullptr);
    ASSERT_EQ(pdf->jobs(), 1);
    ASSERT_TRUE(sale.warnings.isEmpty()) << sale.warnings.join(u'\n').toStdString();
    const QImage image = renderPage(sale.pages.front(), ReceiptDpi);
    EXPECT_GT(inkShare(image), 0.02);
    save(onTable(image), "sale-883002.png");
}

// The top-up voucher of a demo card, as the top-up prints it after OK.
TEST_F(Screenshots, TopUpVoucher)
{
    setPrintTarget(pdf);
    const PageModel voucher = filled("883005", bill.topUpDatasets());
    setPrintTarget(nullptr);
    ASSERT_EQ(pdf->jobs(), 1);
    ASSERT_TRUE(voucher.warnings.isEmpty()) << voucher.warnings.join(u'\n').toStdString();
    const QImage image = renderPage(voucher.pages.front(), ReceiptDpi);
    EXPECT_GT(inkShare(image), 0.02);
    save(onTable(image), "topup-883005.png");
}

// The stock documents and the vouchers of the demo, each printed from its editor's lines.
TEST_F(Screenshots, StockDocumentsAndVouchers)
{
    connectToDemo(client, bill);
    setPrintTarget(pdf);
    for (const DemoDocument& document : demoDocuments()) {
        std::unique_ptr<DocumentEditDialog> editor = openDemoDocument(document, bill, client);
        const PageModel model = filled(document.number, {{QStringLiteral("TCD"), &editor->TCD()}});
        ASSERT_TRUE(model.warnings.isEmpty()) << document.number << ": " << model.warnings.join(u'\n').toStdString();
        ASSERT_EQ(model.pages.size(), 1u) << document.number;
        const QImage page = renderPage(model.pages.front(), 110);
        EXPECT_GT(inkShare(page), 0.005) << document.number;
        save(onTable(page), document.picture);
    }
    setPrintTarget(nullptr);
}

TEST_F(Screenshots, PrintWindowAndDesigner)
{
    PrintRequest request;
    request.templateNumber = QStringLiteral("8830092");
    request.datasets = bill.checkoutDatasets();
    request.variables = DemoBill::checkoutVariables();
    QWidget checkout;
    checkout.setWindowTitle(QStringLiteral("结账"));
    request.sourceWindow = &checkout;
    TFrmPrintDesign window(client.session);
    window.setRequest(request);
    window.PrepareForForm(request.templateNumber);
    window.show();
    window.setWindowState(Qt::WindowNoState);
    window.resize(1200, 760);
    QCoreApplication::processEvents();
    save(window.grab().toImage(), "print-window-8830092.png");

    TemplateDesigner designer(client.session, window.folderPath() + QStringLiteral("结账小票.kvt"), *window.loadedTemplate(),
                              window.reportData());
    designer.show();
    designer.select({TemplateDesigner::Selection::Kind::Item, BandKind::Master, 0});
    designer.refreshPreview();
    designer.resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(designer.previewWarnings().isEmpty()) << designer.previewWarnings().join(u'\n').toStdString();
    save(designer.grab().toImage(), "designer-8830092.png");
}

} // namespace
