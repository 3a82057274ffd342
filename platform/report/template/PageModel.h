#pragma once
// A filled template laid out into pages: every item at its place on its page, texts already
// evaluated, in millimetres from the page's top-left corner. Painting and tests read it.
#include "report/template/PrintTemplate.h"

#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv::report {

// A barcode fitted into its item's box: filled bars and the human-readable texts, relative to the
// box's top-left corner.
struct BarcodeShape {
    struct Label {
        QPointF baseline;   // where the text sits; horizontally its centre, left or right end
        double height = 0;  // character height
        Qt::Alignment align = Qt::AlignHCenter;
        QString text;
    };
    std::vector<QRectF> bars;
    std::vector<Label> labels;
};

struct PageItem {
    ItemKind kind = ItemKind::Text;
    BandKind band = BandKind::Title;
    int source = -1;             // the item's index in its band of the template
    QRectF rect;                 // Text, Rect, Image, Barcode
    QLineF line;                 // Line
    QString text;                // Text: what is printed; Barcode: the encoded data
    FontStyle font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = false;
    QString frame;
    double lineWidth = 0.2;
    QImage image;
    std::shared_ptr<const BarcodeShape> barcode;
};

struct Page {
    QSizeF size;   // mm
    std::vector<PageItem> items;

    // The printed texts in the order they were placed.
    QStringList texts() const;
};

struct PageModel {
    QString documentName;
    std::vector<Page> pages;
    QStringList warnings;   // names that mean nothing, expressions that do not parse, bad barcodes

    bool isEmpty() const { return pages.empty(); }
};

} // namespace kv::report
