#include "db/JetKind.h"

#include <array>
#include <optional>
#include <utility>

namespace kv::db {

namespace {

// The declared type of each fixed-width kind; Text carries its width and AutoNumber is special.
constexpr std::array<std::pair<JetKind, const char*>, 10> kFixedTypes = {{
    {JetKind::Byte, "BYTE_INT"},
    {JetKind::Integer, "SHORT_INT"},
    {JetKind::Long, "LONG_INT"},
    {JetKind::Single, "SINGLE_REAL"},
    {JetKind::Double, "DOUBLE_REAL"},
    {JetKind::Currency, "CURRENCY_REAL"},
    {JetKind::DateTime, "DATETIME_REAL"},
    {JetKind::YesNo, "YESNO"},
    {JetKind::Binary, "OLE_BLOB"},
    {JetKind::Memo, "MEMO_TEXT"},
}};

// Jet's own DDL words, read so that tables declared by hand or by older tools still get a kind.
// Bare TEXT is unbounded in SQLite, so it reads as a memo.
constexpr std::array<std::pair<JetKind, const char*>, 8> kBareWords = {{
    {JetKind::AutoNumber, "COUNTER"},
    {JetKind::Long, "LONG"},
    {JetKind::Long, "INTEGER"},
    {JetKind::Currency, "CURRENCY"},
    {JetKind::Double, "DOUBLE"},
    {JetKind::DateTime, "DATETIME"},
    {JetKind::Memo, "MEMO"},
    {JetKind::Memo, "TEXT"},
}};

const QString kVarchar = QStringLiteral("VARCHAR");

// "VARCHAR" or "VARCHAR(n)" with n > 0; anything else is not a text column of ours.
std::optional<ColumnType> readVarchar(const QString& type)
{
    if (!type.startsWith(kVarchar))
        return std::nullopt;
    const QStringView rest = QStringView(type).mid(kVarchar.size());
    if (rest.isEmpty())
        return ColumnType{JetKind::Text, 0};
    if (!rest.startsWith(u'(') || !rest.endsWith(u')'))
        return std::nullopt;
    bool ok = false;
    const int width = rest.mid(1, rest.size() - 2).toInt(&ok);
    if (!ok || width <= 0)
        return std::nullopt;
    return ColumnType{JetKind::Text, width};
}

} // namespace

QString declaredType(ColumnType type)
{
    switch (type.kind) {
    case JetKind::Unknown:
        return {};
    case JetKind::AutoNumber:
        return QStringLiteral("INTEGER");
    case JetKind::Text:
        return type.width > 0 ? QStringLiteral("VARCHAR(%1)").arg(type.width) : kVarchar;
    default:
        break;
    }
    for (const auto& [kind, name] : kFixedTypes)
        if (kind == type.kind)
            return QString::fromLatin1(name);
    return {};
}

ColumnType columnTypeFromDeclared(QStringView declared, bool isIntegerPrimaryKey)
{
    if (isIntegerPrimaryKey)
        return {JetKind::AutoNumber, 0};
    // SQLite keeps the type as written, so blanks and letter case vary with the author.
    QString type;
    for (const QChar c : declared)
        if (!c.isSpace())
            type += c.toUpper();
    for (const auto& [kind, name] : kFixedTypes)
        if (type == QLatin1String(name))
            return {kind, 0};
    for (const auto& [kind, name] : kBareWords)
        if (type == QLatin1String(name))
            return {kind, 0};
    return readVarchar(type).value_or(ColumnType{});
}

bool isIntegerKind(JetKind kind)
{
    switch (kind) {
    case JetKind::AutoNumber:
    case JetKind::Byte:
    case JetKind::Integer:
    case JetKind::Long:
        return true;
    default:
        return false;
    }
}

bool isNumericKind(JetKind kind)
{
    switch (kind) {
    case JetKind::Single:
    case JetKind::Double:
    case JetKind::Currency:
        return true;
    default:
        return isIntegerKind(kind);
    }
}

bool isTextKind(JetKind kind)
{
    return kind == JetKind::Text || kind == JetKind::Memo;
}

} // namespace kv::db
