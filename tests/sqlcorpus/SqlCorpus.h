#pragma once
// Reads the client statement corpus and its fixture, and compares result rows with the rows an
// entry expects.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace kv::test {

// One client statement and, optionally, what running it must give.
struct CorpusEntry {
    QString description;
    QString sql;
    int line = 0;                    // of the statement in the corpus file, for messages
    std::optional<int> changes;      // rows a write changed
    QString after;                   // query run after a write; the rows below describe its result
    QStringList columns;             // the compared result columns; all when empty
    QList<QStringList> rows;         // expected cells
    std::optional<int> rowCount;     // the number of rows when the rows are not listed
    bool ordered = false;

    bool checksRows() const { return !rows.isEmpty() || rowCount.has_value(); }
    bool hasExpectations() const { return checksRows() || changes.has_value(); }
};

// Throws std::runtime_error for a line the format does not know.
QList<CorpusEntry> readCorpus(const QString& path);

// The statements of a fixture file: one a line, "--" comments and blank lines skipped.
QStringList readStatements(const QString& path);

// A value as SQLite gave it (invalid for NULL, qint64, double, QString) against an expected cell:
// NULL, '' for empty text, #date-time# or a number for numbers, the text itself otherwise.
bool cellMatches(const QVariant& actual, const QString& expected);

// A row for messages, cells joined by " | " in the corpus notation.
QString rowText(const QVariantList& row);

// Whether the rows match the expected ones, in order or as a multiset.
bool rowsMatch(const QList<QVariantList>& actual, const QList<QStringList>& expected, bool ordered);

} // namespace kv::test
