/*
 * Reads the first worksheet of an .xlsx workbook straight from its zip. ZipArchive hands out whole
 * parts. readWorkbook follows the package's root relationships to the workbook, then the
 * workbook's relationships to its first worksheet, shared strings and styles. readSharedStrings
 * and readDateStyles build the two lookup tables. SheetParser then streams the sheet XML once,
 * placing each cell by its reference and resolving its text through those tables, so the tables
 * must be built before parse.
 */
#include "report/sheet/XlsxSheet.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <unzip.h>

#include <memory>

namespace kv::report {

namespace {

// A part larger than this is no sheet a workstation could hold.
constexpr qint64 MaxPartBytes = qint64(1) << 30;
// Parts are read 64 KiB at a time.
constexpr unsigned ReadChunk = 1 << 16;

[[noreturn]] void unreadable(const QString& detail)
{
    throw SheetError(SheetError::Kind::Unreadable, detail);
}

// The parts of the workbook's zip file.
class ZipArchive {
public:
    // unzOpen64 takes a path in the file system's encoding.
    explicit ZipArchive(const QString& path) : m_path(path)
    {
        const QByteArray name = QFile::encodeName(path);
        m_zip = unzOpen64(name.constData());
        if (!m_zip)
            unreadable(QStringLiteral("%1 is not a readable zip file").arg(path));
    }
    // Only reached after a successful open, since the constructor throws on a null handle.
    ~ZipArchive() { unzClose(m_zip); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Also makes the part current in the zip, which read relies on. The 2 asks minizip for a name
    // match that ignores case.
    bool has(const QString& part) { return unzLocateFile(m_zip, part.toUtf8().constData(), 2) == UNZ_OK; }

    // The whole part; the zip checks its CRC at the end.
    QByteArray read(const QString& part)
    {
        if (!has(part))
            unreadable(QStringLiteral("%1 has no part %2").arg(m_path, part));
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            unreadable(QStringLiteral("part %1 of %2 cannot be opened").arg(part, m_path));
        QByteArray data;
        int got = 0;
        do {
            // Checked before each chunk, so a part stops at most one chunk past the limit, with a
            // TooLarge error.
            if (data.size() > MaxPartBytes) {
                unzCloseCurrentFile(m_zip);
                throw SheetError(SheetError::Kind::TooLarge, QStringLiteral("part %1 is too large").arg(part));
            }
            const qsizetype at = data.size();
            data.resize(at + ReadChunk);
            // Returns the bytes read, 0 at the end of the part, or a negative error; the buffer is
            // then cut back to what actually arrived.
            got = unzReadCurrentFile(m_zip, data.data() + at, ReadChunk);
            data.resize(at + std::max(got, 0));
        } while (got > 0);
        const int closed = unzCloseCurrentFile(m_zip);
        // A read error or a failed close both make the part Unreadable.
        if (got < 0 || closed != UNZ_OK)
            unreadable(QStringLiteral("part %1 of %2 is damaged").arg(part, m_path));
        return data;
    }

private:
    QString m_path;
    unzFile m_zip = nullptr;
};

// Called after each parse loop, because QXmlStreamReader reports atEnd once an error occurs; the
// loops alone cannot tell an error from a finished document.
void checkXml(const QXmlStreamReader& xml, const QString& part)
{
    if (xml.hasError())
        unreadable(QStringLiteral("part %1: %2 (line %3)").arg(part, xml.errorString()).arg(xml.lineNumber()));
}

// The text of the current element, ending on its end tag, leaving out phonetic runs (<rPh>) that
// show the reading of East Asian text above it.
QString elementText(QXmlStreamReader& xml)
{
    QString text;
    // Depth starts at 1 for the element the reader stands on, so the loop ends on that element's
    // own end tag. skipDepth holds the depth of the open <rPh>: for
    // <si><t>ab</t><rPh><t>x</t></rPh></si> the result is "ab".
    int depth = 1;
    int skipDepth = 0;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (!skipDepth && xml.name() == u"rPh")
                skipDepth = depth;
            break;
        case QXmlStreamReader::EndElement:
            if (depth == skipDepth)
                skipDepth = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (!skipDepth)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Characters XML cannot carry are written as _xHHHH_ in the parts.
QString decodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs seven characters starting at the underscore. "_x000D_" becomes the character with
        // code 0x000D, and i skips to the closing underscore. Text that is not four hex digits,
        // such as "_xZZZZ_", stays as written.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                decoded += QChar(code);
                i += 6;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// Relationship targets are relative to the folder of the part that names them.
QString resolveTarget(const QString& sourceFolder, const QString& target)
{
    // A leading slash means the package root. Otherwise the pieces are applied to the folder:
    // target "worksheets/sheet1.xml" from "xl" gives "xl/worksheets/sheet1.xml", and
    // "../media/a.png" from "xl/worksheets" gives "xl/media/a.png".
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = sourceFolder.isEmpty() ? QStringList() : sourceFolder.split(u'/');
    for (const QString& piece : target.split(u'/')) {
        if (piece == QLatin1String(".."))
            parts.removeLast();
        else if (!piece.isEmpty() && piece != QLatin1String("."))
            parts << piece;
    }
    return parts.join(u'/');
}

QString folderOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl"; a part at the root gives an empty folder.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString& part)
{
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty part gives "_rels/.rels",
    // the package's own relationships.
    return (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
}

struct Relationship {
    QString type;   // the last word of the type URI: "worksheet", "sharedStrings", ...
    QString target;
};

// Keyed by Id. A part without a relationships file has no relationships, which is not an error.
QHash<QString, Relationship> readRelationships(ZipArchive& zip, const QString& part)
{
    QHash<QString, Relationship> relationships;
    const QString relsPart = relsOf(part);
    if (!zip.has(relsPart))
        return relationships;
    QXmlStreamReader xml(zip.read(relsPart));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString type = attributes.value(QLatin1String("Type")).toString();
            // Targets are resolved here against the naming part's folder, so callers get zip
            // paths.
            relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                                 {type.mid(type.lastIndexOf(u'/') + 1),
                                  resolveTarget(folderOf(part), attributes.value(QLatin1String("Target")).toString())});
        }
    }
    checkXml(xml, relsPart);
    return relationships;
}

// Built-in number formats that show dates or times (the Chinese, Japanese and Korean ones among
// them: 27-36 and 50-58).
bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A format code shows a date or time when it uses y, m, d, h or s outside quoted text, escapes
// and bracketed colours or locales ([h] and [mm] of elapsed time do count).
bool isDateFormatCode(const QString& code)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // A bracket counts only when every letter inside is the same one of h, m or s, as in
            // "[h]" or "[mm]"; "[Red]" is skipped whole. "0.00;[Red]-0.00" and "General" both
            // return false.
            if (!inside.isEmpty() && inside.count(inside[0]) == inside.size()
                && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
                return true;
            if (end < 0)
                break;
            i = end;
        } else if (c == u';') {
            break;   // the first section decides
        } else {
            const QChar lower = c.toLower();
            if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's')
                return true;
        }
    }
    return false;
}

