#include "report/template/TemplatePreview.h"

#include "report/template/PagePainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace kv::report {

namespace {

constexpr int Gap = 16;   // pixels around and between pages
const QColor Table(0x80, 0x80, 0x80);

} // namespace

class TemplatePreview::Canvas : public QWidget {
public:
    explicit Canvas(TemplatePreview& preview) : QWidget(&preview), m_preview(preview) {}

    double dotsPerMm() const { return logicalDpiX() / 25.4 * m_preview.m_zoom; }

    QSize sizeFor(const PageModel& model) const
    {
        double width = 0;
        double height = Gap;
        for (const Page& page : model.pages) {
            width = std::max(width, page.size.width() * dotsPerMm());
            height += page.size.height() * dotsPerMm() + Gap;
        }
        return QSize(qCeil(width) + 2 * Gap, qCeil(height));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Table);
        const PageModel& model = m_preview.m_model;
        if (model.isEmpty()) {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, TemplatePreview::emptyText());
            return;
        }
        const double scale = dotsPerMm();
        double top = Gap;
        for (const Page& page : model.pages) {
            const QRectF paper(Gap, top, page.size.width() * scale, page.size.height() * scale);
            top = paper.bottom() + Gap;
            if (!paper.intersects(event->rect()))
                continue;
            painter.fillRect(paper.translated(3, 3), QColor(0x40, 0x40, 0x40));
            painter.fillRect(paper, Qt::white);
            painter.save();
            painter.setClipRect(paper.intersected(event->rect()));
            paintPage(painter, page, paper.topLeft(), scale);
            paintHighlight(painter, page, paper.topLeft(), scale);
            painter.restore();
        }
    }

private:
    void paintHighlight(QPainter& painter, const Page& page, QPointF origin, double scale)
    {
        if (m_preview.m_highlightItem < 0)
            return;
        QPen pen(QColor(0xd0, 0x20, 0x20));
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        for (const PageItem& item : page.items) {
            if (item.band != m_preview.m_highlightBand || item.source != m_preview.m_highlightItem)
                continue;
            const QRectF mm = item.kind == ItemKind::Line ? QRectF(item.line.p1(), item.line.p2()).normalized() : item.rect;
            painter.drawRect(QRectF(origin + mm.topLeft() * scale, mm.size() * scale).adjusted(-1, -1, 1, 1));
        }
    }

    TemplatePreview& m_preview;
};

TemplatePreview::TemplatePreview(QWidget* parent) : QScrollArea(parent), m_canvas(new Canvas(*this))
{
    setObjectName(QStringLiteral("TemplatePreview"));
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette table = viewport()->palette();
    table.setColor(QPalette::Window, Table);
    viewport()->setPalette(table);
    viewport()->setAutoFillBackground(true);
    updateCanvasSize();
}

void TemplatePreview::setPages(PageModel model)
{
    m_model = std::move(model);
    updateCanvasSize();
}

void TemplatePreview::setHighlight(BandKind band, int item)
{
    m_highlightBand = band;
    m_highlightItem = item;
    m_canvas->update();
}

void TemplatePreview::clear()
{
    setPages({});
}

void TemplatePreview::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    updateCanvasSize();
}

void TemplatePreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (m_model.isEmpty())
        updateCanvasSize();
}

void TemplatePreview::updateCanvasSize()
{
    if (m_model.isEmpty())
        m_canvas->resize(std::max(200, viewport()->width()), std::max(100, viewport()->height()));
    else
        m_canvas->resize(m_canvas->sizeFor(m_model));
    m_canvas->update();
}

} // namespace kv::report
