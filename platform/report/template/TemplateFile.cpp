/*
 * Reads and writes templates as XML: a kvtemplate root with a version holds a page element and
 * band elements, and a band's children are its items. Reader walks the document with
 * QXmlStreamReader and pulls attributes through text, number and flag, each with a default. On
 * anything it cannot accept it throws TemplateFormatError through fail, with the XML line number
 * in the message. The writer functions emit the element and attribute names that the reader
 * expects. loadTemplate and saveTemplate wrap both sides in file access and report file errors
 * with the same exception type.
 */
#include "report/template/TemplateFile.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace kv::report {

namespace {

// Every reading error ends here: the message is prefixed with the reader's current line and
// thrown, so no partial template is returned.
[[noreturn]] void fail(const QXmlStreamReader& xml, const QString& what)
{
    throw TemplateFormatError(QStringLiteral("第 %1 行：%2").arg(xml.lineNumber()).arg(what).toStdString());
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_xml(bytes) {}

    PrintTemplate read()
    {
        // The first start element must be kvtemplate; empty or non-XML input also fails here.
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("kvtemplate"))
            fail(m_xml, QStringLiteral("不是打印格式文件"));
        // A missing or non-numeric version reads as 0 and is rejected. A version above
        // TemplateFormatVersion is refused with a request to upgrade.
        const int version = m_xml.attributes().value(QLatin1String("version")).toInt();
        if (version < 1)
            fail(m_xml, QStringLiteral("打印格式文件没有版本号"));
        if (version > TemplateFormatVersion)
            fail(m_xml, QStringLiteral("打印格式文件的版本 %1 比本程序新，请升级程序").arg(version));

        PrintTemplate result;
        // Elements other than page and band are skipped along with their content; a second page
        // element reads into the same PageSetup again.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("page"))
                readPage(result.page);
            else if (m_xml.name() == QLatin1String("band"))
                readBand(result);
            else
                m_xml.skipCurrentElement();
        }
        // readNextStartElement also stops on malformed XML, so the error state is checked after
        // the loop instead of trusting its end.
        if (m_xml.hasError())
            fail(m_xml, m_xml.errorString());
        return result;
    }

