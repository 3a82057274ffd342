#include "db/JetTranslator.h"

#include "db/JetSqlParser.h"
#include "db/JetSqlPrinter.h"

namespace kv::db {

TranslatedStatement translateJetStatement(QStringView jetSql, const Catalog& catalog)
{
    return jetsql::printSqlite(jetsql::parseStatement(jetSql), catalog);
}

QString translateJet(QStringView jetSql, const Catalog& catalog)
{
    return translateJetStatement(jetSql, catalog).sql;
}

} // namespace kv::db
