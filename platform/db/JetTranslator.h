#pragma once
// Turns client SQL in the Jet dialect into SQLite SQL with Jet's results, for one schema.
#include "db/Catalog.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kv::db {

class JetSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A make-table query (SELECT ... INTO): the statements that create the table with its columns'
// Jet kinds and its rounding triggers, and the INSERT ... SELECT that fills it.
struct MakeTable {
    QString table;
    QStringList create;
    QString insert;
};

// A crosstab (TRANSFORM ... PIVOT) whose columns are the values its pivot takes, which only the
// data tells: valuesSql lists each distinct value with its column name, in Jet's order, with the
// statement's own parameters; TranslatedStatement::pivoted writes the statement for them.
struct CrosstabPlan {
    QString valuesSql;
    QString head;       // SELECT and the row headings
    QString cell;       // one pivot column, a NUL where the condition on the pivot goes
    QString pivot;      // the pivot expression
    bool caseless = false;   // the pivot is text that is no column of ours, compared without case here
    QString tail;       // FROM ... ORDER BY
    QList<ColumnType> rowTypes;
    ColumnType cellType;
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

    // A make-table query: sql is its SELECT alone, never run as it stands.
    std::optional<MakeTable> makeTable;
    // A crosstab waiting for its pivot's values: sql is empty until pivoted() writes it.
    std::shared_ptr<const CrosstabPlan> crosstab;

    // The crosstab with one column per value (an invalid QVariant for Null), named as given.
    TranslatedStatement pivoted(const QVariantList& values, const QStringList& names) const;

    // A failure of running sql told in the client's terms: Jet's functions as the client wrote
    // them, never the names they are registered under.
    QString clientMessage(const QString& message) const;
};

// Translates one statement. Throws JetSyntaxError for text it cannot read or a function Jet does
// not have.
TranslatedStatement translateJetStatement(QStringView jetSql, const Catalog& catalog);
QString translateJet(QStringView jetSql, const Catalog& catalog);

} // namespace kv::db
