#pragma once
// Names in SQLite statements. Values always go in as bound parameters; only names, which cannot
// be bound, pass through here (PostgreSQL's names: pg/Identifiers.h).
#include <QString>
#include <QStringView>

namespace kv::db {

// Any name as an SQL identifier, in double quotes, so that no character of it can end the quotes.
QString quoteIdentifier(QStringView name);

// Letters, digits and underscores only: a name that means the same quoted or not, on SQLite and
// on PostgreSQL alike (which folds it to lower case).
bool isPlainIdentifier(QStringView name);

} // namespace kv::db
