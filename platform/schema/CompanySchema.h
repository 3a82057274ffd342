#pragma once
// The tables of the company database Data/VIZuvo.db, which KVServer serves to every client.
#include "schema/TableSchema.h"

#include <QList>

namespace kv::schema {

// The edition a company database must carry in S_Sys.IIT; the server and the clients refuse
// any other.
inline constexpr int DatabaseEdition = 3;

// Every table, in the order the DDL creates them.
const QList<Table>& companyTables();

// The grid column settings: the server keeps a master copy, every workstation its own.
Table gridSettingsTable();

} // namespace kv::schema