// Which cell styles (the s attribute, an index into cellXfs) show dates.
QList<bool> readDateStyles(ZipArchive& zip, const QString& part)
{
    QList<bool> dateStyles;
    // Without a styles part, no cell counts as a date.
    if (part.isEmpty() || !zip.has(part))
        return dateStyles;
    QHash<int, QString> customFormats;
    QXmlStreamReader xml(zip.read(part));
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            // Custom formats are collected as they come; the lookup for each xf relies on numFmts
            // coming before cellXfs in the part.
            if (xml.name() == u"numFmt") {
                customFormats.insert(attributes.value(QLatin1String("numFmtId")).toInt(), attributes.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = attributes.value(QLatin1String("numFmtId")).toInt();
                dateStyles << (customFormats.contains(id) ? isDateFormatCode(customFormats.value(id))
                                                          : isBuiltInDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    checkXml(xml, part);
    return dateStyles;
}

// Position i holds shared string i, the index a t="s" cell stores.
QStringList readSharedStrings(ZipArchive& zip, const QString& part)
{
    QStringList strings;
    if (part.isEmpty() || !zip.has(part))
        return strings;
    QXmlStreamReader xml(zip.read(part));
    while (!xml.atEnd()) {
        xml.readNext();
        // Every si adds one entry, empty or not, so the indices stay aligned; elementText leaves
        // the reader on the si end tag.
        if (xml.isStartElement() && xml.name() == u"si")
            strings << decodeEscapes(elementText(xml));
    }
    checkXml(xml, part);
    return strings;
}

// Column letters and row number of a reference such as "B12"; false for anything else.
bool parseReference(QStringView reference, int& row, int& column)
{
    // Letters count in base 26 with A = 1: "B12" gives column 2 and row 12, and "AA3" gives column
    // 27.
    qsizetype i = 0;
    qint64 col = 0;
    while (i < reference.size() && reference[i].isLetter() && reference[i].unicode() < 128) {
        col = col * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
        // Clamped just past the limit so a long run of letters cannot overflow and checkLimits
        // still rejects it; rows are clamped the same way.
        if (col > XlsxMaxColumns + 1)
            col = XlsxMaxColumns + 1;
        ++i;
    }
    bool ok = false;
    const qint64 number = reference.mid(i).toLongLong(&ok);
    // A reference needs at least one ASCII letter and a positive row number; lowercase letters are
    // accepted.
    if (i == 0 || !ok || number < 1)
        return false;
    column = int(col);
    row = int(std::min<qint64>(number, qint64(XlsxMaxRows) + 1));
    return true;
}

void checkLimits(int row, int column)
{
    if (row > XlsxMaxRows || column > XlsxMaxColumns)
        throw SheetError(SheetError::Kind::TooLarge,
                         QStringLiteral("a cell beyond row %1 or column %2").arg(XlsxMaxRows).arg(XlsxMaxColumns));
}

struct WorkbookInfo {
    QString sheetPart;
    QString sharedStringsPart;
    QString stylesPart;
    bool date1904 = false;
};

WorkbookInfo readWorkbook(ZipArchive& zip)
{
    // The usual place of the workbook, used when the root relationships name no officeDocument.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const Relationship& relationship : readRelationships(zip, QString()))
        if (relationship.type == u"officeDocument")
            workbookPart = relationship.target;
    const QHash<QString, Relationship> relationships = readRelationships(zip, workbookPart);

    WorkbookInfo info;
    QXmlStreamReader xml(zip.read(workbookPart));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"workbookPr") {
            const auto flag = attributes.value(QLatin1String("date1904"));
            info.date1904 = flag == u"1" || flag == u"true";
        } else if (xml.name() == u"sheet" && info.sheetPart.isEmpty()) {
            // r:id, in whatever prefix the writer gave the relationships namespace.
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.name() != u"id")
                    continue;
                // Only a relationship of type worksheet is kept, so a chartsheet listed first is
                // passed over and the next sheet element is tried; document order decides which
                // worksheet comes first.
                const Relationship relationship = relationships.value(attribute.value().toString());
                if (relationship.type == u"worksheet")
                    info.sheetPart = relationship.target;
            }
        }
    }
    checkXml(xml, workbookPart);
    if (info.sheetPart.isEmpty())
        unreadable(QStringLiteral("the workbook has no worksheet"));
    // The workbook's relationships also name the shared strings and the styles; either may be
    // absent, which leaves its path empty.
    for (const Relationship& relationship : relationships) {
        if (relationship.type == u"sharedStrings")
            info.sharedStringsPart = relationship.target;
        else if (relationship.type == u"styles")
            info.stylesPart = relationship.target;
    }
    return info;
}

