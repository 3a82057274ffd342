#pragma once
// The pages of a filled template on screen, one under the other, painted as they are scrolled
// into view, so a long document costs no more than what is visible. In the designer the items are
// edited here with the mouse and the keys: the preview says what the user did, in millimetres of
// the template, and the designer changes the template.
#include "report/template/PageModel.h"

#include <QScrollArea>

#include <optional>

namespace kv::report {

// One item of the template, as the preview's editing names it.
struct ItemRef {
    BandKind band = BandKind::Title;
    int item = -1;
    bool operator==(const ItemRef&) const = default;
};

class TemplatePreview : public QScrollArea {
    Q_OBJECT
public:
    explicit TemplatePreview(QWidget* parent = nullptr);

    void setPages(PageModel model);
    void clear();
    const PageModel& pages() const { return m_model; }

    // Marks the items printed from one item of the template (the designer's choice); a negative
    // index marks nothing.
    void setHighlight(BandKind band, int item);

    // What the preview shows with nothing loaded.
    static QString emptyText() { return QStringLiteral("无内容可显示"); }

    // The items answer the mouse and the keys (off by default).
    void setEditable(bool editable);
    // The widget the pages are painted on, which takes the mouse and the keys.
    QWidget* canvas() const;
    // The canvas position of a point in millimetres of the first page.
    QPoint canvasPoint(QPointF mm) const;
    // The item printed at a canvas position (the last one painted there), if any.
    std::optional<ItemRef> itemAt(QPoint position) const;

    // Steps of a mouse move or resize and of a key's nudge, in millimetres.
    static constexpr double Step = 0.5;
    // The handles of the marked item: corners and edge middles of its box, the two ends of a line.
    enum class Handle { None, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, LineStart, LineEnd };

signals:
    void itemPicked(kv::report::ItemRef item);
    // A drag of the marked item ended; delta in millimetres, in steps of Step.
    void itemMoved(kv::report::ItemRef item, QPointF delta);
    void itemResized(kv::report::ItemRef item, kv::report::TemplatePreview::Handle handle, QPointF delta);
    // An arrow key, one step in its direction.
    void nudged(QPointF delta);
    void deletePressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    void updateCanvasSize();

    PageModel m_model;
    BandKind m_highlightBand = BandKind::Title;
    int m_highlightItem = -1;
    bool m_editable = false;
    Canvas* m_canvas = nullptr;
};

// A box after one of its handles was dragged by delta (mm); it keeps at least one step a side.
QRectF resizedBox(const QRectF& box, TemplatePreview::Handle handle, QPointF delta);
// A line after one of its end handles was dragged by delta (mm).
QLineF movedLineEnd(const QLineF& line, TemplatePreview::Handle handle, QPointF delta);

} // namespace kv::report