private:
    // An attribute that is present but empty returns empty, not the fallback; number and flag then
    // treat empty as missing.
    QString text(const char* name, const QString& fallback = {}) const
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        return attributes.hasAttribute(QLatin1String(name)) ? attributes.value(QLatin1String(name)).toString() : fallback;
    }

    double number(const char* name, double fallback = 0) const
    {
        const QString value = text(name);
        // Missing and empty attributes both give the fallback. Anything else must parse as a
        // finite double, so "12mm" or an infinite value throws.
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        const double result = value.toDouble(&ok);
        if (!ok || !std::isfinite(result))
            fail(m_xml, QStringLiteral("属性 %1 不是数字：%2").arg(QLatin1String(name), value));
        return result;
    }

    bool flag(const char* name, bool fallback = false) const
    {
        const QString value = text(name).trimmed().toLower();
        if (value.isEmpty())
            return fallback;
        // Only 1, true and yes are true, in any letter case and with surrounding spaces trimmed.
        // Any other non-empty value, such as "on", is false rather than an error.
        return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes");
    }

    void readPage(PageSetup& page)
    {
        const QString size = text("size", QStringLiteral("A4"));
        // The size name is applied first, so it sets width and height for standard sizes, and
        // explicit width and height attributes then override them. A missing size means A4. For
        // "custom" without width or height, the previous values remain (210×297 by default).
        if (!page.applySizeName(size))
            fail(m_xml, QStringLiteral("未知的纸张：%1").arg(size));
        page.width = number("width", page.width);
        page.height = number("height", page.height);
        if (page.width <= 0 || page.height <= 0)
            fail(m_xml, QStringLiteral("纸张的宽度和高度必须大于零"));
        // The page is landscape only when the attribute says so; a missing or different value
        // means portrait.
        page.landscape = text("orientation").compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
        page.margins = QMarginsF(number("left", 10), number("top", 10), number("right", 10), number("bottom", 10));
        page.continuous = flag("continuous");
        // All page data is in attributes; skipping consumes the element's end so that the caller's
        // loop moves on.
        m_xml.skipCurrentElement();
    }

    void readBand(PrintTemplate& result)
    {
        const QString kindName = text("kind");
        const std::optional<BandKind> kind = bandKindFromName(kindName);
        if (!kind)
            fail(m_xml, QStringLiteral("未知的栏：%1").arg(kindName));
        // A kind already present is rejected here, before addBand, which would otherwise return
        // the existing band and reuse it.
        if (result.band(*kind))
            fail(m_xml, QStringLiteral("「%1」栏出现了两次").arg(bandKindCaption(*kind)));
        // addBand places the band by its kind, so bands end up in page order whatever their order
        // in the file.
        TemplateBand& band = result.addBand(*kind);
        band.height = number("height", band.height);
        band.dataset = text("dataset");
        band.stretch = flag("stretch");
        // Each child element is one item; readItem must consume the element's end for this loop to
        // advance to the next sibling.
        while (m_xml.readNextStartElement())
            readItem(band);
    }

    // Missing coordinates read as 0.
    QRectF box() const { return QRectF(number("x"), number("y"), number("w"), number("h")); }

    void readItem(TemplateBand& band)
    {
        TemplateItem item;
        const QStringView name = m_xml.name();
        // The generic width attribute is read for every kind. Line and Rect are written with it,
        // while a Text then prefers lineWidth and uses this value as its fallback.
        item.lineWidth = number("width", item.lineWidth);
        if (name == QLatin1String("text")) {
            item.kind = ItemKind::Text;
            item.box = box();
            item.lineWidth = number("lineWidth", item.lineWidth);
            readTextAttributes(item);
            // readElementText consumes the content up to the end tag; the bracketed expressions
            // stay unparsed in the item text.
            item.text = m_xml.readElementText();
        } else if (name == QLatin1String("line")) {
            item.kind = ItemKind::Line;
            item.from = QPointF(number("x1"), number("y1"));
            item.to = QPointF(number("x2"), number("y2"));
            m_xml.skipCurrentElement();
        } else if (name == QLatin1String("rect")) {
            item.kind = ItemKind::Rect;
            item.box = box();
            m_xml.skipCurrentElement();
        } else if (name == QLatin1String("image")) {
            item.kind = ItemKind::Image;
            item.box = box();
            // The PNG bytes are stored as decoded from Base64, without being checked as an image
            // here.
            item.image = QByteArray::fromBase64(m_xml.readElementText().toLatin1());
        } else if (name == QLatin1String("barcode")) {
            item.kind = ItemKind::Barcode;
            item.box = box();
            // A missing type means code128, and type names match in any letter case.
            const QString type = text("type", QStringLiteral("code128"));
            const std::optional<BarcodeType> barcode = barcodeTypeFromName(type);
            if (!barcode)
                fail(m_xml, QStringLiteral("未知的条码类型：%1").arg(type));
            item.barcode = *barcode;
            // The human-readable line defaults to on when the attribute is absent.
            item.barcodeText = flag("text", true);
            item.text = m_xml.readElementText();
        } else {
            // Any other element name inside a band is an error, unlike unknown top-level elements,
            // which are skipped.
            fail(m_xml, QStringLiteral("未知的项目：%1").arg(name.toString()));
        }
        band.items.push_back(std::move(item));
    }

    void readTextAttributes(TemplateItem& item)
    {
        item.font.family = text("font");
        item.font.size = number("size", item.font.size);
        // A size of zero or below is rejected; a missing size keeps the 9-point default.
        if (item.font.size <= 0)
            fail(m_xml, QStringLiteral("字号必须大于零"));
        item.font.bold = flag("bold");
        item.font.italic = flag("italic");
        const QString align = text("align").toLower();
        // Unknown or missing alignments fall back to left and top without an error.
        item.align = align == QLatin1String("center") ? HAlign::Center
                   : align == QLatin1String("right")  ? HAlign::Right
                                                      : HAlign::Left;
        const QString valign = text("valign").toLower();
        item.valign = valign == QLatin1String("middle") ? VAlign::Middle
                    : valign == QLatin1String("bottom") ? VAlign::Bottom
                                                        : VAlign::Top;
        item.wrap = flag("wrap");
        const QString frame = text("frame");
        // "none" in any letter case is stored as an empty frame, the same as having no attribute.
        item.frame = frame.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ? QString() : frame;
        item.format = text("format");
    }

    QXmlStreamReader m_xml;
};