class SheetParser {
public:
    // m_info is kept by reference, so info must outlive the parser, as it does in readXlsxSheet.
    SheetParser(const WorkbookInfo& info, QStringList strings, QList<bool> dateStyles)
        : m_info(info), m_strings(std::move(strings)), m_dateStyles(std::move(dateStyles))
    {
    }

    Sheet parse(const QByteArray& data)
    {
        Sheet sheet;
        QXmlStreamReader xml(data);
        int row = 0;
        int column = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"row") {
                const auto number = xml.attributes().value(QLatin1String("r"));
                // A row without r follows the previous one. Numbers are clamped just past the
                // limit so that checkLimits throws TooLarge instead of the int overflowing.
                row = number.isEmpty() ? row + 1 : int(std::min<qint64>(number.toLongLong(), qint64(XlsxMaxRows) + 1));
                if (row < 1)
                    unreadable(QStringLiteral("row number %1").arg(number.toString()));
                // Columns restart for each row. A c element without r takes the next column; one
                // with r sets the count, so later cells without r follow it.
                column = 0;
                checkLimits(row, 1);
            } else if (xml.name() == u"c") {
                const auto reference = xml.attributes().value(QLatin1String("r"));
                int cellRow = row;
                if (reference.isEmpty())
                    ++column;
                else if (!parseReference(reference, cellRow, column))
                    unreadable(QStringLiteral("cell reference %1").arg(reference.toString()));
                checkLimits(cellRow, column);
                // readCell leaves the reader on the c end tag, so the outer loop resumes after the
                // cell.
                sheet.setCell(cellRow, column, readCell(xml));
            }
        }
        checkXml(xml, m_info.sheetPart);
        return sheet;
    }

