#pragma once
// Turns the rows of a prepared SELECT into data packets: column metadata from the database's
// column kinds, values straight from SQLite into the typed columns the clients read (money,
// date-times as day numbers, truth values), part by part so that a large result can travel
// while it is still being read.
#include "db/Database.h"
#include "remote/Protocol.h"

#include <vector>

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

// Steps a statement to its end, one part of rows at a time. Columns keep the types the statement
// reports (for client SQL, aggregates are typed by the translator); a column without one takes
// the storage class of its first value that is not NULL, so the first part waits until every
// column has a type (or the rows end), and every part has the same fields.
class RowReader {
public:
    RowReader(db::Statement& statement, const PacketOptions& options = {});
    // With the statement's result columns read before (they are the same for every run).
    RowReader(db::Statement& statement, const QList<db::ResultColumn>& columns, const PacketOptions& options = {});

    // The next part, of about partBytes of values or the rest of the rows; done() tells whether
    // rows are left. Throws db::DbError when stepping fails.
    remote::DataPacket readPart(qsizetype partBytes);
    bool done() const { return m_done; }

private:
    void appendValue(int column, std::vector<remote::Column>& columns, std::vector<qsizetype>& pendingNulls);
    bool allTyped() const;

    db::Statement& m_statement;
    QList<remote::FieldDef> m_fields;
    QList<bool> m_typed;   // per column: its type is known
    bool m_done = false;
};

// Every row in the order the database gives them, as one packet.
remote::DataPacket readPacket(db::Statement& statement, const PacketOptions& options = {});

} // namespace kv::server
