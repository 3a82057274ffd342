#pragma once
// The bill provider (DSPXF): bills of D_XFMaster, each carrying the D_XFMasterRoom rows of its own
// bill number in the nested field QueryXFMasterRoom, with the fields the bill window was built
// for. Its rows are located by Aut_ID alone.
#include "db/Database.h"
#include "remote/Protocol.h"

namespace kv::server {

inline const QString BillProviderName = QStringLiteral("DSPXF");
inline const QString BillRoomsField = QStringLiteral("QueryXFMasterRoom");

// Reads the bills the prepared client statement selects and nests each bill's rooms. Throws
// db::DbError when the statement lacks a field of the bill.
remote::DataPacket readBills(db::Database& db, db::Statement& bills);

} // namespace kv::server
