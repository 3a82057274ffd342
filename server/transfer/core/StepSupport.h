#pragma once
// What the transfer's steps share: results of either side read whole with their values looked up
// by name, rows of the branch written with every value bound, the last-run times of sysinf,
// LocalRowExists, the changes a step sends to the head office, and the report's gauge.
#include "transfer/core/TransferSteps.h"

#include "db/Database.h"
#include "remote/Protocol.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>

#include <map>
#include <memory>
#include <stdexcept>

namespace kv::server::transfer {

// A step that cannot go on: the message says why (the console's error log takes it).
class StepError : public std::runtime_error {
public:
    explicit StepError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Column and value, in the order they are written.
using FieldValues = QList<std::pair<QString, QVariant>>;

// A result read whole. Values are looked up by field name in any letter case; a name the result
// lacks is a StepError, as a column missing on one side of the transfer is.
class Rows {
public:
    Rows() = default;
    explicit Rows(remote::DataPacket packet) : m_packet(std::move(packet)) {}

    int count() const { return int(m_packet.rowCount()); }
    bool isEmpty() const { return m_packet.isEmpty(); }
    bool has(const QString& name) const { return m_packet.fieldIndex(name) >= 0; }
    int field(const QString& name) const;
    QVariant value(int row, const QString& name) const { return m_packet.value(row, field(name)); }
    QString text(int row, const QString& name) const;
    const remote::DataPacket& packet() const { return m_packet; }
    // The named fields of a row, each under its own name, or "to=from" for a field written under
    // another name.
    FieldValues copy(int row, const QStringList& names) const;

private:
    remote::DataPacket m_packet;
};

// prefix1 ... prefix<count> (S1-S15, UserMem1-UserMem5, cal1sum-cal5sum).
QStringList numberedNames(const QString& prefix, int count, const QString& suffix = {});
// The goods as a bill line carries them.
const QStringList& goodsSnapshotNames();

// Our own SQL on the branch's connection, its columns typed by their kinds.
Rows readBranch(db::Database& branch, const QString& sql, const QVariantList& params = {});
// The first column of each row, as text: the keys of the rows a step sends.
QStringList branchKeys(db::Database& branch, const QString& sql, const QVariantList& params = {});
// A read through one of the head office's providers (PostgreSQL's SQL, $1, $2, ... bound).
Rows readHeadOffice(remote::Connection& headOffice, const QString& provider, const QString& sql,
                    const QVariantList& params = {});

// INSERT and UPDATE of named columns (constants of ours, or names checked as plain identifiers),
// every value bound. updateRows answers the rows changed.
void insertBranchRow(db::Database& branch, const QString& table, const FieldValues& values);
int updateBranchRows(db::Database& branch, const QString& table, const FieldValues& values, const QString& where,
                     const QVariantList& whereParams);

// insertBranchRow for many rows: each distinct INSERT is prepared once. Compiling one is dear
// (the table's storage triggers are compiled with it), far dearer than running it.
class BranchRowInserter {
public:
    explicit BranchRowInserter(db::Database& branch) : m_branch(branch) {}
    void insert(const QString& table, const FieldValues& values);

private:
    db::Database& m_branch;
    std::map<QString, db::Statement> m_statements;   // by table and column names
};

// LocalRowExists: a row of the branch's table whose key column holds value (letter case aside),
// with L_ID = branch when a branch is given.
bool localRowExists(db::Database& branch, const QString& keyColumn, const QString& table, const QString& branchName,
                    const QVariant& value);

// The last-run times of sysinf (the window start of a step; 2000-01-01 00:00:00 when empty),
// and its other values (VIP, MVIP), read and written on the branch's connection, inside the
// step's transaction when it has one.
inline const QDateTime NoLastRun = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
QDateTime lastRunTime(db::Database& branch, const QString& column);
QVariant transferSetting(db::Database& branch, const QString& column);
void writeTransferSetting(db::Database& branch, const QString& column, const QVariant& value);

// A value in the form a field of the given type carries on the wire (a day number as a date-time,
// a number as text for a text field); NULL stays NULL.
QVariant fieldValue(const QVariant& value, remote::FieldType type);
// Head-office values as text, the way the log and text columns show them.
QString valueText(const QVariant& value);

// Values by the index of their field.
using IndexedValues = QList<std::pair<int, QVariant>>;

// The changes a step sends to the head office, built on the fields of a result read from it.
class DeltaBuilder {
public:
    explicit DeltaBuilder(QList<remote::FieldDef> fields);

    // The field's index; a name the fields lack is a StepError.
    int fieldIndex(const QString& name) const;
    // A new row with the given fields (the others take the table's defaults); its index.
    int insert(const FieldValues& values);
    int insert(const IndexedValues& values);
    // The row as read (one value per field) changed in the given fields; its index.
    int modify(const QVariantList& original, const FieldValues& changes);
    int modify(const QVariantList& original, const IndexedValues& changes);
    // Changes of a row's nested dataset field (the lines under a bill head), built on that
    // field's fields.
    DeltaBuilder& nested(int row, const QString& datasetField);
    // Values already given to a new row, changed.
    void change(int row, const FieldValues& values);
    void change(int row, const IndexedValues& values);

    int rowCount() const { return int(m_delta.rows.size()); }
    remote::Delta delta() const;

private:
    void assign(remote::RowChange& row, const FieldValues& values);
    void assign(remote::RowChange& row, const IndexedValues& values);
    remote::RowChange newRow() const;
    remote::RowChange changedRow(const QVariantList& original) const;

    remote::Delta m_delta;
    QHash<QString, int> m_fieldIndex;   // by case-folded name
    std::map<std::pair<int, int>, std::unique_ptr<DeltaBuilder>> m_nested;   // (row, dataset field)
};

// Named fields of a result copied into the fields of a delta, each "name" or "to=from", resolved
// once for every row.
class FieldMapping {
public:
    FieldMapping(const Rows& source, const DeltaBuilder& target, const QStringList& names);
    void append(IndexedValues& values, const Rows& source, int row) const;

private:
    QList<std::pair<int, int>> m_fields;   // (target, source)
};

// An apply's first row error, for the log.
QString firstError(const remote::ApplyResult& result);

// The condition that column names none of this branch's names, now or before a renaming at the
// head office, so that nothing this branch sent comes back to it as another branch's: its
// parameters are numbered from firstParameter and bound to values.
struct OtherBranches {
    QString condition;
    QVariantList values;
};
OtherBranches otherBranches(StepContext& context, const QString& column, int firstParameter);

// The page's gauge: a maximum, a position moved one by one, back to 0 at the end.
class Gauge {
public:
    explicit Gauge(TransferReport& report) : m_report(report) {}
    void start(int maximum);
    void step();
    void reset();

private:
    TransferReport& m_report;
    int m_position = 0;
    int m_maximum = 100;
};

} // namespace kv::server::transfer
