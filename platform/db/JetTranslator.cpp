#include "db/JetTranslator.h"

#include "db/JetSqlParser.h"
#include "db/JetSqlPrinter.h"

namespace kv::db {

QString translateJet(QStringView jetSql, const Catalog& catalog)
{
    return jetsql::printSqlite(jetsql::parseStatement(jetSql), catalog);
}

} // namespace kv::db
