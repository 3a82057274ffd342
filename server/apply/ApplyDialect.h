#pragma once
// What the apply rule asks of one database: the table as its catalog describes it, how statements
// name columns, bind values and compare them, the hidden id that names a stored row, how a written
// row is read back as stored, and how one row is undone alone. SQLite's is in
// appserver/ApplyEngine, PostgreSQL's in headoffice/PgApplyEngine.
#include "remote/FieldType.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>

namespace kv::server {

// How a column's stored value compares with the value a client read.
enum class ValueKind {
    Plain,      // equal as stored
    Money,      // may come from arithmetic
    DateTime,   // the clients hold whole seconds
    YesNo,      // a number, every value but 0 meaning yes
    Boolean,    // a boolean type of the database
    Long,       // long text or bytes: never compared where a row is found by all its values
};

// A column of the table an apply writes.
struct ApplyColumn {
    QString name;      // as the catalog spells it
    QString sqlName;   // as statements name it
    ValueKind kind = ValueKind::Plain;
    bool key = false;         // part of the primary key
    bool generated = false;   // an auto-number or identity: generated unless the client gives one
    int width = 0;            // characters a text may have where the database keeps widths; 0: any
};

struct ApplyTable {
    QString name;      // as the catalog spells it
    QString sqlName;   // as statements name it
    QList<ApplyColumn> columns;

    int keyColumnCount() const;
    // Without regard to letter case; -1 when the table has no such column.
    int indexOf(QStringView column) const;
};

// A field of the delta stored in a column of the update table.
struct BoundColumn {
    int field = -1;
    ApplyColumn column;
};

// How the rows of one delta reach their table, worked out once for all its rows.
struct TablePlan {
    QString table;                  // as the catalog spells it
    QString sqlTable;
    QList<BoundColumn> columns;     // one field per column, in the delta's order
    QList<BoundColumn> keys;        // the fields of the table's key; empty when the delta lacks one
    QList<BoundColumn> allValues;   // the fields compared where there is no key
    QList<BoundColumn> owners;      // the fields that say whose row it is (ApplyRules::owners)
    QString storedColumns;          // the columns' SQL names, as a select list
    QString readSql;                // the columns of one stored row by its row id; empty without columns
    QList<int> storedPositions;     // per field of the delta, its entry in columns, or -1
};

// One row as the database holds it after a write, read by the plan's columns.
class StoredRow {
public:
    virtual ~StoredRow() = default;
    // The plan's column-th column as a field of that type carries it.
    virtual QVariant value(int column, remote::FieldType type) const = 0;
};

class ApplyDialect {
public:
    virtual ~ApplyDialect() = default;

    // The table of that name; throws the database's error when there is none.
    virtual ApplyTable describe(const QString& table) = 0;
    // Throws the database's own error, so that callers meet the failures of an apply as they meet
    // every other failure of that database.
    [[noreturn]] virtual void fail(const QString& message) const = 0;

    // The number-th bound value of a statement, counted from 1.
    virtual QString parameter(int number) const = 0;
    // The condition that the column still holds the value bound as parameter (never NULL).
    virtual QString holds(const ApplyColumn& column, const QString& parameter) const = 0;
    // A client's value as the column takes it when bound.
    virtual QVariant bindable(const ApplyColumn& column, const QVariant& value) const = 0;

    // The hidden column that names a stored row, and its value bound as the number-th parameter.
    virtual QString rowId() const = 0;
    virtual QString rowIdParameter(int number) const = 0;
    // What a SELECT of the rows a change is about to write ends with.
    virtual QString lockClause() const = 0;

    // The row ids a SELECT gives, at most the first two.
    virtual QVariantList rowIds(const QString& sql, const QVariantList& values) = 0;
    // Runs a statement that gives one row of the plan's columns; null when it gives none.
    virtual std::unique_ptr<StoredRow> readRow(const QString& sql, const QVariantList& values) = 0;
    virtual void execute(const QString& sql, const QVariantList& values) = 0;
    // Runs the INSERT (rowId null) or UPDATE of one row and gives the row as it is now stored;
    // null when the statement wrote no row.
    virtual std::unique_ptr<StoredRow> writeRow(const TablePlan& plan, const QString& sql, const QVariantList& values,
                                                const QVariant& rowId) = 0;
    // After an insert that gave a generated column its value: later generated values must pass it.
    virtual void generatedValueGiven(const TablePlan& plan, const ApplyColumn& column, const QVariant& value) = 0;

    // One row undone alone when it fails, where the rows that succeed are kept. undoRow also
    // ends a row whose beginRow failed.
    virtual void beginRow() = 0;
    virtual void keepRow() = 0;
    virtual void undoRow() = 0;
};

} // namespace kv::server
