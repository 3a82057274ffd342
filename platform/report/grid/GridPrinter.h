#pragma once
// Paints a grid's visible columns and all its rows onto pages: a title, a page header on every
// page, the column captions repeated on each page, an optional "No" column of row numbers,
// wrapped cell texts, grid lines, the footer row after the last row and the page number at the
// foot. The columns keep their screen proportions and, when fitted, fill the page width. Works on
// any paged device: a PDF writer, a printer, a preview.
#include "report/grid/GridContent.h"

#include <QPageLayout>

class QPagedPaintDevice;
class QPainter;

namespace kv::report {

struct GridPrintOptions {
    QString title;            // above the rows of the first page
    QString pageHeader;       // a small line at the top of every page
    bool rowNumbers = true;   // a first column "No"
    bool wordWrap = true;
    bool gridLines = true;
    bool fitToWidth = true;
};

class GridPrinter {
public:
    explicit GridPrinter(GridContent content, GridPrintOptions options = {});

    // Letter paper with margins of 12.7 mm, the page of the grid reports.
    static QPageLayout defaultPageLayout();

    // Paints every page onto the device and returns the page count, 0 when the device cannot be
    // painted on (a file that cannot be written). The device's page layout is used as it stands.
    int print(QPagedPaintDevice& device) const;
    // The pages the rows take on the device, without painting.
    int pageCount(QPagedPaintDevice& device) const;

private:
    struct Layout;
    Layout layOut(QPagedPaintDevice& device) const;
    void paintPage(QPainter& painter, const Layout& layout, int page) const;
    void paintRow(QPainter& painter, const Layout& layout, const QStringList& texts, double top, double height,
                  bool header) const;
    QStringList rowTexts(int row) const;

    GridContent m_content;
    GridPrintOptions m_options;
};

} // namespace kv::report
