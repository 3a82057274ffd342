#pragma once
// Turns client SQL in the Jet dialect into SQLite SQL with Jet's results, for one schema.
#include "db/Catalog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <stdexcept>

namespace kv::db {

class JetSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A translated statement and the types Jet gives its result columns, which SQLite cannot tell
// for expressions.
struct TranslatedStatement {
    QString sql;
    // One per result column of a SELECT, empty for other statements. A column of a table takes
    // that column's type; Sum, Min, Max, First and Last of a column take the column's type (a sum
    // of yes/no values is a Long), also inside Nz, Abs or Round; Count is a Long and Avg a Double.
    // Any other expression that Jet types as money or as a date-time is reported so; the rest
    // are Unknown: their values decide. When a * stands for a table the catalog does not hold,
    // the list does not match the result's columns and tells nothing.
    QList<ColumnType> resultTypes;
    // The client's own text, and its Jet functions by Jet's spelling (lower case) as the client
    // wrote them, so that errors name them the client's way.
    QString jetSql;
    QHash<QString, QString> functionSpellings;

    // A failure of running sql told in the client's terms: Jet's functions as the client wrote
    // them, never the names they are registered under.
    QString clientMessage(const QString& message) const;
};

// Translates one statement. Throws JetSyntaxError for text it cannot read or a function Jet does
// not have.
TranslatedStatement translateJetStatement(QStringView jetSql, const Catalog& catalog);
QString translateJet(QStringView jetSql, const Catalog& catalog);

} // namespace kv::db
