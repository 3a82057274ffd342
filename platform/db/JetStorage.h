#pragma once
// How a table of Jet kinds is stored in SQLite, for the schema source and for the tables client SQL
// makes (SELECT ... INTO): each kind's constraints beyond its declared type, and the triggers that
// round money and integer values and store true as -1 whoever writes them (Apply, client SQL such
// as "VIPMoney=VIPMoney-0.1", INSERT ... SELECT). Only built-in SQL functions are used, so the files
// stay usable from the sqlite3 command-line tool.
#include "db/JetKind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {

// What a column of the kind declares after its type: the date's type check, the boolean's NOT NULL
// ON CONFLICT REPLACE, text's case-blind collation; empty for the other kinds.
QString kindConstraints(JetKind kind, const QString& quotedColumn);

struct StoredColumn {
    QString name;
    JetKind kind = JetKind::Unknown;
};

// AFTER INSERT and AFTER UPDATE OF triggers named table_round_insert and table_round_update: money to
// four decimals half away from zero, a fraction in an integer column to Jet's half-to-even rounding,
// any true value of a boolean to Jet's -1. Empty for a table with none of these.
QStringList roundingTriggers(const QString& table, const QList<StoredColumn>& columns);

} // namespace kv::db
