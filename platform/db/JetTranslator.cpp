#include "db/JetTranslator.h"

#include "db/JetFunctions.h"
#include "db/JetSqlParser.h"
#include "db/JetSqlPrinter.h"

#include <QRegularExpression>

namespace kv::db {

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
