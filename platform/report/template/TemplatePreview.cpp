/*
 * Shows laid-out pages at their real size on screen, stacked down a scroll area, and lets a
 * designer pick, drag, resize, nudge and delete template items. The inner Canvas converts between
 * canvas pixels and page millimetres using the screen's logical DPI, maps a click back to a
 * template item through the page item's band and source index, and paints a dashed mark around the
 * highlighted item. Edits never touch the PageModel here: a press records which item or handle is
 * grabbed, moves keep a delta snapped to Step, and the release emits itemMoved or itemResized for
 * the owner to apply and then lay out again with setPages().
 */
#include "report/template/TemplatePreview.h"

#include "report/template/PagePainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace kv::report {

namespace {

// Canvas pixels kept as margin around and between the stacked pages.
constexpr int Gap = 16;           // pixels around and between pages
constexpr int HandleSize = 7;     // pixels
constexpr double HitSlack = 0.8;  // mm around an item, so thin lines can be caught
const QColor Table(0x80, 0x80, 0x80);
const QColor Marked(0xd0, 0x20, 0x20);

using Handle = TemplatePreview::Handle;

// Rounds a millimetre distance to the nearest multiple of Step; with a step of 1 mm, 2.4 becomes 2
// and 2.6 becomes 3.
double snapped(double mm)
{
    return std::round(mm / TemplatePreview::Step) * TemplatePreview::Step;
}

// Projects the point onto the line and clamps the projection to the ends: for the line
// (0,0)-(10,0) and the point (12,3), t is 1.2, clamped to 1, so the distance is to (10,0), about
// 3.6. A zero-length line measures to its start.
double distanceToSegment(QPointF point, const QLineF& line)
{
    const QPointF along = line.p2() - line.p1();
    const double length = QPointF::dotProduct(along, along);
    const double t = length > 0 ? std::clamp(QPointF::dotProduct(point - line.p1(), along) / length, 0.0, 1.0) : 0.0;
    return QLineF(point, line.p1() + t * along).length();
}

// Where each handle of a box sits.
QList<std::pair<Handle, QPointF>> boxHandles(const QRectF& box)
{
    const QPointF centre = box.center();
    // The order matters: handleAt() returns the first handle within reach, so on a tiny box the
    // earlier entries win.
    return {{Handle::TopLeft, box.topLeft()},         {Handle::Top, {centre.x(), box.top()}},
            {Handle::TopRight, box.topRight()},       {Handle::Right, {box.right(), centre.y()}},
            {Handle::BottomRight, box.bottomRight()}, {Handle::Bottom, {centre.x(), box.bottom()}},
            {Handle::BottomLeft, box.bottomLeft()},   {Handle::Left, {box.left(), centre.y()}}};
}

} // namespace