private:
    SheetCell readCell(QXmlStreamReader& xml)
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString type = attributes.value(QLatin1String("t")).toString();
        // A cell without s reads as style 0.
        const int style = attributes.value(QLatin1String("s")).toInt();
        QString value;
        QString inlineText;
        bool hasValue = false;
        // Reads up to the cell's end tag. v and is are consumed whole by elementText, and other
        // children such as f are passed over.
        while (!(xml.isEndElement() && xml.name() == u"c") && !xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"v") {
                value = elementText(xml);
                hasValue = true;
            } else if (xml.name() == u"is") {
                inlineText = elementText(xml);
                hasValue = true;
            }
        }
        // A cell with only a style or a formula and no value stays Empty.
        if (!hasValue)
            return {};
        if (type == u"s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            // A shared-string index outside the table makes the workbook Unreadable.
            if (!ok || index < 0 || index >= m_strings.size())
                unreadable(QStringLiteral("shared string %1 of %2").arg(value).arg(m_strings.size()));
            return textCell(m_strings[index]);
        }
        if (type == u"inlineStr")
            return textCell(decodeEscapes(inlineText));
        if (type == u"str")
            return textCell(decodeEscapes(value));
        if (type == u"b") {
            // Accepts "1" or "true" in any case; anything else is FALSE.
            const bool flag = value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
            return {SheetCellKind::Boolean, flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), flag};
        }
        if (type == u"e")
            return {SheetCellKind::Error, value, value};
        if (type == u"d") {
            QDateTime moment = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            // Rebuilt from the date and the hour, minute and second, which drops milliseconds and
            // any offset the ISO text carried and leaves a naive local time. Text that cannot be
            // parsed gives an invalid moment and an Unreadable error.
            moment = QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
            if (!moment.isValid())
                unreadable(QStringLiteral("date %1").arg(value));
            return {SheetCellKind::DateTime, sheetDateText(moment), moment};
        }
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            unreadable(QStringLiteral("number %1").arg(value));
        // A number is a date only when its style's format shows one: s="3", where cellXfs entry 3
        // has numFmtId 14, goes through sheetDateCell.
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles[style])
            return sheetDateCell(number, m_info.date1904);
        return {SheetCellKind::Number, sheetNumberText(number), number};
    }

    // Empty text becomes an Empty cell, so blank strings do not count toward the sheet's size.
    static SheetCell textCell(const QString& text)
    {
        if (text.isEmpty())
            return {};
        return {SheetCellKind::Text, text, text};
    }

    const WorkbookInfo& m_info;
    QStringList m_strings;
    QList<bool> m_dateStyles;
};

} // namespace

Sheet readXlsxSheet(const QString& path)
{
    ZipArchive zip(path);
    // Reads the workbook info first, then both tables, then the sheet. The ZipArchive stays open
    // until the sheet is parsed and closes as it leaves scope, including when an exception is
    // thrown.
    const WorkbookInfo info = readWorkbook(zip);
    SheetParser parser(info, readSharedStrings(zip, info.sharedStringsPart), readDateStyles(zip, info.stylesPart));
    return parser.parse(zip.read(info.sheetPart));
}

} // namespace kv::report
