/*
 * Lays a grid out for a paged device and paints it page by page. layOut measures everything once
 * in device units: fonts bound to the device, column widths scaled from screen pixels and fitted
 * to the page, the height of every row, and the rows each page gets. pageCount and print both call
 * layOut, so they agree as long as the device's page stays the same. paintPage then walks one
 * page's share of rows from top to bottom, and paintRow draws each row's cells left to right using
 * the same widths.
 */
#include "report/grid/GridPrinter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace kv::report {

namespace {

// The caption of the row-number column; layOut also measures it to size that column.
const QString RowNumberCaption = QStringLiteral("No");
// Column widths are treated as pixels at this resolution and scaled by dpi / 96 to the device.
constexpr double ScreenDpi = 96.0;
constexpr double BodyPoints = 9.0;
constexpr double TitlePoints = 14.0;
constexpr double SmallPoints = 8.0;
constexpr double PaddingPoints = 2.0;

// Starts from the application font, so the printed family matches the screen; only the size and
// weight change.
QFont fontOf(double points, bool bold = false)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

// Everything measured in device units before painting starts.
struct GridPrinter::Layout {
    double dpi = 72;
    double pageWidth = 0;
    double pageHeight = 0;
    double padding = 0;
    QFont body;
    QFont header;
    QFont title;
    QFont small;
    QList<double> widths;     // per printed column, the "No" column first when shown
    QList<Qt::Alignment> alignments;
    QStringList captions;
    double headerHeight = 0;
    double titleHeight = 0;
    double pageHeaderHeight = 0;
    double pageFootHeight = 0;
    QList<double> rowHeights;
    double footerHeight = 0;
    QList<int> pageFirstRow;  // the first row of each page; rowCount() for a page of the footer only
    int footerPage = -1;      // the page the footer row goes on
};

GridPrinter::GridPrinter(GridContent content, GridPrintOptions options)
    : m_content(std::move(content))
    , m_options(std::move(options))
{
}

QPageLayout GridPrinter::defaultPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(12.7, 12.7, 12.7, 12.7),
                       QPageLayout::Millimeter);
}

// The cells of one printed row, in the order of Layout::widths: the 1-based row number comes first
// when shown, so row 0 prints as "1".
QStringList GridPrinter::rowTexts(int row) const
{
    QStringList texts;
    if (m_options.rowNumbers)
        texts << QString::number(row + 1);
    for (int column = 0; column < m_content.columns.size(); ++column)
        texts << m_content.text(row, column);
    return texts;
}

