#include "db/JetTranslator.h"

#include "db/JetFunctions.h"
#include "db/JetSqlParser.h"
#include "db/JetSqlPrinter.h"
#include "db/Identifiers.h"
#include "text/SqlText.h"

#include <QRegularExpression>

namespace kv::db {

namespace {

// A value SQLite gave for a pivot, written back as a literal of the same value.
QString pivotLiteral(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return sql::number(value.toDouble());
    case QMetaType::QString:
        return sql::quote(value.toString());
    case QMetaType::QByteArray:
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + u'\'';
    default:
        return sql::number(value.toLongLong());
    }
}

} // namespace

TranslatedStatement TranslatedStatement::pivoted(const QVariantList& values, const QStringList& names) const
{
    TranslatedStatement result = *this;
    result.crosstab.reset();
    const CrosstabPlan& plan = *crosstab;
    result.sql = plan.head;
    result.resultTypes = plan.rowTypes;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        QString condition = u'(' + plan.pivot + QStringLiteral(") IS ");
        if (!value.isValid())
            condition += QStringLiteral("NULL");
        else
            condition += pivotLiteral(value)
                + (plan.caseless && value.typeId() == QMetaType::QString ? QStringLiteral(" COLLATE NOCASE") : QString());
        QString cell = plan.cell;
        cell.replace(QChar(0), condition);
        // Jet names the column of the Null value "<>".
        const QString name = value.isValid() ? names.value(i) : QStringLiteral("<>");
        result.sql += QStringLiteral(", ") + cell + QStringLiteral(" AS ") + quoteIdentifier(name);
        result.resultTypes.append(plan.cellType);
    }
    result.sql += plan.tail;
    return result;
}

TranslatedStatement translateJetStatement(QStringView jetSql, const Catalog& catalog)
{
    TranslatedStatement translated = jetsql::printSqlite(jetsql::parseStatement(jetSql), catalog);
    translated.jetSql = jetSql.toString();
    return translated;
}

QString translateJet(QStringView jetSql, const Catalog& catalog)
{
    return translateJetStatement(jetSql, catalog).sql;
}

QString TranslatedStatement::clientMessage(const QString& message) const
{
    // SQLite's own messages name the registered function (jet_mid), Jet's errors the function
    // as Jet spells it (see jetErrorIn).
    static const QRegularExpression names(QStringLiteral(R"(\bjet_([a-z]+)\b|(\bin function )([A-Za-z]+)\b)"));
    QString result;
    qsizetype last = 0;
    for (auto match = names.globalMatch(message); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const bool registered = found.capturedLength(1) > 0;
        const QString jetName = registered ? found.captured(1) : found.captured(3);
        const QString spelling = functionSpellings.value(jetName.toLower(), registered ? QString() : jetName);
        if (spelling.isEmpty())
            continue;
        result += message.mid(last, found.capturedStart() - last) + found.captured(2) + spelling;
        last = found.capturedEnd();
    }
    return result + message.mid(last);
}

} // namespace kv::db