QString numberText(double value)
{
    // Writes up to 10 significant digits in the shortest form: 210 stays "210", 0.2 stays "0.2",
    // and 1/3 is written as 0.3333333333.
    return QString::number(value, 'g', 10);
}

void writeBox(QXmlStreamWriter& xml, const QRectF& box)
{
    xml.writeAttribute(QStringLiteral("x"), numberText(box.x()));
    xml.writeAttribute(QStringLiteral("y"), numberText(box.y()));
    xml.writeAttribute(QStringLiteral("w"), numberText(box.width()));
    xml.writeAttribute(QStringLiteral("h"), numberText(box.height()));
}

QString alignName(HAlign align)
{
    switch (align) {
    case HAlign::Left: return QStringLiteral("left");
    case HAlign::Center: return QStringLiteral("center");
    case HAlign::Right: return QStringLiteral("right");
    }
    return {};
}

QString valignName(VAlign align)
{
    switch (align) {
    case VAlign::Top: return QStringLiteral("top");
    case VAlign::Middle: return QStringLiteral("middle");
    case VAlign::Bottom: return QStringLiteral("bottom");
    }
    return {};
}

void writeText(QXmlStreamWriter& xml, const TemplateItem& item)
{
    xml.writeStartElement(QStringLiteral("text"));
    writeBox(xml, item.box);
    // Font, bold, italic, wrap, frame and format are left out when they hold their defaults, which
    // are the same ones the reader falls back to.
    if (!item.font.family.isEmpty())
        xml.writeAttribute(QStringLiteral("font"), item.font.family);
    xml.writeAttribute(QStringLiteral("size"), numberText(item.font.size));
    if (item.font.bold)
        xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
    if (item.font.italic)
        xml.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("align"), alignName(item.align));
    xml.writeAttribute(QStringLiteral("valign"), valignName(item.valign));
    if (item.wrap)
        xml.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
    if (!item.frame.isEmpty()) {
        xml.writeAttribute(QStringLiteral("frame"), item.frame);
        // lineWidth is written only together with a frame, the one case in which a Text draws
        // lines.
        xml.writeAttribute(QStringLiteral("lineWidth"), numberText(item.lineWidth));
    }
    if (!item.format.isEmpty())
        xml.writeAttribute(QStringLiteral("format"), item.format);
    // The text becomes element content, escaped by the writer, and comes back through
    // readElementText.
    xml.writeCharacters(item.text);
    xml.writeEndElement();
}

