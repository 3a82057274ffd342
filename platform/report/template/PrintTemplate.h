#pragma once
// A print template: the page and its bands, each band a strip of positioned items whose texts may
// hold expressions in brackets ("单号：[RMDSTCDMaster.BNo]"). Lengths are millimetres; positions
// of items are relative to their band's top-left corner.
#include <QByteArray>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace kv::report {

// In the order they appear on a page.
enum class BandKind { Title, PageHeader, MasterHeader, Master, MasterFooter, Summary, PageFooter };

inline constexpr BandKind AllBandKinds[] = {BandKind::Title,        BandKind::PageHeader, BandKind::MasterHeader,
                                            BandKind::Master,       BandKind::MasterFooter, BandKind::Summary,
                                            BandKind::PageFooter};

// The name in the template file ("pageHeader") and the caption users see ("页眉").
QString bandKindName(BandKind kind);
QString bandKindCaption(BandKind kind);
std::optional<BandKind> bandKindFromName(const QString& name);

enum class ItemKind { Text, Line, Rect, Image, Barcode };
QString itemKindCaption(ItemKind kind);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class BarcodeType { Code128, Ean13, Qr };
QString barcodeTypeName(BarcodeType type);
std::optional<BarcodeType> barcodeTypeFromName(const QString& name);

struct FontStyle {
    QString family;        // empty: the system's default sans-serif face
    double size = 9;       // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontStyle&) const = default;
};

// One item; each kind uses the fields named beside them.
struct TemplateItem {
    ItemKind kind = ItemKind::Text;
    QRectF box;                // Text, Rect, Image, Barcode
    QPointF from, to;          // Line
    QString text;              // Text: literal text with [expressions]; Barcode: the data
    FontStyle font;             // Text
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = false;         // Text: break lines at the box width
    QString frame;             // Text: "" none, "all", or any of the letters L T R B
    QString format;            // Text: "#0.00" for numbers, "yyyy-MM-dd HH:mm" for dates
    double lineWidth = 0.2;    // Line, Rect, and the frame of a Text
    QByteArray image;          // Image: PNG bytes, kept inside the template
    BarcodeType barcode = BarcodeType::Code128;
    bool barcodeText = true;   // Barcode: the human-readable line under linear codes

    bool operator==(const TemplateItem&) const = default;
    static TemplateItem makeText(const QRectF& box, const QString& text);
    static TemplateItem makeLine(const QPointF& from, const QPointF& to);
};

struct TemplateBand {
    BandKind kind = BandKind::Title;
    double height = 10;
    QString dataset;        // Master: the report dataset it runs over; empty = the main dataset
    bool stretch = false;   // grows when a wrapped text needs more room
    std::vector<TemplateItem> items;

    bool operator==(const TemplateBand&) const = default;
};

// Standard sizes by name; "custom" uses width and height as given.
struct PageSetup {
    QString size = QStringLiteral("A4");
    double width = 210;
    double height = 297;
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};   // left, top, right, bottom
    bool continuous = false;             // roll paper: one page as long as its content

    // Width and height after the orientation, in mm.
    QSizeF paperSize() const;
    // Sets width and height from a standard size name; false for an unknown name.
    bool applySizeName(const QString& name);
    bool operator==(const PageSetup&) const = default;
};

struct PrintTemplate {
    PageSetup page;
    std::vector<TemplateBand> bands;   // at most one per kind, in page order

    TemplateBand* band(BandKind kind);
    const TemplateBand* band(BandKind kind) const;
    // Adds an empty band of the kind in its place; the existing one when there is one.
    TemplateBand& addBand(BandKind kind);
    void removeBand(BandKind kind);
    bool operator==(const PrintTemplate&) const = default;
};

// Names of the standard page sizes offered for templates.
QStringList standardPageSizes();

} // namespace kv::report
