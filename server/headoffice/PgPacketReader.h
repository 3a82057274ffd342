#pragma once
// Turns the rows of a PostgreSQL result into the typed columns the clients read: each field
// described by the table column it comes from (its type, key and identity), else by its
// PostgreSQL type, and each value parsed from libpq's text form straight into its column, part
// by part, so that a large result can travel while the rest is still being converted.
#include "headoffice/PgTableCatalog.h"
#include "pg/Result.h"
#include "remote/Protocol.h"

namespace kv::headoffice {

// The fields of a result. A field named as its table column takes the schema's spelling.
QList<remote::FieldDef> fieldsOf(const pg::Result& result, PgTableCatalog& catalog);

class PgRowReader {
public:
    PgRowReader(const pg::Result& result, QList<remote::FieldDef> fields);

    // The next rows, about partBytes of values, or the rest; done() tells whether rows are left.
    // Throws PgError for a value its field cannot hold.
    remote::DataPacket readPart(qsizetype partBytes);
    bool done() const { return m_next >= m_rows; }

private:
    const pg::Result& m_result;
    QList<remote::FieldDef> m_fields;
    int m_rows = 0;
    int m_next = 0;
};

// Every row as one packet.
remote::DataPacket readPacket(const pg::Result& result, PgTableCatalog& catalog);

// A value of a result as its field's type takes it (rows read back after an apply).
QVariant valueOf(const pg::Result& result, int row, int column, remote::FieldType type);

} // namespace kv::headoffice
