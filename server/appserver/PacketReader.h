#pragma once
// Turns the rows of a prepared SELECT into a data packet: column metadata from the database's
// column kinds, values in the types the clients read (money, date-times, truth values).
#include "db/Database.h"
#include "remote/Protocol.h"

namespace kv::server {

remote::FieldType fieldTypeOf(db::JetKind kind);

// The field describing a table column; the key flag is set only when keyFields is true (the
// bill provider locates rows by their key; the others compare every value).
remote::FieldDef fieldDefOf(const db::ResultColumn& column, bool keyFields = false);

// A value as SQLite holds it, converted to what a field of the given type carries. NULL stays
// NULL and empty text stays empty text.
QVariant wireValue(remote::FieldType type, const QVariant& stored);

struct PacketOptions {
    bool keyFields = false;
};

// Steps the statement to its end and returns every row in the order the database gives them.
// Columns keep the types the statement reports (for client SQL, aggregates are typed by the
// translator); a column without one takes the storage class of its first non-NULL value.
remote::DataPacket readPacket(db::Statement& statement, const PacketOptions& options = {});

} // namespace kv::server