GridPrinter::Layout GridPrinter::layOut(QPagedPaintDevice& device) const
{
    Layout layout;
    // Every length measured below is in these device units.
    layout.dpi = device.logicalDpiX();
    layout.pageWidth = device.width();
    layout.pageHeight = device.height();
    // Converts points to device units: 2 pt at 300 dpi is 2 × 300 / 72 ≈ 8.3 units.
    layout.padding = PaddingPoints * layout.dpi / 72.0;
    // Binding each font to the device makes its metrics and its painting use the device's
    // resolution rather than the screen's.
    layout.body = QFont(fontOf(BodyPoints), &device);
    layout.header = QFont(fontOf(BodyPoints, true), &device);
    layout.title = QFont(fontOf(TitlePoints, true), &device);
    layout.small = QFont(fontOf(SmallPoints), &device);
    const QFontMetricsF bodyMetrics(layout.body, &device);
    const QFontMetricsF headerMetrics(layout.header, &device);

    const double scale = layout.dpi / ScreenDpi;
    if (m_options.rowNumbers) {
        // Builds a run of zeros as long as the largest row number, such as "000" for 250 rows;
        // std::max keeps one digit when there are no rows. The column is as wide as that run or
        // the bold caption, whichever is wider, plus padding on both sides.
        const QString widest = QString(QString::number(std::max(1, m_content.rowCount())).size(), u'0');
        layout.widths << std::max(bodyMetrics.horizontalAdvance(widest), headerMetrics.horizontalAdvance(RowNumberCaption))
                             + 2 * layout.padding;
        layout.alignments << (Qt::AlignRight | Qt::AlignVCenter);
        layout.captions << RowNumberCaption;
    }
    for (const GridColumn& column : m_content.columns) {
        // A 100-pixel column at 300 dpi becomes 312.5 units; a width below 1 counts as 1.
        layout.widths << std::max(1, column.width) * scale;
        // Numeric columns are right-aligned and the others left-aligned; header cells ignore this
        // and are centred in paintRow.
        layout.alignments << ((isNumeric(column.type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        layout.captions << column.caption;
    }
    const double total = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
    // Scaling happens when fitting is asked for or when the columns would overflow the page. The
    // row-number column keeps its width and the others share the rest: with a page of 2400,
    // numbers 100 and a total of 3100, the factor is (2400 − 100) / (3100 − 100) ≈ 0.767. The 1.0
    // floor keeps the division finite.
    if (total > 0 && (m_options.fitToWidth || total > layout.pageWidth)) {
        const double fixed = m_options.rowNumbers ? layout.widths.first() : 0;
        const double factor = (layout.pageWidth - fixed) / std::max(1.0, total - fixed);
        for (int i = m_options.rowNumbers ? 1 : 0; i < layout.widths.size(); ++i)
            layout.widths[i] *= factor;
    }

    // A row's height is one line of the font, or the tallest wrapped text when wrapping is on,
    // plus padding above and below. Each text is measured against its column's width minus
    // padding, with a practically unlimited height, so texts[i] must line up with widths[i].
    const auto heightOf = [&](const QStringList& texts, const QFontMetricsF& metrics) {
        double height = metrics.height();
        for (int i = 0; i < texts.size(); ++i) {
            if (!m_options.wordWrap || texts[i].isEmpty())
                continue;
            const QRectF room(0, 0, std::max(1.0, layout.widths[i] - 2 * layout.padding), 1e9);
            height = std::max(height, metrics.boundingRect(room, Qt::TextWordWrap, texts[i]).height());
        }
        return height + 2 * layout.padding;
    };
    layout.headerHeight = heightOf(layout.captions, headerMetrics);
    for (int row = 0; row < m_content.rowCount(); ++row)
        layout.rowHeights << heightOf(rowTexts(row), bodyMetrics);
    // The footer gets an empty first cell so its texts sit under the data columns, not under the
    // row numbers.
    if (!m_content.footer.isEmpty()) {
        QStringList footer = m_content.footer;
        if (m_options.rowNumbers)
            footer.prepend(QString());
        layout.footerHeight = heightOf(footer, bodyMetrics);
    }
    const QFontMetricsF smallMetrics(layout.small, &device);
    // The page header line takes no room when it has no text; the page-number line at the foot is
    // always reserved.
    layout.pageHeaderHeight = m_options.pageHeader.isEmpty() ? 0 : smallMetrics.height() + layout.padding * 2;
    layout.pageFootHeight = smallMetrics.height() + layout.padding * 2;
    // The title gets four paddings of space and is only reserved on the first page.
    layout.titleHeight = m_options.title.isEmpty() ? 0
                                                   : QFontMetricsF(layout.title, &device).height() + layout.padding * 4;

    // Page breaks: every page holds its header lines, the captions and at least one row.
    const int rows = m_content.rowCount();
    int row = 0;
    int page = 0;
    do {
        // Each pass is one page. The do-while makes at least one page even with no rows, so the
        // captions always print.
        layout.pageFirstRow << row;
        double room = layout.pageHeight - layout.pageHeaderHeight - layout.pageFootHeight - layout.headerHeight
                      - (page == 0 ? layout.titleHeight : 0);
        bool placed = false;
        // The first row on a page is always placed, even when it is taller than the room, so an
        // oversized row cannot stall the loop. Later rows stop at the first one that does not fit.
        while (row < rows && (!placed || layout.rowHeights[row] <= room)) {
            room -= layout.rowHeights[row];
            placed = true;
            ++row;
        }
        // The footer goes on the page with the last row if it fits in the room left. Otherwise the
        // loop runs once more and makes a page with no rows, whose first row is rowCount, and
        // !placed puts the footer there. Example: with a room of 1000, five rows of 300 fill pages
        // 0 and 1 and leave 400 on page 1. A 50-unit footer lands on page 1; a 500-unit footer
        // lands on page 2.
        if (row == rows && layout.footerHeight > 0 && layout.footerPage < 0 && (layout.footerHeight <= room || !placed))
            layout.footerPage = page;
        ++page;
    } while (row < rows || (layout.footerHeight > 0 && layout.footerPage < 0));
    return layout;
}

int GridPrinter::pageCount(QPagedPaintDevice& device) const
{
    // Runs the full layout just to count the pages; print repeats the same layout.
    return int(layOut(device).pageFirstRow.size());
}

int GridPrinter::print(QPagedPaintDevice& device) const
{
    // The layout is measured before painter.begin, from the device's current page.
    const Layout layout = layOut(device);
    QPainter painter;
    // A device that cannot start painting gives 0 pages, and nothing is painted.
    if (!painter.begin(&device))
        return 0;
    for (int page = 0; page < layout.pageFirstRow.size(); ++page) {
        // newPage is called only between pages, so the first page is the one the device starts on.
        // The painter ends painting when it goes out of scope.
        if (page > 0)
            device.newPage();
        paintPage(painter, layout, page);
    }
    return int(layout.pageFirstRow.size());
}

void GridPrinter::paintPage(QPainter& painter, const Layout& layout, int page) const
{
    const int pages = int(layout.pageFirstRow.size());
    // top moves down the page as each band is painted.
    double top = 0;
    painter.setPen(Qt::black);
    if (layout.pageHeaderHeight > 0) {
        painter.setFont(layout.small);
        painter.drawText(QRectF(0, 0, layout.pageWidth, layout.pageHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         m_options.pageHeader);
        top += layout.pageHeaderHeight;
    }
    if (page == 0 && layout.titleHeight > 0) {
        painter.setFont(layout.title);
        painter.drawText(QRectF(0, top, layout.pageWidth, layout.titleHeight), Qt::AlignCenter, m_options.title);
        top += layout.titleHeight;
    }
    paintRow(painter, layout, layout.captions, top, layout.headerHeight, true);
    top += layout.headerHeight;

    const int first = layout.pageFirstRow[page];
    // A page's rows run up to the next page's first row, or to the end on the last page; a
    // footer-only page starts at rowCount and paints no rows.
    const int end = page + 1 < pages ? layout.pageFirstRow[page + 1] : m_content.rowCount();
    for (int row = first; row < end; ++row) {
        paintRow(painter, layout, rowTexts(row), top, layout.rowHeights[row], false);
        top += layout.rowHeights[row];
    }
    // The footer follows directly after this page's last row and is painted in header style.
    if (page == layout.footerPage) {
        QStringList footer = m_content.footer;
        if (m_options.rowNumbers)
            footer.prepend(QString());
        paintRow(painter, layout, footer, top, layout.footerHeight, true);
    }

    painter.setFont(layout.small);
    // Fills the 1-based page number and the total page count into the foot line, centred at the
    // bottom of the page.
    painter.drawText(QRectF(0, layout.pageHeight - layout.pageFootHeight, layout.pageWidth, layout.pageFootHeight),
                     Qt::AlignCenter, QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pages));
}

void GridPrinter::paintRow(QPainter& painter, const Layout& layout, const QStringList& texts, double top,
                           double height, bool header) const
{
    // Header style covers both the captions and the footer row.
    painter.setFont(header ? layout.header : layout.body);
    double left = 0;
    for (int i = 0; i < layout.widths.size(); ++i) {
        const QRectF cell(left, top, layout.widths[i], height);
        // The fill is drawn before the border so the grey does not cover the grid line.
        if (header)
            painter.fillRect(cell, QColor(0xee, 0xee, 0xee));
        if (m_options.gridLines) {
            // Pen width 0 is Qt's cosmetic pen, one device pixel wide at any resolution.
            painter.setPen(QPen(Qt::black, 0));
            painter.drawRect(cell);
        }
        const QRectF inner = cell.adjusted(layout.padding, layout.padding, -layout.padding, -layout.padding);
        // Captions and footer are centred; body cells take their column's alignment.
        const Qt::Alignment alignment = header ? (Qt::AlignCenter | Qt::AlignVCenter) : layout.alignments[i];
        // value() gives an empty string past the end, so a footer shorter than the column list
        // leaves the remaining cells blank.
        const QString text = texts.value(i);
        if (m_options.wordWrap) {
            painter.drawText(inner, int(alignment | Qt::TextWordWrap), text);
        } else {
            // Without wrapping, text wider than the cell is cut with an ellipsis at the right
            // instead of spilling into the next cell.
            const QString shown = QFontMetricsF(painter.font(), painter.device()).elidedText(text, Qt::ElideRight, inner.width());
            painter.drawText(inner, int(alignment), shown);
        }
        left += layout.widths[i];
    }
}

} // namespace kv::report
