/*
 * Builds column and index descriptions by value: each modifier copies the object, changes one
 * field and returns the copy, so calls chain on temporaries. A list of tables is turned into
 * catalog metadata whose nullability and defaults follow the rules the DDL declares. Lookups by
 * table or column name ignore letter case and return pointers into the list they searched.
 */
#include "schema/TableSchema.h"

#include <utility>

namespace kv::schema {

namespace {

Column column(QString name, db::JetKind kind, int width = 0)
{
    // An AutoNumber column is made the key here, so autoNumber() is a key without calling key().
    // Every other kind starts as a plain column with no default, and with width 0 unless one is
    // given.
    return Column{std::move(name), db::ColumnType{kind, width}, {}, kind == db::JetKind::AutoNumber};
}

} // namespace

Column Column::withDefault(QString sql) const
{
    Column copy = *this;
    copy.defaultSql = std::move(sql);
    return copy;
}

Column Column::key() const
{
    Column copy = *this;
    copy.primaryKey = true;
    return copy;
}

bool Column::isNotNull() const
{
    // Worked cases: yesNo("isUp") is NOT NULL, and so is text("L_ID", 50).key(). autoNumber() is a
    // key, yet it is not declared NOT NULL here.
    return type.kind == db::JetKind::YesNo || (primaryKey && type.kind != db::JetKind::AutoNumber);
}

QString Column::declaredDefault() const
{
    // A boolean with no explicit default declares "0", while yesNo("x").withDefault("-1") keeps
    // "-1". Other kinds without a default stay empty, which means no DEFAULT clause.
    if (defaultSql.isEmpty() && type.kind == db::JetKind::YesNo)
        return QStringLiteral("0");
    return defaultSql;
}

Column autoNumber(QString name) { return column(std::move(name), db::JetKind::AutoNumber); }
Column text(QString name, int width) { return column(std::move(name), db::JetKind::Text, width); }
Column memo(QString name) { return column(std::move(name), db::JetKind::Memo); }
Column longInt(QString name) { return column(std::move(name), db::JetKind::Long); }
Column doubleReal(QString name) { return column(std::move(name), db::JetKind::Double); }
Column currency(QString name) { return column(std::move(name), db::JetKind::Currency); }
Column dateTime(QString name) { return column(std::move(name), db::JetKind::DateTime); }
Column yesNo(QString name) { return column(std::move(name), db::JetKind::YesNo); }
Column binary(QString name) { return column(std::move(name), db::JetKind::Binary); }

Index index(QStringList columns) { return Index{std::move(columns), false, {}}; }
Index uniqueIndex(QStringList columns) { return Index{std::move(columns), true, {}}; }
Index caselessIndex(QStringList columns) { return Index{std::move(columns), false, {}, true}; }
Index caselessUniqueIndex(QStringList columns) { return Index{std::move(columns), true, {}, true}; }

Index Index::where(QString sql) const
{
    Index partial = *this;
    partial.condition = std::move(sql);
    return partial;
}

const Column* Table::column(QStringView columnName) const
{
    // A linear scan that returns the first case-insensitive match. The pointer stays valid only
    // while columns is not changed or reallocated.
    for (const Column& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList Table::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const Column& c : columns)
        names << c.name;
    return names;
}

db::CatalogTable Table::catalogTable() const
{
    db::CatalogTable table;
    table.name = name;
    for (const Column& c : columns) {
        db::CatalogColumn meta;
        meta.name = c.name;
        meta.type = c.type;
        meta.notNull = c.isNotNull();
        meta.primaryKey = c.primaryKey;
        // autoIncrement comes from the kind alone, while primaryKey also covers code keys set
        // through key().
        meta.autoIncrement = c.type.kind == db::JetKind::AutoNumber;
        meta.defaultSql = c.declaredDefault();
        table.columns << meta;
    }
    return table;
}

db::Catalog catalogOf(const QList<Table>& tables)
{
    db::Catalog catalog;
    // Tables are added in the order of the list.
    for (const Table& table : tables)
        catalog.addTable(table.catalogTable());
    return catalog;
}

const Table* findTable(const QList<Table>& tables, QStringView name)
{
    for (const Table& table : tables)
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

} // namespace kv::schema
