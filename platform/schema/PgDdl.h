#pragma once
// PostgreSQL DDL generated from the schema source, for the databases that live on PostgreSQL:
// money numeric(19,4), date-times timestamp, yes/no smallint 0 or 1 (statements compare them with
// 1 and 0), AutoNumber an identity column that also takes explicit values (a repair copies them),
// text varchar(n). Names stay unquoted, so PostgreSQL folds them to lower case and statements may
// write them in any case.
#include "schema/TableSchema.h"

#include <QString>
#include <QStringList>

namespace kv::schema {

QString pgColumnDefinition(const Column& column);

// The tables, then their indexes.
QStringList pgSchemaStatements(const QList<Table>& tables);

} // namespace kv::schema
