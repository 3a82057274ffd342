#pragma once
// The rows of one statement as libpq gave them, read by field name in any letter case (unquoted
// names come back in lower case) and converted into the program's types: numeric to Money,
// timestamp to a local QDateTime, smallint 0/1 (our yes/no) to bool, NULL apart from empty text.
#include "text/Money.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

struct pg_result;

namespace kv::pg {

class Result {
public:
    Result() = default;
    explicit Result(pg_result* result);   // takes ownership

    // libpq's result, for readers that convert its values in bulk; null for an empty Result.
    pg_result* handle() const { return m_result.get(); }

    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    // Case-insensitive; -1 when there is no such field.
    int columnIndex(QStringView name) const;
    // As columnIndex, but a missing field throws PgError.
    int column(QStringView name) const;
    // Rows an INSERT, UPDATE, DELETE or COPY touched.
    qint64 affectedRows() const;

    bool isNull(int row, int column) const;
    // By the field's type: qint64 (int2, int4, int8), double, Money (numeric), bool, QDateTime
    // (timestamp), QDate, QTime, QByteArray (bytea), QString (every other type); an invalid
    // QVariant for NULL.
    QVariant value(int row, int column) const;
    QString text(int row, int column) const;   // the value as PostgreSQL wrote it; empty for NULL

    bool isNull(int row, QStringView name) const { return isNull(row, column(name)); }
    QVariant value(int row, QStringView name) const { return value(row, column(name)); }
    // Getters into our types; NULL gives the empty value (empty text, 0, false, invalid date).
    // A value that is not of the type asked for throws PgError.
    QString text(int row, QStringView name) const { return text(row, column(name)); }
    qint64 integer(int row, QStringView name) const;
    double number(int row, QStringView name) const;
    Money money(int row, QStringView name) const;
    QDateTime dateTime(int row, QStringView name) const;
    // A yes/no: smallint non-zero or boolean true.
    bool boolean(int row, QStringView name) const;

private:
    const char* raw(int row, int column) const;
    void indexColumns() const;

    std::shared_ptr<pg_result> m_result;
    mutable QHash<QString, int> m_columns;   // lower-case name -> first column of that name
};

} // namespace kv::pg
