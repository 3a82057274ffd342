#pragma once
// The rows of one dataset level and their change log, apart from any cursor or view: a top-level
// dataset owns one, and every row of a master owns one per nested dataset field, which the
// master's detail dataset shows while that row is current. Internal to the dataset layer.
//
// The rows as loaded stay in the packet's typed columns; a row gets values of its own only once
// it is changed, added or merged after an apply, so a large result costs no value object per
// cell. Rows are named by ids that never change: the loaded rows are 0 to n-1 (their row in the
// packet), added rows count on from there.
#include "remote/Protocol.h"

#include <memory>
#include <optional>
#include <vector>

namespace kv {

class RowStore;
using RowId = int;

struct SentDelta;
struct SentRow {
    RowId row = -1;
    std::vector<SentDelta> details;
};
// A delta as it was sent, kept so that the server's outcomes can be merged into the very rows
// that were sent, also when the merge waits for a transaction to commit.
struct SentDelta {
    std::shared_ptr<RowStore> store;
    std::vector<SentRow> rows;
};

class RowStore : public std::enable_shared_from_this<RowStore> {
public:
    enum class Status { Unchanged, Inserted, Modified, Deleted };

    explicit RowStore(QList<remote::FieldDef> fields);

    // The packet's rows as they are; a Dataset field's packets become nested stores when first
    // used. Throws std::invalid_argument for a packet whose columns do not fit its fields.
    static std::shared_ptr<RowStore> fromPacket(remote::DataPacket packet);

    const QList<remote::FieldDef>& fields() const { return m_fields; }
    // Every row in load and insert order, deleted rows included (they wait to be sent).
    const std::vector<RowId>& rows() const { return m_order; }

    Status status(RowId row) const;
    bool isPending(RowId row) const;   // appended or inserted and not yet posted: not a change yet
    // The current value, in the canonical type of FieldValue.h; NULL for Dataset fields.
    QVariant value(RowId row, int field) const;
    QVariantList values(RowId row) const;
    // The column holding the row's current value of the field as loaded, or null when the row
    // holds values of its own; the value is then column->...At(row).
    const remote::Column* loadedColumn(RowId row, int field) const;
    // The rows of a Dataset field under the row.
    std::shared_ptr<RowStore> nested(RowId row, int field);

    // A row of NULLs with empty nested stores, inserted at position of rows() (or appended);
    // pending.
    RowId addPendingRow(qsizetype position);
    void removeRow(RowId row);

    // Stores an edit: values become the row's, touched fields count as assigned for an insert.
    void post(RowId row, const QVariantList& values, const QList<bool>& touched);
    // An inserted row disappears; any other is kept as a deletion with its original values, and
    // so are the rows of its nested stores (the server deletes those first).
    void deleteRow(RowId row);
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
    // What a row holds beyond the loaded columns; only rows that have one take memory.
    struct RowState {
        Status status = Status::Unchanged;
        bool pending = false;
        quint64 changeOrder = 0;   // when the row first changed since the last merge (0: unchanged)
        std::optional<QVariantList> values;     // else the loaded values
        std::optional<QVariantList> original;   // else the loaded values; none for added rows
        QList<bool> assigned;      // added rows: the fields given a value
        QList<std::shared_ptr<RowStore>> nested;   // per field, once used
    };

    const RowState* stateOf(RowId row) const;
    RowState& stateFor(RowId row);
    bool isLoaded(RowId row) const { return row < m_loadedRows; }
    QVariantList originalValues(RowId row) const;
    quint64 firstChangeOrder(RowId row) const;
    bool rowHasChanges(RowId row) const;
    void mergeRow(const SentRow& sentRow, const remote::RowOutcome* outcome, bool onlySucceeded);
    void forEachNested(RowId row, const std::function<void(RowStore&)>& call) const;

    QList<remote::FieldDef> m_fields;
    remote::DataPacket m_loaded;
    RowId m_loadedRows = 0;
    std::vector<RowId> m_order;
    std::vector<std::unique_ptr<RowState>> m_states;   // by id; null: a loaded row as loaded
};

// A process-wide sequence, so that changes of a master and of its nested stores keep one order.
quint64 nextChangeOrder();

} // namespace kv
