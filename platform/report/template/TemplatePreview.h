#pragma once
// The pages of a filled template on screen, one under the other, painted as they are scrolled
// into view, so a long document costs no more than what is visible.
#include "report/template/PageModel.h"

#include <QScrollArea>

namespace kv::report {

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

    // 1 shows a page at its real size on the screen.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }

    // What the preview shows with nothing loaded.
    static QString emptyText() { return QStringLiteral("无内容可显示"); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    void updateCanvasSize();

    PageModel m_model;
    double m_zoom = 1.0;
    BandKind m_highlightBand = BandKind::Title;
    int m_highlightItem = -1;
    Canvas* m_canvas = nullptr;
};

} // namespace kv::report
