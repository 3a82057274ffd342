#pragma once
// The one writer of CREATE TABLE and CREATE INDEX for every database the schema source makes; a
// DdlDialect says how names, columns and an index's keys are written on its database (SQLite's in
// Ddl.cpp, PostgreSQL's in PgDdl.cpp).
#include "schema/TableSchema.h"

#include <QString>
#include <QStringList>

namespace kv::schema {

class DdlDialect {
public:
    virtual ~DdlDialect() = default;
    // A table name of the schema as statements write it.
    virtual QString tableName(const Table& table) const = 0;
    // The column's definition inside CREATE TABLE: name, type, constraints, default.
    virtual QString columnDefinition(const Column& column) const = 0;
    virtual QString indexName(const Table& table, const Index& index) const = 0;
    // What the index orders by, inside its parentheses.
    virtual QString indexKeys(const Table& table, const Index& index) const = 0;
};

QString createTableSql(const Table& table, const DdlDialect& dialect);
QStringList createIndexSql(const Table& table, const DdlDialect& dialect);

// The tables, then their indexes.
QStringList tableStatements(const QList<Table>& tables, const DdlDialect& dialect);

} // namespace kv::schema
