#pragma once
// The rows of one dataset level and their change log, apart from any cursor or view: a top-level
// dataset owns one, and every row of a master owns one per nested dataset field, which the
// master's detail dataset shows while that row is current. Internal to the dataset layer.
#include "remote/Protocol.h"

#include <memory>
#include <vector>

namespace kv {

class RowStore;

struct DatasetRow {
    enum class Status { Unchanged, Inserted, Modified, Deleted };

    QVariantList values;     // current values; NULL for Dataset fields (their rows are in nested)
    QVariantList original;   // as of the last load or merge; empty for an inserted row
    QList<bool> assigned;    // inserted rows: the fields given a value (unset ones take defaults)
    Status status = Status::Unchanged;
    bool pending = false;    // appended or inserted and not yet posted: not a change yet
    quint64 changeOrder = 0; // when the row first changed since the last merge (0: unchanged)
    QList<std::shared_ptr<RowStore>> nested;   // per field; set for Dataset fields only
};
using RowPtr = std::shared_ptr<DatasetRow>;

// A delta as it was sent, kept so that the server's outcomes can be merged into the very rows
// that were sent, also when the merge waits for a transaction to commit.
struct SentDelta;
struct SentRow {
    RowPtr row;
    std::vector<SentDelta> details;
};
struct SentDelta {
    std::shared_ptr<RowStore> store;
    std::vector<SentRow> rows;
};

class RowStore : public std::enable_shared_from_this<RowStore> {
public:
    explicit RowStore(QList<remote::FieldDef> fields);

    // Rows in canonical value types; a Dataset field's packet (or NULL) becomes a nested store.
    // Throws FieldConversionError for a value of the wrong kind and std::invalid_argument for a
    // row whose length does not match the fields.
    static std::shared_ptr<RowStore> fromPacket(const remote::DataPacket& packet);

    const QList<remote::FieldDef>& fields() const { return m_fields; }
    // Every row in load and append order, deleted rows included (they wait to be sent).
    const QList<RowPtr>& rows() const { return m_rows; }

    // A row of NULLs with empty nested stores, inserted at position (or appended); pending.
    RowPtr addPendingRow(qsizetype position);
    void removeRow(const RowPtr& row);

    // Stores an edit: values become the row's, touched fields count as assigned for an insert.
    void post(const RowPtr& row, const QVariantList& values, const QList<bool>& touched);
    // An inserted row disappears; any other is kept as a deletion with its original values, and
    // so are the rows of its nested stores (the server deletes those first).
    void deleteRow(const RowPtr& row);
    void deleteAll();
    // Everything back to the last merge, nested stores included.
    void cancelUpdates();

    // Rows to send (own changes and rows of nested stores); pending rows do not count.
    int changeCount() const;
    bool hasChanges() const { return changeCount() > 0; }

    // The delta of every changed row in the order the rows first changed; false when there is
    // nothing to send. A row whose only changes are in its nested stores goes as a Modify with
    // nothing assigned, carrying the nested deltas.
    bool buildDelta(int parentField, remote::Delta& delta, SentDelta& sent);

    // Takes the outcome of an apply into the sent rows: deletions go, inserted and modified rows
    // take the values the server stored and become unchanged. With onlySucceeded, rows whose
    // outcome has an error keep their changes. outcomes[i].row indexes the sent rows; nested
    // outcomes index the concatenated rows of the nested deltas of their master row.
    static void merge(const SentDelta& sent, const QList<remote::RowOutcome>& outcomes, bool onlySucceeded,
                      qsizetype outcomeOffset = 0);

private:
    quint64 firstChangeOrder(const DatasetRow& row) const;
    bool rowHasChanges(const DatasetRow& row) const;
    void mergeRow(const SentRow& sentRow, const remote::RowOutcome* outcome, bool onlySucceeded);
    std::shared_ptr<RowStore> emptyNestedStore(int field) const;

    QList<remote::FieldDef> m_fields;
    QList<RowPtr> m_rows;
};

// A process-wide sequence, so that changes of a master and of its nested stores keep one order.
quint64 nextChangeOrder();

} // namespace kv
