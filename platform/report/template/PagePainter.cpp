/*
 * Turns laid-out pages into QPainter calls. Each PageItem's geometry is in millimetres, and it
 * becomes device pixels by multiplying by dotsPerMm and adding an origin. paintPage builds a
 * PagePaint for one page and dispatches every item by its kind. renderPage paints onto a white
 * image sized to the page, and paintPages walks a model's pages onto a paged device, setting each
 * page's size before that page starts. writePdf runs paintPages on a QPdfWriter and then checks
 * the file on disk.
 */
#include "report/template/PagePainter.h"

#include "report/template/TextMeasure.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace kv::report {

namespace {

constexpr double MillimetresPerInch = 25.4;

// Paints the items of one page and holds the painter and the millimetre-to-pixel mapping that
// every item shares.
class PagePaint {
public:
    PagePaint(QPainter& painter, QPointF origin, double dotsPerMm)
        : m_painter(painter), m_origin(origin), m_dotsPerMm(dotsPerMm)
    {
        // Without a device the resolution falls back to 96. Example: a 96 dpi preview at 4 dots
        // per mm gives a scale of 4 × 25.4 / 96 ≈ 1.06, so a 9 pt font is set as about 9.5 pt.
        const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 96;
        // Point sizes are converted by the device's own resolution; this makes them follow the
        // chosen scale instead.
        m_fontScale = dotsPerMm * MillimetresPerInch / deviceDpi;
    }

    void paint(const PageItem& item)
    {
        switch (item.kind) {
        case ItemKind::Text: paintText(item); return;
        case ItemKind::Line:
            m_painter.setPen(pen(item.lineWidth));
            m_painter.drawLine(QLineF(point(item.line.p1()), point(item.line.p2())));
            return;
        case ItemKind::Rect:
            m_painter.setPen(pen(item.lineWidth));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawRect(rect(item.rect));
            return;
        case ItemKind::Image: paintImage(item); return;
        case ItemKind::Barcode: paintBarcode(item); return;
        }
    }

private:
    // Maps a millimetre position to device pixels: with origin (10,0) at 4 dots per mm, (5,2) mm
    // lands at (30,8).
    QPointF point(QPointF mm) const { return m_origin + mm * m_dotsPerMm; }
    QRectF rect(const QRectF& mm) const { return QRectF(point(mm.topLeft()), mm.size() * m_dotsPerMm); }

    QPen pen(double widthMm) const
    {
        QPen result(Qt::black);
        // Widths below one device pixel are raised to one so that thin lines stay visible; 0.2 mm
        // at 96 dpi is about 0.76 pixel and is drawn as 1. Flat caps keep line ends on their
        // endpoints.
        result.setWidthF(std::max(1.0, widthMm * m_dotsPerMm));
        result.setCapStyle(Qt::FlatCap);
        return result;
    }

    void paintText(const PageItem& item)
    {
        const QRectF box = rect(item.rect);
        // The frame is painted before the empty-text check, so an empty framed box still shows its
        // borders.
        if (!item.frame.isEmpty())
            paintFrame(item, box);
        if (item.text.isEmpty())
            return;
        QFont font = templateFont(item.font);
        // The template size in points is multiplied by the font scale, so text follows the
        // painting scale rather than the device resolution.
        font.setPointSizeF(item.font.size * m_fontScale);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        int flags = item.wrap ? Qt::TextWordWrap : 0;
        flags |= item.align == HAlign::Center ? Qt::AlignHCenter : item.align == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        flags |= item.valign == VAlign::Middle ? Qt::AlignVCenter : item.valign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
        // The clip is added inside save/restore, so text longer than its box is cut at the box and
        // the clip does not reach later items.
        m_painter.save();
        m_painter.setClipRect(box, Qt::IntersectClip);
        m_painter.drawText(box, flags, item.text);
        m_painter.restore();
    }

    void paintFrame(const PageItem& item, const QRectF& box)
    {
        m_painter.setPen(pen(item.lineWidth));
        // "all" in any letter case means every side. Otherwise each of the letters L, T, R and B
        // in the upper-cased frame draws one side and other characters are ignored, so "lb" gives
        // the left and bottom lines.
        const QString sides = item.frame.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 ? QStringLiteral("LTRB")
                                                                                                   : item.frame.toUpper();
        if (sides.contains(QLatin1Char('L')))
            m_painter.drawLine(box.topLeft(), box.bottomLeft());
        if (sides.contains(QLatin1Char('T')))
            m_painter.drawLine(box.topLeft(), box.topRight());
        if (sides.contains(QLatin1Char('R')))
            m_painter.drawLine(box.topRight(), box.bottomRight());
        if (sides.contains(QLatin1Char('B')))
            m_painter.drawLine(box.bottomLeft(), box.bottomRight());
    }

