/*
 * Writes a grid's content as RTF, HTML or tab-separated text, each built whole in memory from the
 * column captions and the cell texts GridContent gives, then handed to writeFile. RTF rows share
 * cell right edges computed once from the column widths; HTML escapes every text and right-aligns
 * numeric columns; the text export flattens tabs and line breaks inside cells so each grid row
 * stays one line.
 */
#include "report/grid/GridExports.h"

#include "report/xlsx/XlsxExport.h"

#include <QSaveFile>

namespace kv::report {

namespace {

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // QSaveFile replaces the target only when commit succeeds, so a failed open, short write or
    // commit leaves any existing file as it was and raises ExportError.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}

QStringList captions(const GridContent& content)
{
    QStringList texts;
    for (const GridColumn& column : content.columns)
        texts.append(column.caption);
    return texts;
}

// RTF text: the escapes of its own characters, every character beyond ASCII as \uN? (N a signed
// 16-bit number, characters beyond the basic plane as their two halves).
QByteArray rtfText(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        // Characters are taken as UTF-16 code units; control characters below 0x20 other than a
        // line break produce nothing.
        const ushort code = c.unicode();
        // Backslash and braces are RTF syntax, so each gets a backslash before it.
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(code);
        } else if (c == u'\n') {
            out += "\\line ";
        } else if (code >= 0x20 && code < 0x80) {
            out += char(code);
        } else if (code >= 0x80) {
            out += "\\u" + QByteArray::number(qint16(code)) + '?';
        }
    }
    return out;
}

QByteArray rtfRow(const QStringList& cells, const QList<int>& rightEdges, bool bold)
{
    // Each cell's borders and right edge are declared before any cell text, for every column of
    // the row.
    QByteArray row = "\\trowd\\trgaph60";
    for (const int edge : rightEdges)
        row += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + QByteArray::number(edge);
    row += '\n';
    // Bold is switched on before the text and off after it, for the caption row only.
    for (const QString& cell : cells)
        row += QByteArray("\\pard\\intbl") + (bold ? "\\b " : " ") + rtfText(cell) + (bold ? "\\b0" : "") + "\\cell\n";
    return row + "\\row\n";
}

QStringList rowTexts(const GridContent& content, int row)
{
    QStringList cells;
    for (int column = 0; column < content.columns.size(); ++column)
        cells.append(content.text(row, column));
    return cells;
}

} // namespace

void exportToRtf(const GridContent& content, const QString& fileName)
{
    // Widths from screen pixels at 96 per inch into twips.
    QList<int> rightEdges;
    int edge = 0;
    for (const GridColumn& column : content.columns) {
        // Columns narrower than 20 pixels are widened to 20, at 15 twips per pixel (1440 twips per
        // inch over 96 pixels): widths 80 and 10 give right edges 1200 and 1500.
        edge += std::max(column.width, 20) * 15;
        rightEdges.append(edge);
    }
    QByteArray document = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0\\fs20\n";
    document += rtfRow(captions(content), rightEdges, true);
    // Cell texts come from GridContent::text, so the file shows each value as the grid does.
    for (int row = 0; row < content.rowCount(); ++row)
        document += rtfRow(rowTexts(content, row), rightEdges, false);
    writeFile(fileName, document + "}\n");
}

void exportToHtml(const GridContent& content, const QString& fileName, const QString& title)
{
    // The title is escaped like every cell, so markup characters in it show as text.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                                  "</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>")
                       .arg(title.toHtmlEscaped());
    for (const QString& caption : captions(content))
        html += QStringLiteral("<th>%1</th>").arg(caption.toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    for (int row = 0; row < content.rowCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (int column = 0; column < content.columns.size(); ++column) {
            // Money, integer and number columns are aligned right, as isNumeric decides.
            const QString align = isNumeric(content.columns[column].type) ? QStringLiteral(" align=\"right\"") : QString();
            html += QStringLiteral("<td%1>%2</td>").arg(align, content.text(row, column).toHtmlEscaped());
        }
        html += QStringLiteral("</tr>\n");
    }
    writeFile(fileName, (html + QStringLiteral("</table>\n</body>\n</html>\n")).toUtf8());
}

void exportToText(const GridContent& content, const QString& fileName)
{
    // Tabs and line breaks inside a cell would break its row apart.
    const auto line = [](QStringList cells) {
        // Each cell is a copy inside the lambda, so the captions and row texts are not changed.
        for (QString& cell : cells)
            cell.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        // Lines end in CR LF.
        return cells.join(u'\t') + QStringLiteral("\r\n");
    };
    QString text = line(captions(content));
    for (int row = 0; row < content.rowCount(); ++row)
        text += line(rowTexts(content, row));
    writeFile(fileName, text.toUtf8());
}

QString exportFileName(const QString& chosen, const QString& extension)
{
    // Only the last three characters are compared: "report.RTF" with "rtf" is kept as it is, while
    // "report" becomes "report.rtf".
    if (chosen.right(3).compare(extension, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + u'.' + extension;
}

} // namespace kv::report
