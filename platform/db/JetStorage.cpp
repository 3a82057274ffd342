#include "db/JetStorage.h"

#include "db/Identifiers.h"

namespace kv::db {

namespace {

bool isMoney(JetKind kind) { return kind == JetKind::Currency; }

// Integer kinds a client can write a fraction into (the AutoNumber refuses one by itself).
bool isWholeNumber(JetKind kind) { return isIntegerKind(kind) && kind != JetKind::AutoNumber; }

bool isBoolean(JetKind kind) { return kind == JetKind::YesNo; }

bool isRounded(JetKind kind) { return isMoney(kind) || isWholeNumber(kind) || isBoolean(kind); }

QString moneyNeedsRounding(const QString& value)
{
    return QStringLiteral("(typeof(%1)='real' AND %1<>round(%1,4))").arg(value);
}

QString wholeNeedsRounding(const QString& value)
{
    return QStringLiteral("(typeof(%1)='real' AND %1<>round(%1))").arg(value);
}

// Jet stores a boolean as 0 or -1, whatever non-zero value a writer gives for true.
QString booleanNeedsNormalising(const QString& value)
{
    return QStringLiteral("%1 NOT IN (0,-1)").arg(value);
}

QString normalisedBoolean(const QString& value)
{
    return QStringLiteral("CASE WHEN %1=0 THEN 0 ELSE -1 END").arg(value);
}

QString roundedMoney(const QString& value)
{
    return QStringLiteral("CASE WHEN %1 THEN round(%2,4) ELSE %2 END").arg(moneyNeedsRounding(value), value);
}

// Half to even, as Jet stores a fraction in an integer column: an exact half goes to the even
// neighbour (2*round(x/2)), anything else to the nearest whole number.
QString roundedWhole(const QString& value)
{
    return QStringLiteral("CASE WHEN %1 THEN CAST(CASE WHEN abs(%2-round(%2))=0.5 THEN 2*round(%2/2.0) "
                          "ELSE round(%2) END AS INTEGER) ELSE %2 END")
        .arg(wholeNeedsRounding(value), value);
}

QString needsRounding(JetKind kind, const QString& value)
{
    if (isMoney(kind))
        return moneyNeedsRounding(value);
    return isBoolean(kind) ? booleanNeedsNormalising(value) : wholeNeedsRounding(value);
}

QString rounded(JetKind kind, const QString& value)
{
    if (isMoney(kind))
        return roundedMoney(value);
    return isBoolean(kind) ? normalisedBoolean(value) : roundedWhole(value);
}

QString roundingCondition(const QList<StoredColumn>& columns)
{
    QStringList tests;
    for (const StoredColumn& column : columns)
        tests << needsRounding(column.kind, QStringLiteral("NEW.") + quoteIdentifier(column.name));
    return tests.join(QStringLiteral(" OR "));
}

QString roundingUpdate(const QString& table, const QList<StoredColumn>& columns)
{
    QStringList assignments;
    for (const StoredColumn& column : columns) {
        const QString name = quoteIdentifier(column.name);
        assignments << name + u'=' + rounded(column.kind, name);
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid=NEW.rowid;")
        .arg(quoteIdentifier(table), assignments.join(QStringLiteral(", ")));
}

} // namespace

QString kindConstraints(JetKind kind, const QString& quotedColumn)
{
    switch (kind) {
    case JetKind::AutoNumber:
        return QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    case JetKind::DateTime:
        // A date stored as text would compare and subtract wrongly: refuse it.
        return QStringLiteral(" CHECK(typeof(%1) IN ('real','integer','null'))").arg(quotedColumn);
    case JetKind::YesNo:
        // Jet's Yes/No is never null: an insert or update that leaves it NULL stores the default.
        return QStringLiteral(" NOT NULL ON CONFLICT REPLACE");
    case JetKind::Text:
    case JetKind::Memo:
        return QStringLiteral(" COLLATE NOCASE");
    default:
        return {};
    }
}

QStringList roundingTriggers(const QString& table, const QList<StoredColumn>& columns)
{
    QList<StoredColumn> rounded;
    for (const StoredColumn& column : columns) {
        if (isRounded(column.kind))
            rounded << column;
    }
    if (rounded.isEmpty())
        return {};
    QStringList names;
    for (const StoredColumn& column : rounded)
        names << quoteIdentifier(column.name);
    const QString when = roundingCondition(rounded);
    const QString body = roundingUpdate(table, rounded);
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3\nBEGIN\n  %4\nEND")
            .arg(quoteIdentifier(table + QStringLiteral("_round_insert")), quoteIdentifier(table), when, body),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4\nBEGIN\n  %5\nEND")
            .arg(quoteIdentifier(table + QStringLiteral("_round_update")), names.join(u','), quoteIdentifier(table),
                 when, body),
    };
}

} // namespace kv::db
