#include "db/Catalog.h"

#include "db/Database.h"

#include <sqlite3.h>

#include <algorithm>

namespace kv::db {

namespace {

// A read-only query over the connection's own catalog, finalized on every path.
class CatalogQuery {
public:
    CatalogQuery(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~CatalogQuery() { sqlite3_finalize(m_stmt); }
    CatalogQuery(const CatalogQuery&) = delete;
    CatalogQuery& operator=(const CatalogQuery&) = delete;

    void bindText(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }

    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }

    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    int integer(int column) const { return sqlite3_column_int(m_stmt, column); }

private:
    [[noreturn]] void fail() const
    {
        throw DbError(sqlite3_extended_errcode(m_db),
                      QStringLiteral("cannot read the table list: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

QStringList tableNames(sqlite3* db)
{
    // Virtual tables are left out: reading their columns needs their module loaded.
    CatalogQuery query(db, "SELECT name FROM main.sqlite_schema WHERE type = 'table'"
                           " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                           " AND sql NOT LIKE 'CREATE VIRTUAL%'");
    QStringList names;
    while (query.next())
        names << query.text(0);
    return names;
}

// SQLite only sets AUTOINCREMENT on a table's single INTEGER PRIMARY KEY, and says so here.
bool isAutoIncrement(sqlite3* db, const QString& table, const QString& column)
{
    int autoIncrement = 0;
    const int rc = sqlite3_table_column_metadata(db, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                                 nullptr, nullptr, nullptr, nullptr, &autoIncrement);
    return rc == SQLITE_OK && autoIncrement != 0;
}

CatalogTable readTable(sqlite3* db, const QString& name)
{
    // hidden = 1 marks a virtual table's hidden column; generated columns (2, 3) are real columns.
    CatalogQuery query(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?1, 'main')"
                           " WHERE hidden <> 1 ORDER BY cid");
    query.bindText(1, name);
    CatalogTable table{name, {}};
    while (query.next()) {
        CatalogColumn column;
        column.name = query.text(0);
        column.notNull = query.integer(2) != 0;
        column.defaultSql = query.isNull(3) ? QString() : query.text(3);
        column.primaryKey = query.integer(4) != 0;
        column.autoIncrement = column.primaryKey && isAutoIncrement(db, name, column.name);
        column.type = columnTypeFromDeclared(query.text(1), column.autoIncrement);
        table.columns << column;
    }
    return table;
}

} // namespace

const CatalogColumn* CatalogTable::column(QStringView name) const
{
    const auto found = std::find_if(columns.cbegin(), columns.cend(), [name](const CatalogColumn& column) {
        return name.compare(column.name, Qt::CaseInsensitive) == 0;
    });
    return found == columns.cend() ? nullptr : &*found;
}

Catalog Catalog::read(sqlite3* db)
{
    Catalog catalog;
    for (const QString& name : tableNames(db))
        catalog.addTable(readTable(db, name));
    return catalog;
}

void Catalog::addTable(CatalogTable table)
{
    const QString key = table.name.toLower();
    m_tables.insert(key, std::move(table));
}

const CatalogTable* Catalog::table(QStringView name) const
{
    const auto found = m_tables.constFind(name.toString().toLower());
    return found == m_tables.cend() ? nullptr : &*found;
}

const CatalogColumn* Catalog::column(QStringView table, QStringView column) const
{
    const CatalogTable* found = this->table(table);
    return found ? found->column(column) : nullptr;
}

QList<const CatalogTable*> Catalog::tables() const
{
    QList<const CatalogTable*> result;
    result.reserve(m_tables.size());
    for (const CatalogTable& table : m_tables)
        result << &table;
    std::sort(result.begin(), result.end(), [](const CatalogTable* a, const CatalogTable* b) {
        return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    return result;
}

} // namespace kv::db
