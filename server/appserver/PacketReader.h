#pragma once
// Turns the rows of a prepared SELECT into data packets: column metadata from the database's
// column kinds, values straight from SQLite into the typed columns the clients read (money,
// date-times as day numbers, truth values), part by part so that a large result can travel
// while it is still being read.
#include "db/Database.h"
#include "remote/Protocol.h"

#include <QVarLengthArray>

#include <limits>
#include <optional>
#include <vector>

struct sqlite3_value;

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

// What every result of one prepared statement shares, built once for it: its fields, which of
// them have a type, which must be measured before a row is taken; and how large its last first
// part was, so that the next one is read into columns of that size instead of growing them.
struct RowLayout {
    QList<remote::FieldDef> fields;
    QList<bool> typed;          // per column: its type is known before any row
    QList<int> sizedColumns;    // the columns whose values are measured before a row is taken
    qsizetype lastRows = 0;
    std::vector<qsizetype> lastValueBytes;   // per column, of the last first part

    static RowLayout of(const QList<db::ResultColumn>& columns, const PacketOptions& options = {});
};

// Steps a statement to its end, one part of rows at a time. Columns keep the types the statement
// reports (for client SQL, aggregates are typed by the translator); a column without one takes
// the storage class of its first value that is not NULL. Every part has the same fields, so the
// first part waits for a type of every column, but never beyond its own size: a column that is
// NULL in every row of the first part is text, and its later values are sent as texts. So no
// result is held whole because of its values.
class RowReader {
public:
    RowReader(db::Statement& statement, const PacketOptions& options = {});
    // With the layout kept for the statement; the reader notes in it how large its first part was.
    RowReader(db::Statement& statement, RowLayout& layout);
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The next part: rows until their bytes reach partBytes (checked after every row) or the
    // rows end; done() tells whether rows are left. A part never holds more than maxPartBytes:
    // a row that would pass it starts the next part, and a row larger than that alone is
    // refused before its values are copied. Throws db::DbError when stepping fails or a row is
    // too large.
    remote::DataPacket readPart(qsizetype partBytes, qsizetype maxPartBytes = std::numeric_limits<qsizetype>::max());
    bool done() const { return m_done; }

private:
    void fetchRow();
    qsizetype rowBytes() const;
    void appendRow(std::vector<remote::Column>& columns, std::vector<qsizetype>& pendingNulls);
    void appendValue(int column, std::vector<remote::Column>& columns, std::vector<qsizetype>& pendingNulls);
    void typeAsText(int column, std::vector<remote::Column>& columns, std::vector<qsizetype>& pendingNulls);
    std::vector<remote::Column> emptyColumns() const;
    void noteSize(const std::vector<remote::Column>& columns, qsizetype rows);

    db::Statement& m_statement;
    std::optional<RowLayout> m_ownLayout;   // for a statement read once
    RowLayout& m_layout;
    QList<remote::FieldDef> m_fields;   // the layout's, with the types found in the rows
    QList<bool> m_typed;                // per column: its type is known
    QVarLengthArray<sqlite3_value*, 32> m_row;   // the values of the row the statement stands on
    bool m_firstPart = true;
    bool m_rowWaiting = false;     // the statement stands on a row that belongs to the next part
    bool m_done = false;
};

// Every row in the order the database gives them, as one packet.
remote::DataPacket readPacket(db::Statement& statement, const PacketOptions& options = {});

} // namespace kv::server