    void paintImage(const PageItem& item)
    {
        if (item.image.isNull())
            return;
        const QRectF box = rect(item.rect);
        QSizeF size = item.image.size();
        // The image is scaled to fit the box, keeping its proportions, and is centred: a 200×100
        // image in a 50×50 pixel box becomes 50×25, starting 12.5 below the box's top.
        size.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
        m_painter.drawImage(target, item.image);
    }

    void paintBarcode(const PageItem& item)
    {
        if (!item.barcode)
            return;
        // Bars and label baselines are relative to the item's box, so they are shifted by its
        // top-left corner in millimetres before conversion.
        const QPointF topLeft = item.rect.topLeft();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(Qt::black);
        for (const QRectF& bar : item.barcode->bars)
            m_painter.drawRect(rect(bar.translated(topLeft)));
        m_painter.setPen(Qt::black);
        for (const BarcodeShape::Label& label : item.barcode->labels) {
            QFont font = templateFont({});
            // The label height in millimetres becomes a pixel size of at least one pixel.
            font.setPixelSize(std::max(1, qRound(label.height * m_dotsPerMm)));
            m_painter.setFont(font);
            const QPointF base = point(label.baseline + topLeft);
            const double width = m_painter.fontMetrics().horizontalAdvance(label.text);
            // With left alignment the text starts at the baseline point, with right alignment it
            // ends there, and any other alignment centres it on the point.
            const double x = label.align == Qt::AlignLeft ? base.x() : label.align == Qt::AlignRight ? base.x() - width : base.x() - width / 2;
            m_painter.drawText(QPointF(x, base.y()), label.text);
        }
    }

    QPainter& m_painter;
    QPointF m_origin;
    double m_dotsPerMm;
    double m_fontScale = 1;
};

QPageSize pageSizeOf(const Page& page)
{
    // ExactMatch keeps the page's own size instead of snapping it to a nearby standard size, which
    // matters for roll-paper pages of arbitrary length.
    return QPageSize(page.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

} // namespace

void paintPage(QPainter& painter, const Page& page, QPointF origin, double dotsPerMm)
{
    // Render hints are set inside save/restore, so the caller's painter state is unchanged
    // afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PagePaint paint(painter, origin, dotsPerMm);
    for (const PageItem& item : page.items)
        paint.paint(item);
    painter.restore();
}

QImage renderPage(const Page& page, double dpi)
{
    const double dotsPerMm = dpi / MillimetresPerInch;
    // The image is at least 1×1 pixel; an A4 page at 96 dpi gives 794×1123.
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)), qMax(1, qRound(page.size.height() * dotsPerMm)),
                 QImage::Format_RGB32);
    // The resolution is stored so that the image carries its scale: 96 dpi is 3780 dots per metre.
    const int dotsPerMetre = qRound(dotsPerMm * 1000);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, {}, dotsPerMm);
    return image;
}

bool paintPages(const PageModel& model, QPagedPaintDevice& device, QString* error)
{
    if (model.pages.empty()) {
        if (error)
            *error = QStringLiteral("没有可打印的页");
        return false;
    }
    // Margins and the first page's size are set before painting begins. Later pages change size
    // just before newPage, so that each size applies to the page being started.
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    device.setPageSize(pageSizeOf(model.pages.front()));
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印");
        return false;
    }
    // The scale is taken after begin, from the device's logical resolution.
    const double dotsPerMm = device.logicalDpiX() / MillimetresPerInch;
    for (size_t i = 0; i < model.pages.size(); ++i) {
        if (i > 0) {
            device.setPageSize(pageSizeOf(model.pages[i]));
            device.newPage();
        }
        paintPage(painter, model.pages[i], {}, dotsPerMm);
    }
    // The result of end() becomes the overall result; a failure here leaves error unset.
    return painter.end();
}

bool writePdf(const PageModel& model, const QString& path, QString* error)
{
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("KV"));
    writer.setTitle(model.documentName);
    if (!paintPages(model, writer, error))
        return false;
    // After painting, success also requires that the path now names a regular file.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

} // namespace kv::report
