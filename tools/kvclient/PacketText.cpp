#include "PacketText.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QStringList>

namespace kv::tools {

namespace {

const QString NullText = QStringLiteral("NULL");
const QString ColumnSeparator = QStringLiteral(" | ");

bool isNumeric(const remote::FieldDef& field)
{
    return field.type == remote::FieldType::Integer || field.type == remote::FieldType::Double
        || field.type == remote::FieldType::Money;
}

bool isText(const remote::FieldDef& field)
{
    return field.type == remote::FieldType::Text || field.type == remote::FieldType::Memo;
}

bool isWide(char32_t code)
{
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F)
        || (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF)
        || (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60)
        || (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F)
        || (code >= 0x20000 && code <= 0x3FFFD);
}

// The value as plain text, the same for both layouts; NULL is handled by the callers.
QString plainValue(const QVariant& value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<Money>())
        return value.value<Money>().toString();
    if (type == QMetaType::fromType<double>())
        return QString::number(value.toDouble(), 'g', 15);
    if (type == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (type == QMetaType::fromType<QDateTime>())
        return dateTimeText(value.toDateTime());
    if (type == QMetaType::fromType<QByteArray>())
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex());
    if (type == QMetaType::fromType<remote::DataPacket>())
        return QStringLiteral("(%1 rows)").arg(value.value<remote::DataPacket>().rowCount());
    return value.toString();
}

QString tableCell(const QVariant& value)
{
    if (!value.isValid())
        return NullText;
    QString text = plainValue(value);
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QString csvQuoted(QString text)
{
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString csvCell(const remote::FieldDef& field, const QVariant& value)
{
    if (!value.isValid())
        return NullText;
    const QString text = plainValue(value);
    const bool quoted = isText(field) || text.contains(u',') || text.contains(u'"') || text.contains(u'\n')
                     || text.contains(u'\r');
    return quoted ? csvQuoted(text) : text;
}

QString header(const remote::FieldDef& field)
{
    return QStringLiteral("%1 (%2)").arg(field.name, typeName(field));
}

QString padded(const QString& text, int width, bool alignRight)
{
    const QString fill(qMax(0, width - displayWidth(text)), u' ');
    return alignRight ? fill + text : text + fill;
}

QString tableLine(const QStringList& cells, const QList<int>& widths, const QList<bool>& alignRight)
{
    QStringList parts;
    for (qsizetype i = 0; i < cells.size(); ++i)
        parts << padded(cells[i], widths[i], alignRight[i]);
    QString line = parts.join(ColumnSeparator);
    while (line.endsWith(u' '))
        line.chop(1);
    return line;
}

} // namespace

QString typeName(const remote::FieldDef& field)
{
    switch (field.type) {
    case remote::FieldType::Integer: return QStringLiteral("int");
    case remote::FieldType::Double: return QStringLiteral("double");
    case remote::FieldType::Money: return QStringLiteral("money");
    case remote::FieldType::Boolean: return QStringLiteral("bool");
    case remote::FieldType::DateTime: return QStringLiteral("datetime");
    case remote::FieldType::Text: return QStringLiteral("text(%1)").arg(field.width);
    case remote::FieldType::Memo: return QStringLiteral("memo");
    case remote::FieldType::Blob: return QStringLiteral("blob");
    case remote::FieldType::Dataset: return QStringLiteral("dataset");
    }
    return QStringLiteral("?");
}

int displayWidth(QStringView text)
{
    int width = 0;
    for (char32_t code : text.toUcs4()) {
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        width += isWide(code) ? 2 : 1;
    }
    return width;
}

QString formatTable(const remote::DataPacket& packet)
{
    QStringList headers;
    QList<int> widths;
    QList<bool> alignRight;
    for (const remote::FieldDef& field : packet.fields) {
        headers << header(field);
        widths << displayWidth(headers.back());
        alignRight << isNumeric(field);
    }
    QList<QStringList> rows;
    for (qsizetype index = 0; index < packet.rowCount(); ++index) {
        const QVariantList row = packet.row(index);
        QStringList cells;
        for (qsizetype i = 0; i < packet.fields.size(); ++i) {
            cells << tableCell(row.value(i));
            widths[i] = qMax(widths[i], displayWidth(cells.back()));
        }
        rows << cells;
    }
    QStringList rules;
    for (int width : widths)
        rules << QString(width, u'-');
    QStringList lines;
    lines << tableLine(headers, widths, QList<bool>(widths.size(), false)) << rules.join(QStringLiteral("-+-"));
    for (const QStringList& cells : rows)
        lines << tableLine(cells, widths, alignRight);
    lines << (packet.rowCount() == 1 ? QStringLiteral("(1 row)") : QStringLiteral("(%1 rows)").arg(packet.rowCount()));
    return lines.join(u'\n') + u'\n';
}

QString formatCsv(const remote::DataPacket& packet)
{
    QStringList lines;
    QStringList headers;
    for (const remote::FieldDef& field : packet.fields)
        headers << csvQuoted(header(field));
    lines << headers.join(u',');
    for (qsizetype index = 0; index < packet.rowCount(); ++index) {
        const QVariantList row = packet.row(index);
        QStringList cells;
        for (qsizetype i = 0; i < packet.fields.size(); ++i)
            cells << csvCell(packet.fields[i], row.value(i));
        lines << cells.join(u',');
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace kv::tools
