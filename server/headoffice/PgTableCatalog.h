#pragma once
// The tables of the head office's database as one connection sees them: their columns, keys and
// identity columns from PostgreSQL's catalog, and the type each column travels as, from the
// schema source where the column is one of ours (a yes/no is a smallint there), else from its
// PostgreSQL type. Read once per table and connection.
#include "pg/Connection.h"
#include "remote/FieldType.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace kv::headoffice {

struct PgColumn {
    QString name;            // as the schema source spells it, else as PostgreSQL names it
    int number = 0;          // attnum
    unsigned typeOid = 0;
    remote::FieldType type = remote::FieldType::Text;
    int width = 0;           // characters of a text column
    bool notNull = false;
    bool identity = false;
    bool key = false;        // part of the primary key
};

struct PgTable {
    unsigned oid = 0;
    QString name;            // as the schema source spells it, else as PostgreSQL names it
    QString sqlName;         // quoted, as statements name it
    QList<PgColumn> columns;

    const PgColumn* column(QStringView name) const;   // case-insensitive; nullptr when missing
    const PgColumn* columnNumbered(int number) const;
};

class PgTableCatalog {
public:
    explicit PgTableCatalog(pg::Connection& connection) : m_connection(connection) {}

    // The table of a result column (PQftable); nullptr for an expression or a view.
    const PgTable* table(unsigned oid);
    // A table by name without regard to letter case; throws PgError when there is none.
    const PgTable& table(const QString& name);

private:
    const PgTable* load(const QString& condition, const QVariant& value);

    pg::Connection& m_connection;
    QHash<unsigned, std::shared_ptr<PgTable>> m_byOid;
    QHash<QString, std::shared_ptr<PgTable>> m_byName;   // lower-case name
    QHash<unsigned, bool> m_notTables;
};

// How a value of a PostgreSQL type travels when no column of ours says otherwise.
remote::FieldType fieldTypeOfPgType(unsigned typeOid);

} // namespace kv::headoffice
