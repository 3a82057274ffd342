#pragma once
// The databases of the account sets on PostgreSQL: the catalogue DARUzurovo with its table
// Account (one row per set), and the template every set database tovcrm_<name> is made from,
// with the set's tables and its routines mp_createdefalut(), mp_clearaccount(int),
// mp_clearaccount1(int) and fn_after(date, date). The repair list of tmp/Temp.db names the
// tables a repair carries over.
#include "schema/TableSchema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::schema {

// PostgreSQL takes database names exactly as written, so these are always quoted.
inline constexpr char16_t AccountCatalogueName[] = u"DARUzurovo";
inline constexpr char16_t AccountSetTemplateName[] = u"kv_accountset_template";
inline constexpr char16_t AccountSetDatabasePrefix[] = u"tovcrm_";

const QList<Table>& accountCatalogueTables();
// B_User, B_UserModelRight, S_StoreGoodsSum, B_Goods and Dit_BillID of a set.
const QList<Table>& accountSetTables();

// What makes the catalogue and the template: tables, indexes and (for the template) the routines.
QStringList accountCatalogueStatements();
QStringList accountSetTemplateStatements();

// UpGradeTable of the branding database: filled with the set's tables, in the order a repair
// copies them, when it holds no row. True when it wrote rows.
bool fillAccountSetRepairList(db::Database& branding);

} // namespace kv::schema