void writeItem(QXmlStreamWriter& xml, const TemplateItem& item)
{
    switch (item.kind) {
    case ItemKind::Text:
        writeText(xml, item);
        return;
    case ItemKind::Line:
        // Lines and rects have no content, so they are written as empty elements with all their
        // data in attributes.
        xml.writeEmptyElement(QStringLiteral("line"));
        xml.writeAttribute(QStringLiteral("x1"), numberText(item.from.x()));
        xml.writeAttribute(QStringLiteral("y1"), numberText(item.from.y()));
        xml.writeAttribute(QStringLiteral("x2"), numberText(item.to.x()));
        xml.writeAttribute(QStringLiteral("y2"), numberText(item.to.y()));
        xml.writeAttribute(QStringLiteral("width"), numberText(item.lineWidth));
        return;
    case ItemKind::Rect:
        xml.writeEmptyElement(QStringLiteral("rect"));
        writeBox(xml, item.box);
        xml.writeAttribute(QStringLiteral("width"), numberText(item.lineWidth));
        return;
    case ItemKind::Image:
        xml.writeStartElement(QStringLiteral("image"));
        writeBox(xml, item.box);
        // The image bytes are embedded as Base64 text, which the reader decodes again.
        xml.writeCharacters(QString::fromLatin1(item.image.toBase64()));
        xml.writeEndElement();
        return;
    case ItemKind::Barcode:
        xml.writeStartElement(QStringLiteral("barcode"));
        writeBox(xml, item.box);
        xml.writeAttribute(QStringLiteral("type"), barcodeTypeName(item.barcode));
        // The text flag is always written, because the reader's default for it is on.
        xml.writeAttribute(QStringLiteral("text"), item.barcodeText ? QStringLiteral("1") : QStringLiteral("0"));
        xml.writeCharacters(item.text);
        xml.writeEndElement();
        return;
    }
}

} // namespace

PrintTemplate parseTemplate(const QByteArray& xml)
{
    // Parsing works on bytes in memory; errors arrive as TemplateFormatError thrown from fail.
    return Reader(xml).read();
}

QByteArray templateToXml(const PrintTemplate& printTemplate)
{
    QByteArray bytes;
    // The writer appends directly into bytes, which are returned once the document is closed.
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kvtemplate"));
    // The version written is the newest one that read() accepts.
    xml.writeAttribute(QStringLiteral("version"), QString::number(TemplateFormatVersion));

    const PageSetup& page = printTemplate.page;
    xml.writeEmptyElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("size"), page.size);
    xml.writeAttribute(QStringLiteral("width"), numberText(page.width));
    xml.writeAttribute(QStringLiteral("height"), numberText(page.height));
    // Every page attribute is written, including the width and height of standard sizes, so the
    // reader's override after the size name reproduces the same values.
    xml.writeAttribute(QStringLiteral("orientation"), page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    xml.writeAttribute(QStringLiteral("left"), numberText(page.margins.left()));
    xml.writeAttribute(QStringLiteral("top"), numberText(page.margins.top()));
    xml.writeAttribute(QStringLiteral("right"), numberText(page.margins.right()));
    xml.writeAttribute(QStringLiteral("bottom"), numberText(page.margins.bottom()));
    xml.writeAttribute(QStringLiteral("continuous"), page.continuous ? QStringLiteral("true") : QStringLiteral("false"));

    // Bands are written in vector order, which addBand keeps as page order.
    for (const TemplateBand& band : printTemplate.bands) {
        xml.writeStartElement(QStringLiteral("band"));
        xml.writeAttribute(QStringLiteral("kind"), bandKindName(band.kind));
        xml.writeAttribute(QStringLiteral("height"), numberText(band.height));
        if (!band.dataset.isEmpty())
            xml.writeAttribute(QStringLiteral("dataset"), band.dataset);
        if (band.stretch)
            xml.writeAttribute(QStringLiteral("stretch"), QStringLiteral("true"));
        for (const TemplateItem& item : band.items)
            writeItem(xml, item);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

PrintTemplate loadTemplate(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened throws with the system's reason; errors in the content come
    // from parseTemplate.
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateFormatError(QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString()).toStdString());
    return parseTemplate(file.readAll());
}

void saveTemplate(const PrintTemplate& printTemplate, const QString& path)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file in place. Any failing step throws.
    if (!file.open(QIODevice::WriteOnly) || file.write(templateToXml(printTemplate)) < 0 || !file.commit())
        throw TemplateFormatError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()).toStdString());
}

} // namespace kv::report
