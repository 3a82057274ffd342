#pragma once
// The server's own record of the saves it carried out, one row per save key (remote/SaveKeys.h):
// written in the same transaction as the save, so a key is there exactly when its save is. A key
// asked about that the server never saw is written as not kept, so that a save still on its way
// can never be carried out after the workstation was told it was not. Clients never read or write
// it through SQL.
#include "schema/TableSchema.h"

namespace kv::schema {

inline const QString SaveLogTableName = QStringLiteral("S_SaveLog");

// What a row says of its save (Outcome).
enum class SaveOutcome { Kept = 1, NotKept = 2 };

// SaveKey (32 hexadecimal digits), Station, Operator, SavedAt, Outcome, and Answer: the first
// answer as it went on the wire, for a save outside a transaction.
Table saveLogTable();

} // namespace kv::schema
