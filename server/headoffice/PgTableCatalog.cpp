/*
 * Reads each table's columns, keys and identity flags from PostgreSQL's catalog and keeps them for
 * the life of the catalog, each with the type it travels as. Both table lookups go through load,
 * which runs one catalog query filtered by oid or by visible lower-cased name, builds a PgTable
 * and files that one shared object under its oid and under its lower-cased name. Oids that matched
 * no table are remembered, so asking again costs no query. A column's type comes from the schema
 * source where it declares the table and column, else from the PostgreSQL type oid.
 */
#include "headoffice/PgTableCatalog.h"

#include "appserver/PacketReader.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "pg/TypeOids.h"
#include "schema/TransferSchema.h"

namespace kv::headoffice {

namespace {

constexpr unsigned VarcharOid = 1043;
constexpr unsigned BpcharOid = 1042;

// The relkind filter keeps ordinary and partitioned tables only, so a view yields no rows. attnum
// > 0 drops system columns. The left join makes iskey false for a table without a primary key. %1
// is the caller's condition, and $1 is its bound value.
const QString ColumnsSql = QStringLiteral(
    "SELECT c.oid, c.relname, a.attnum, a.attname, a.atttypid, a.atttypmod, a.attnotnull,"
    " a.attidentity <> '' AS isidentity, coalesce(a.attnum = ANY(i.indkey), false) AS iskey"
    " FROM pg_class c"
    " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
    " LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary"
    " WHERE c.relkind IN ('r', 'p') AND %1"
    " ORDER BY a.attnum");

} // namespace

// The first column whose name matches without regard to letter case.
const PgColumn* PgTable::column(QStringView wanted) const
{
    for (const PgColumn& column : columns) {
        if (column.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

const PgColumn* PgTable::columnNumbered(int number) const
{
    for (const PgColumn& column : columns) {
        if (column.number == number)
            return &column;
    }
    return nullptr;
}

// Types not listed here, varchar and bpchar among them, travel as Text. Numeric travels as Money.
remote::FieldType fieldTypeOfPgType(unsigned typeOid)
{
    using remote::FieldType;
    switch (typeOid) {
    case pg::oid::Int2:
    case pg::oid::Int4:
    case pg::oid::Int8:
    case pg::oid::ObjectId:
        return FieldType::Integer;
    case pg::oid::Float4:
    case pg::oid::Float8:
        return FieldType::Double;
    case pg::oid::Numeric:
        return FieldType::Money;
    case pg::oid::Bool:
        return FieldType::Boolean;
    case pg::oid::Timestamp:
    case pg::oid::TimestampTz:
    case pg::oid::Date:
        return FieldType::DateTime;
    case pg::oid::Bytea:
        return FieldType::Blob;
    case pg::oid::Text:
        return FieldType::Memo;
    default:
        return FieldType::Text;
    }
}

const PgTable* PgTableCatalog::table(unsigned oid)
{
    // A result column that is an expression reports oid 0 from PQftable, so no query is made for
    // it.
    if (oid == 0 || m_notTables.contains(oid))
        return nullptr;
    if (const auto found = m_byOid.constFind(oid); found != m_byOid.cend())
        return found->get();
    const PgTable* loaded = load(QStringLiteral("c.oid = $1"), QVariant::fromValue(qint64(oid)));
    // Only a miss is remembered here; a loaded table is cached by load itself.
    if (!loaded)
        m_notTables.insert(oid, true);
    return loaded;
}

const PgTable& PgTableCatalog::table(const QString& name)
{
    // The cache key is lower case, so "B_Bank" and "b_bank" find the same entry.
    if (const auto found = m_byName.constFind(name.toLower()); found != m_byName.cend())
        return **found;
    // Our tables are made with unquoted names, which PostgreSQL keeps in lower case.
    const PgTable* loaded = load(QStringLiteral("c.relname = lower($1) AND pg_table_is_visible(c.oid)"), name);
    if (!loaded)
        throw pg::PgError(QString::fromLatin1(pg::sqlstate::UndefinedTable),
                          QStringLiteral("there is no table %1 to update").arg(name));
    return *loaded;
}

const PgTable* PgTableCatalog::load(const QString& condition, const QVariant& value)
{
    const pg::Result rows = m_connection.query(ColumnsSql.arg(condition), {value});
    // No rows means no such table visible under this condition.
    if (rows.rowCount() == 0)
        return nullptr;
    auto table = std::make_shared<PgTable>();
    // Every row repeats the table's oid and name, so row 0 supplies them.
    table->oid = unsigned(rows.integer(0, u"oid"));
    const QString pgName = rows.text(0, u"relname");
    const schema::Table* declared = schema::findTable(schema::headOfficeTables(), pgName);
    table->name = declared ? declared->name : pgName;
    // Quoted from PostgreSQL's own spelling rather than the schema's, so that statements name the
    // real relation.
    table->sqlName = pg::quoteIdentifier(pgName);
    for (int row = 0; row < rows.rowCount(); ++row) {
        PgColumn column;
        const QString pgColumn = rows.text(row, u"attname");
        const schema::Column* ours = declared ? declared->column(pgColumn) : nullptr;
        column.name = ours ? ours->name : pgColumn;
        column.number = int(rows.integer(row, u"attnum"));
        column.typeOid = unsigned(rows.integer(row, u"atttypid"));
        // The schema's kind wins over the PostgreSQL type, for example a yes/no column stored as
        // smallint.
        column.type = ours ? server::fieldTypeOf(ours->type.kind) : fieldTypeOfPgType(column.typeOid);
        const qint64 modifier = rows.integer(row, u"atttypmod");
        // For varchar and bpchar the modifier is the length plus 4, so varchar(20) stores 24 and
        // gets width 20. An unbounded varchar stores -1 and gets width 0.
        if (column.type == remote::FieldType::Text && (column.typeOid == VarcharOid || column.typeOid == BpcharOid))
            column.width = modifier > 4 ? int(modifier - 4) : 0;
        column.notNull = rows.boolean(row, u"attnotnull");
        column.identity = rows.boolean(row, u"isidentity");
        column.key = rows.boolean(row, u"iskey");
        table->columns.append(column);
    }
    // Both maps hold the same object, and the returned pointer stays valid while the catalog keeps
    // it.
    m_byOid.insert(table->oid, table);
    m_byName.insert(table->name.toLower(), table);
    return table.get();
}

} // namespace kv::headoffice