// Moves only the edges that the handle drags, and keeps each side at least one Step from its
// opposite so the box cannot turn inside out: with left 10, right 12, a step of 1 and a drag of +5
// on the left edge, left stops at 11.
QRectF resizedBox(const QRectF& box, Handle handle, QPointF delta)
{
    double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
    const auto step = TemplatePreview::Step;
    if (handle == Handle::TopLeft || handle == Handle::Left || handle == Handle::BottomLeft)
        left = std::min(left + delta.x(), right - step);
    if (handle == Handle::TopRight || handle == Handle::Right || handle == Handle::BottomRight)
        right = std::max(right + delta.x(), left + step);
    if (handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight)
        top = std::min(top + delta.y(), bottom - step);
    if (handle == Handle::BottomLeft || handle == Handle::Bottom || handle == Handle::BottomRight)
        bottom = std::max(bottom + delta.y(), top + step);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Any handle other than the two line ends leaves the line unchanged.
QLineF movedLineEnd(const QLineF& line, Handle handle, QPointF delta)
{
    QLineF moved = line;
    if (handle == Handle::LineStart)
        moved.setP1(line.p1() + delta);
    else if (handle == Handle::LineEnd)
        moved.setP2(line.p2() + delta);
    return moved;
}

class TemplatePreview::Canvas : public QWidget {
public:
    explicit Canvas(TemplatePreview& preview) : QWidget(&preview), m_preview(preview) {}

    // A page at its real size on the screen.
    double dotsPerMm() const { return logicalDpiX() / 25.4; }

    // Width is the widest page plus a gap on each side; height is a gap above every page plus a
    // gap below each, matching what papers() lays out.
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

    // Each page's paper on the canvas, in pixels.
    std::vector<QRectF> papers() const
    {
        std::vector<QRectF> result;
        const double scale = dotsPerMm();
        double top = Gap;
        for (const Page& page : m_preview.m_model.pages) {
            result.emplace_back(Gap, top, page.size.width() * scale, page.size.height() * scale);
            top = result.back().bottom() + Gap;
        }
        return result;
    }

    // Measured from the first page only; with no pages the result is the null point.
    QPoint pointOf(QPointF mm) const
    {
        const std::vector<QRectF> paper = papers();
        return paper.empty() ? QPoint() : (paper.front().topLeft() + mm * dotsPerMm()).toPoint();
    }

    std::optional<ItemRef> itemAt(QPoint position) const
    {
        const auto [page, mm] = pageAt(position);
        if (!page)
            return std::nullopt;
        // Searches from the end because later items are painted on top, so the visible item wins;
        // items with a negative source are never picked.
        for (auto item = page->items.rbegin(); item != page->items.rend(); ++item) {
            if (item->source < 0)
                continue;
            const bool hit = item->kind == ItemKind::Line
                               ? distanceToSegment(mm, item->line) <= HitSlack
                               : item->rect.adjusted(-HitSlack, -HitSlack, HitSlack, HitSlack).contains(mm);
            if (hit)
                return ItemRef{item->band, item->source};
        }
        return std::nullopt;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // Pages outside the exposed rectangle are skipped, and each page's painting is clipped to
        // its paper so items reaching past the edge do not draw on the table.
        painter.fillRect(event->rect(), Table);
        const PageModel& model = m_preview.m_model;
        if (model.isEmpty()) {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, TemplatePreview::emptyText());
            return;
        }
        const double scale = dotsPerMm();
        const std::vector<QRectF> paper = papers();
        for (size_t index = 0; index < paper.size(); ++index) {
            if (!paper[index].intersects(event->rect()))
                continue;
            const Page& page = model.pages[index];
            painter.fillRect(paper[index].translated(3, 3), QColor(0x40, 0x40, 0x40));
            painter.fillRect(paper[index], Qt::white);
            painter.save();
            painter.setClipRect(paper[index].intersected(event->rect()));
            paintPage(painter, page, paper[index].topLeft(), scale);
            paintMarks(painter, page, paper[index].topLeft(), scale);
            painter.restore();
        }
    }

    // A press on a handle of the marked item starts a resize of that item; otherwise a press on an
    // item starts a move of it.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_preview.m_editable || event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        setFocus(Qt::MouseFocusReason);
        m_press = event->position().toPoint();
        // Clears any delta left from an earlier drag so the target outline does not show before
        // the mouse moves.
        m_delta = {};
        m_handle = handleAt(m_press);
        if (m_handle != Handle::None) {
            m_dragging = marked();
            return;
        }
        const std::optional<ItemRef> hit = itemAt(m_press);
        if (!hit)
            return;
        m_dragging = *hit;
        // The designer marks the item, and the drag moves it.
        emit m_preview.itemPicked(*hit);
    }

    // The delta is measured from the press point and snapped, so the item moves in whole steps
    // however far the mouse goes. Without a drag, moves arrive only because setEditable() turns on
    // mouse tracking, and are used to show the handle cursor.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging) {
            const QPointF moved = (event->position() - QPointF(m_press)) / dotsPerMm();
            m_delta = QPointF(snapped(moved.x()), snapped(moved.y()));
            update();
            return;
        }
        if (m_preview.m_editable)
            setCursor(cursorFor(handleAt(event->position().toPoint())));
        QWidget::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        // Drag state is cleared before the signals go out, so a slot that relays out and repaints
        // sees no drag in progress.
        const ItemRef item = *std::exchange(m_dragging, std::nullopt);
        const QPointF delta = std::exchange(m_delta, QPointF());
        const Handle handle = std::exchange(m_handle, Handle::None);
        update();
        // A press without movement is a pick only, and changes nothing.
        if (delta.isNull())
            return;
        if (handle == Handle::None)
            emit m_preview.itemMoved(item, delta);
        else
            emit m_preview.itemResized(item, handle, delta);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Ctrl and Alt combinations go to the base class so shortcuts with arrow keys or Delete
        // keep working.
        if (!m_preview.m_editable || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        const auto step = TemplatePreview::Step;
        switch (event->key()) {
        case Qt::Key_Left: emit m_preview.nudged({-step, 0}); break;
        case Qt::Key_Right: emit m_preview.nudged({step, 0}); break;
        case Qt::Key_Up: emit m_preview.nudged({0, -step}); break;
        case Qt::Key_Down: emit m_preview.nudged({0, step}); break;
        case Qt::Key_Delete: emit m_preview.deletePressed(); break;
        default: QWidget::keyPressEvent(event); return;
        }
        event->accept();
    }

