/*
 * Shows a grid's content as printed pages in a preview dialog whose toolbar zooms, sets up the
 * page, prints and saves a PDF. The dialog owns one printer and one GridPrinter built from the
 * content and options. The preview, printing and page setup all go through that same printer, so a
 * layout chosen in page setup also applies to printing and to the saved PDF. previewGrid builds
 * the options and runs the dialog modally.
 */
#include "framework/grids/GridPreview.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"

#include <QAction>
#include <QPageSetupDialog>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int PdfResolution = 300;

} // namespace

GridPreviewDialog::GridPreviewDialog(TCanYinPublic& session, report::GridContent content,
                                     report::GridPrintOptions options, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_pages(std::move(content), std::move(options))
    , m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("FrmGridPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    m_printer.setPageLayout(report::GridPrinter::defaultPageLayout());
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    // The preview asks for pages whenever it redraws, for example after a zoom or a page setup
    // change, and the GridPrinter paints them onto the printer it is given.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { m_pages.print(*printer); });

    auto* tools = new QToolBar(this);
    // add names each action and connects it with this as the context, so both member functions and
    // lambdas can serve as slots.
    const auto add = [&](const char* name, const QString& text, auto action) {
        QAction* item = tools->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, action);
    };
    add("actZoomIn", QStringLiteral("放大"), [this] { m_preview->zoomIn(); });
    add("actZoomOut", QStringLiteral("缩小"), [this] { m_preview->zoomOut(); });
    add("actFitWidth", QStringLiteral("页宽"), [this] { m_preview->fitToWidth(); });
    add("actPageSetup", QStringLiteral("页面设置"), &GridPreviewDialog::pageSetup);
    add("actPrint", QStringLiteral("打印"), &GridPreviewDialog::print);
    add("actSave", QStringLiteral("保存PDF"), &GridPreviewDialog::savePdf);
    add("actClose", QStringLiteral("退出"), &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(m_preview);
    resize(900, 700);
}

GridPreviewDialog::~GridPreviewDialog() = default;

void GridPreviewDialog::print()
{
    // When no printer is installed, the print dialog is not opened and message 9120 is shown
    // instead.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("9120"));
        return;
    }
    QPrintDialog dialog(&m_printer, this);
    // After the dialog is accepted, the pages are printed with whatever printer and settings it
    // left in m_printer.
    if (m_session.runModal(dialog) == QDialog::Accepted)
        m_pages.print(m_printer);
}

void GridPreviewDialog::pageSetup()
{
    QPageSetupDialog dialog(&m_printer, this);
    // The preview is redrawn so the new page size and margins show.
    if (m_session.runModal(dialog) == QDialog::Accepted)
        m_preview->updatePreview();
}

void GridPreviewDialog::savePdf()
{
    QString name = m_session.fileDialogs().saveFileName(this, QStringLiteral("保存PDF"), QString(),
                                                         QStringLiteral("PDF (*.pdf)"));
    if (name.isEmpty())
        return;
    // Example: report becomes report.pdf, while Report.PDF is kept as it is.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    if (!writePdf(m_pages, m_printer.pageLayout(), name))
        m_session.ShowMessageCode(QStringLiteral("9121"));
}

bool GridPreviewDialog::writePdf(const report::GridPrinter& pages, const QPageLayout& layout, const QString& fileName)
{
    QPdfWriter writer(fileName);
    // Pages are laid out in the file at 300 dots per inch.
    writer.setResolution(PdfResolution);
    writer.setPageLayout(layout);
    writer.setCreator(QStringLiteral("KV"));
    // A print result of zero or less counts as a failure, which savePdf reports with message 9121.
    return pages.print(writer) > 0;
}

void previewGrid(TCanYinPublic& session, const DataGrid& grid, const QString& title, QWidget* parent,
                 const QString& pageHeader)
{
    report::GridPrintOptions options;
    options.title = title;
    // An empty page header falls back to the title.
    options.pageHeader = pageHeader.isEmpty() ? title : pageHeader;
    GridPreviewDialog preview(session, grid.content(), options, parent);
    // The dialog lives on the stack, so previewGrid returns only after it closes.
    session.runModal(preview);
}

} // namespace kv
