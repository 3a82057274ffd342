/*
 * Holds the names and captions of the template enums and the helpers that build and edit a
 * template. Band kinds map through one table to their file name and user caption. Barcode types,
 * item kinds and page sizes have their own lookups, and names are matched in any letter case when
 * read. PrintTemplate keeps its bands ordered by kind with at most one per kind, and addBand and
 * removeBand preserve that order.
 */
#include "report/template/PrintTemplate.h"

#include <QPageSize>

#include <algorithm>

namespace kv::report {

namespace {

struct BandKindText {
    BandKind kind;
    const char* name;
    const char* caption;
};

// Lists all seven BandKind values, so textOf always finds an entry for any kind.
const BandKindText BandKindTexts[] = {
    {BandKind::Title, "title", "报表标题"},
    {BandKind::PageHeader, "pageHeader", "页眉"},
    {BandKind::MasterHeader, "masterHeader", "主项头"},
    {BandKind::Master, "master", "主项数据"},
    {BandKind::MasterFooter, "masterFooter", "主项脚"},
    {BandKind::Summary, "summary", "报表合计"},
    {BandKind::PageFooter, "pageFooter", "页脚"},
};

const BandKindText& textOf(BandKind kind)
{
    return *std::find_if(std::begin(BandKindTexts), std::end(BandKindTexts),
                         [kind](const BandKindText& text) { return text.kind == kind; });
}

struct PaperSize {
    const char* name;
    QPageSize::PageSizeId id;
};

const PaperSize PaperSizes[] = {
    {"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"B5", QPageSize::B5}, {"Letter", QPageSize::Letter},
};

} // namespace

QString bandKindName(BandKind kind)
{
    return QString::fromLatin1(textOf(kind).name);
}

QString bandKindCaption(BandKind kind)
{
    return QString::fromUtf8(textOf(kind).caption);
}

// Matches the file name in any letter case, so "PAGEHEADER" gives PageHeader; captions are not
// accepted.
std::optional<BandKind> bandKindFromName(const QString& name)
{
    for (const BandKindText& text : BandKindTexts) {
        if (name.compare(QLatin1String(text.name), Qt::CaseInsensitive) == 0)
            return text.kind;
    }
    return std::nullopt;
}

QString itemKindCaption(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Text: return QStringLiteral("文本");
    case ItemKind::Line: return QStringLiteral("线条");
    case ItemKind::Rect: return QStringLiteral("方框");
    case ItemKind::Image: return QStringLiteral("图片");
    case ItemKind::Barcode: return QStringLiteral("条码");
    }
    return {};
}

QString barcodeTypeName(BarcodeType type)
{
    switch (type) {
    case BarcodeType::Code128: return QStringLiteral("code128");
    case BarcodeType::Ean13: return QStringLiteral("ean13");
    case BarcodeType::Qr: return QStringLiteral("qr");
    }
    return {};
}

std::optional<BarcodeType> barcodeTypeFromName(const QString& name)
{
    // Names are compared with barcodeTypeName, so reading accepts exactly the names that writing
    // produces, in any letter case.
    for (BarcodeType type : {BarcodeType::Code128, BarcodeType::Ean13, BarcodeType::Qr}) {
        if (name.compare(barcodeTypeName(type), Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

TemplateItem TemplateItem::makeText(const QRectF& box, const QString& text)
{
    TemplateItem item;
    item.kind = ItemKind::Text;
    item.box = box;
    item.text = text;
    return item;
}

TemplateItem TemplateItem::makeLine(const QPointF& from, const QPointF& to)
{
    TemplateItem item;
    item.kind = ItemKind::Line;
    item.from = from;
    item.to = to;
    return item;
}

QSizeF PageSetup::paperSize() const
{
    // Landscape swaps the sides: A4 in landscape gives 297×210.
    return landscape ? QSizeF(height, width) : QSizeF(width, height);
}

bool PageSetup::applySizeName(const QString& name)
{
    // "custom" keeps the current width and height and changes only the size name.
    if (name.compare(QLatin1String("custom"), Qt::CaseInsensitive) == 0) {
        size = QStringLiteral("custom");
        return true;
    }
    for (const PaperSize& paper : PaperSizes) {
        if (name.compare(QLatin1String(paper.name), Qt::CaseInsensitive) == 0) {
            // A standard size takes its portrait dimensions in millimetres from QPageSize, for
            // example 148×210 for A5; orientation is applied later by paperSize.
            const QSizeF mm = QPageSize(paper.id).size(QPageSize::Millimeter);
            size = QString::fromLatin1(paper.name);
            width = mm.width();
            height = mm.height();
            return true;
        }
    }
    return false;
}

QStringList standardPageSizes()
{
    QStringList names;
    for (const PaperSize& paper : PaperSizes)
        names << QString::fromLatin1(paper.name);
    names << QStringLiteral("custom");
    return names;
}

TemplateBand* PrintTemplate::band(BandKind kind)
{
    auto found = std::find_if(bands.begin(), bands.end(), [kind](const TemplateBand& band) { return band.kind == kind; });
    return found == bands.end() ? nullptr : &*found;
}

const TemplateBand* PrintTemplate::band(BandKind kind) const
{
    // The const overload reuses the non-const search; nothing is modified.
    return const_cast<PrintTemplate*>(this)->band(kind);
}

TemplateBand& PrintTemplate::addBand(BandKind kind)
{
    if (TemplateBand* existing = band(kind))
        return *existing;
    // The new band goes before the first band of a later kind, which keeps bands in page order
    // because BandKind is declared in that order. Adding PageHeader to [Title, Master] gives
    // [Title, PageHeader, Master]. Inserting into the vector can invalidate references to other
    // bands.
    auto place = std::find_if(bands.begin(), bands.end(), [kind](const TemplateBand& band) { return band.kind > kind; });
    TemplateBand added;
    added.kind = kind;
    // A new Master band starts 6 mm high and every other kind 10 mm.
    added.height = kind == BandKind::Master ? 6 : 10;
    return *bands.insert(place, added);
}

void PrintTemplate::removeBand(BandKind kind)
{
    // Removes every band of the kind; when the kind is absent, nothing changes.
    std::erase_if(bands, [kind](const TemplateBand& band) { return band.kind == kind; });
}

} // namespace kv::report