private:
    // Returns the page under the pixel position and the position in millimetres from that page's
    // top-left corner, or a null page over the gaps.
    std::pair<const Page*, QPointF> pageAt(QPoint position) const
    {
        const std::vector<QRectF> paper = papers();
        for (size_t index = 0; index < paper.size(); ++index) {
            if (paper[index].contains(position))
                return {&m_preview.m_model.pages[index], (QPointF(position) - paper[index].topLeft()) / dotsPerMm()};
        }
        return {nullptr, {}};
    }

    std::optional<ItemRef> marked() const
    {
        // A negative item index means nothing is marked.
        if (m_preview.m_highlightItem < 0)
            return std::nullopt;
        return ItemRef{m_preview.m_highlightBand, m_preview.m_highlightItem};
    }

    bool isMarked(const PageItem& item) const
    {
        return item.band == m_preview.m_highlightBand && item.source == m_preview.m_highlightItem;
    }

    // A master band's item is printed once a row; its handles are on the first.
    const PageItem* firstMarked(const Page& page) const
    {
        for (const PageItem& item : page.items) {
            if (isMarked(item))
                return &item;
        }
        return nullptr;
    }

    // A handle of the marked item under the position, on the page under it.
    Handle handleAt(QPoint position) const
    {
        const auto [page, mm] = pageAt(position);
        if (!page || !marked())
            return Handle::None;
        // Handle size is converted to millimetres so handles are caught at the same pixel distance
        // at any DPI; the test is a square, not a circle.
        const double reach = HandleSize / dotsPerMm();
        const auto near = [&](QPointF point) { return std::abs(point.x() - mm.x()) <= reach && std::abs(point.y() - mm.y()) <= reach; };
        const PageItem* item = firstMarked(*page);
        if (!item)
            return Handle::None;
        if (item->kind == ItemKind::Line)
            return near(item->line.p1()) ? Handle::LineStart : near(item->line.p2()) ? Handle::LineEnd : Handle::None;
        for (const auto& [handle, point] : boxHandles(item->rect)) {
            if (near(point))
                return handle;
        }
        return Handle::None;
    }

    static Qt::CursorShape cursorFor(Handle handle)
    {
        switch (handle) {
        case Handle::TopLeft:
        case Handle::BottomRight: return Qt::SizeFDiagCursor;
        case Handle::TopRight:
        case Handle::BottomLeft: return Qt::SizeBDiagCursor;
        case Handle::Top:
        case Handle::Bottom: return Qt::SizeVerCursor;
        case Handle::Left:
        case Handle::Right: return Qt::SizeHorCursor;
        case Handle::LineStart:
        case Handle::LineEnd: return Qt::CrossCursor;
        case Handle::None: break;
        }
        return Qt::ArrowCursor;
    }

    // The marked item's outline with its handles, and where a drag would put it.
    void paintMarks(QPainter& painter, const Page& page, QPointF origin, double scale)
    {
        if (!marked())
            return;
        // Every printing of the marked item gets a dashed outline one pixel outside it, and for a
        // line the outline is its bounding box; handles and the drag target are drawn only on the
        // first printing on each page, and only when editable.
        const auto toPixels = [&](const QRectF& mm) { return QRectF(origin + mm.topLeft() * scale, mm.size() * scale); };
        QPen pen(Marked);
        pen.setStyle(Qt::DashLine);
        for (const PageItem& item : page.items) {
            if (!isMarked(item))
                continue;
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const bool line = item.kind == ItemKind::Line;
            painter.drawRect(toPixels(line ? QRectF(item.line.p1(), item.line.p2()).normalized() : item.rect).adjusted(-1, -1, 1, 1));
            if (!m_preview.m_editable || &item != firstMarked(page))
                continue;
            QList<QPointF> handles;
            if (line)
                handles = {item.line.p1(), item.line.p2()};
            else
                for (const auto& entry : boxHandles(item.rect))
                    handles << entry.second;
            painter.setPen(Marked);
            painter.setBrush(Qt::white);
            for (const QPointF& handle : handles) {
                const QPointF centre = origin + handle * scale;
                painter.drawRect(QRectF(centre.x() - HandleSize / 2.0, centre.y() - HandleSize / 2.0, HandleSize, HandleSize));
            }
            // Shows where the item would land while a drag has moved, using the same resizedBox()
            // and movedLineEnd() the owner is expected to apply.
            if (m_dragging && !m_delta.isNull()) {
                QPen target(Marked);
                target.setStyle(Qt::DotLine);
                painter.setPen(target);
                painter.setBrush(Qt::NoBrush);
                if (line) {
                    const QLineF moved = m_handle == Handle::None ? item.line.translated(m_delta)
                                                                  : movedLineEnd(item.line, m_handle, m_delta);
                    painter.drawLine(QLineF(origin + moved.p1() * scale, origin + moved.p2() * scale));
                } else {
                    const QRectF moved = m_handle == Handle::None ? item.rect.translated(m_delta)
                                                                  : resizedBox(item.rect, m_handle, m_delta);
                    painter.drawRect(toPixels(moved));
                }
            }
        }
    }

    TemplatePreview& m_preview;
    std::optional<ItemRef> m_dragging;
    Handle m_handle = Handle::None;
    QPoint m_press;
    QPointF m_delta;
};

// The canvas is not resized with the viewport, so it keeps the size of its pages and the scroll
// area scrolls over it; the viewport takes the table colour so the area around the canvas matches.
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

// Only repaints: marking needs no new layout or canvas size.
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

void TemplatePreview::setEditable(bool editable)
{
    m_editable = editable;
    // Focus lets the arrow and Delete keys reach the canvas; mouse tracking lets the cursor change
    // over handles without a button held.
    m_canvas->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    m_canvas->setMouseTracking(editable);
    m_canvas->update();
}

QWidget* TemplatePreview::canvas() const
{
    return m_canvas;
}

QPoint TemplatePreview::canvasPoint(QPointF mm) const
{
    return m_canvas->pointOf(mm);
}

std::optional<ItemRef> TemplatePreview::itemAt(QPoint position) const
{
    return m_canvas->itemAt(position);
}

void TemplatePreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // An empty canvas follows the viewport so the centred empty text stays centred; a canvas with
    // pages has a size that does not depend on the viewport.
    if (m_model.isEmpty())
        updateCanvasSize();
}

void TemplatePreview::updateCanvasSize()
{
    // Without pages the canvas is at least 200 by 100 pixels, even in a smaller viewport.
    if (m_model.isEmpty())
        m_canvas->resize(std::max(200, viewport()->width()), std::max(100, viewport()->height()));
    else
        m_canvas->resize(m_canvas->sizeFor(m_model));
    m_canvas->update();
}

} // namespace kv::report
