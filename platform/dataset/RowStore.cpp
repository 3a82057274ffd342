/*
 * Keeps the rows of one dataset level: a loaded row is read straight from the packet's columns
 * until a RowState is created for it, which then holds its own values, its originals, its status
 * and its nested stores. Edits go through post and deleteRow, which set a status and take a change
 * order from the process-wide sequence. buildDelta walks m_order, sorts the changed rows by the
 * earliest change in each row or its nested stores, and records a SentDelta pointing back at the
 * same stores. merge later takes the server's outcomes into exactly those rows and clears their
 * change state. m_order and m_states are indexed by RowId, and a removed row leaves a null slot,
 * so an id is never reused.
 */
#include "dataset/RowStore.h"

#include "dataset/FieldValue.h"

#include <atomic>
#include <functional>

namespace kv {

using remote::ChangeKind;
using remote::DataPacket;
using remote::Delta;
using remote::FieldDef;
using remote::FieldType;
using remote::RowChange;
using remote::RowOutcome;
using Status = RowStore::Status;

quint64 nextChangeOrder()
{
    // The first number handed out is 1, leaving 0 free to mean "unchanged" in changeOrder; the
    // counter is atomic, so calls from several threads still get distinct numbers.
    static std::atomic<quint64> sequence{0};
    return ++sequence;
}

RowStore::RowStore(QList<FieldDef> fields) : m_fields(std::move(fields))
{
    // An empty store still carries its field definitions in its packet, so m_loaded.fields always
    // matches m_fields.
    m_loaded.fields = m_fields;
}

std::shared_ptr<RowStore> RowStore::fromPacket(DataPacket packet)
{
    auto store = std::make_shared<RowStore>(packet.fields);
    // The limit leaves the upper half of the RowId range free for added rows, whose ids count on
    // from m_loadedRows.
    if (packet.rowCount() > std::numeric_limits<RowId>::max() / 2)
        throw std::invalid_argument("a data packet with more rows than a dataset can hold");
    // The row count is read before the packet is moved away.
    store->m_loadedRows = RowId(packet.rowCount());
    store->m_loaded = std::move(packet);
    // m_order starts as 0..n-1 in packet order, and every loaded row gets a null state slot, which
    // means "as loaded".
    store->m_order.resize(size_t(store->m_loadedRows));
    for (RowId row = 0; row < store->m_loadedRows; ++row)
        store->m_order[size_t(row)] = row;
    store->m_states.resize(size_t(store->m_loadedRows));
    return store;
}

const RowStore::RowState* RowStore::stateOf(RowId row) const
{
    // An id past the slots reads as having no state, so status() gives Unchanged for it.
    return size_t(row) < m_states.size() ? m_states[size_t(row)].get() : nullptr;
}

RowStore::RowState& RowStore::stateFor(RowId row)
{
    // at() throws std::out_of_range for an id that was never handed out; the state itself is
    // created lazily on first need.
    auto& state = m_states.at(size_t(row));
    if (!state)
        state = std::make_unique<RowState>();
    return *state;
}

Status RowStore::status(RowId row) const
{
    const RowState* state = stateOf(row);
    return state ? state->status : Status::Unchanged;
}

bool RowStore::isPending(RowId row) const
{
    const RowState* state = stateOf(row);
    return state && state->pending;
}

const remote::Column* RowStore::loadedColumn(RowId row, int field) const
{
    const RowState* state = stateOf(row);
    // Null for a row with its own values, for an added row and for a Dataset field; callers then
    // read value() instead.
    if ((state && state->values) || !isLoaded(row) || m_fields[field].type == FieldType::Dataset)
        return nullptr;
    return &m_loaded.column(field);
}

QVariant RowStore::value(RowId row, int field) const
{
    const RowState* state = stateOf(row);
    // Once a row has values of its own, they win over the packet, even for a loaded row.
    if (state && state->values)
        return state->values->value(field);
    if (!isLoaded(row) || m_fields[field].type == FieldType::Dataset)
        return {};
    return m_loaded.column(field).valueAt(row);
}

QVariantList RowStore::values(RowId row) const
{
    const RowState* state = stateOf(row);
    if (state && state->values)
        return *state->values;
    QVariantList values;
    values.reserve(m_fields.size());
    for (int field = 0; field < m_fields.size(); ++field)
        values.append(value(row, field));
    return values;
}

QVariantList RowStore::originalValues(RowId row) const
{
    const RowState* state = stateOf(row);
    // A row that has been merged keeps its saved originals; otherwise the packet's values are
    // used, and an added row with no originals gives an empty list.
    if (state && state->original)
        return *state->original;
    if (!isLoaded(row))
        return {};
    QVariantList values;
    values.reserve(m_fields.size());
    for (int field = 0; field < m_fields.size(); ++field)
        values.append(m_fields[field].type == FieldType::Dataset ? QVariant() : m_loaded.column(field).valueAt(row));
    return values;
}

std::shared_ptr<RowStore> RowStore::nested(RowId row, int field)
{
    // Only Dataset fields have nested stores; any other field returns null.
    if (m_fields.value(field).type != FieldType::Dataset)
        return nullptr;
    RowState& state = stateFor(row);
    // The list is sized to the field count so that it can be indexed by field number.
    if (state.nested.size() != m_fields.size())
        state.nested.resize(m_fields.size());
    auto& store = state.nested[field];
    if (store)
        return store;
    const remote::Column* column = isLoaded(row) ? &m_loaded.column(field) : nullptr;
    if (column && !column->isNull(row)) {
        DataPacket packet = column->packetAt(row);
        // A nested packet may arrive without field definitions; the master's detailFields give it
        // the right columns.
        if (packet.fields.isEmpty())
            packet.fields = m_fields[field].detailFields;
        store = fromPacket(std::move(packet));
    } else {
        // A NULL cell or an added row gets an empty store with the detail fields.
        store = std::make_shared<RowStore>(m_fields[field].detailFields);
    }
    return store;
}

void RowStore::forEachNested(RowId row, const std::function<void(RowStore&)>& call) const
{
    const RowState* state = stateOf(row);
    if (!state)
        return;
    for (const auto& nested : state->nested) {
        if (nested)
            call(*nested);
    }
}

RowId RowStore::addPendingRow(qsizetype position)
{
    // The new id is one past every slot ever made; for example, with 5 loaded rows the first added
    // row is 5, and it stays 5 even after other rows are removed.
    const RowId row = RowId(m_states.size());
    auto state = std::make_unique<RowState>();
    state->values = QVariantList(m_fields.size());
    state->assigned.fill(false, m_fields.size());
    state->status = Status::Inserted;
    state->pending = true;
    m_states.push_back(std::move(state));
    // Every nested store is created up front, so the detail dataset of a new row is empty rather
    // than missing.
    for (int field = 0; field < m_fields.size(); ++field)
        nested(row, field);
    // A negative or too-large position appends the row.
    if (position < 0 || position > qsizetype(m_order.size()))
        position = qsizetype(m_order.size());
    m_order.insert(m_order.begin() + position, row);
    return row;
}

void RowStore::removeRow(RowId row)
{
    const auto found = std::find(m_order.begin(), m_order.end(), row);
    if (found != m_order.end())
        m_order.erase(found);
    if (size_t(row) < m_states.size())
        m_states[size_t(row)].reset();
}

void RowStore::post(RowId row, const QVariantList& values, const QList<bool>& touched)
{
    RowState& state = stateFor(row);
    if (state.status == Status::Deleted)
        return;   // a deletion is final until the changes are cancelled
    // An inserted row takes the values whole, and assigned is ORed across posts, so a field
    // touched in an earlier post stays assigned. Only the first post ends pending and takes a
    // change order.
    if (state.status == Status::Inserted) {
        state.values = values;
        for (int i = 0; i < touched.size(); ++i)
            state.assigned[i] = state.assigned[i] || touched[i];
        if (state.pending) {
            state.pending = false;
            state.changeOrder = nextChangeOrder();
        }
        return;
    }
    // A loaded or merged row is compared with its originals, stopping at the first field that
    // differs.
    const QVariantList original = originalValues(row);
    bool differs = false;
    for (int i = 0; i < m_fields.size() && !differs; ++i)
        differs = !sameValue(values[i], original[i], m_fields[i].type);
    if (!differs) {
        // Back to the values it had, wherever they are kept.
        state.values = state.original;
        state.status = Status::Unchanged;
        state.changeOrder = 0;
        return;
    }
    state.values = values;
    state.status = Status::Modified;
    // A row edited again keeps its first change order, and so keeps its place in the delta.
    if (state.changeOrder == 0)
        state.changeOrder = nextChangeOrder();
}

void RowStore::deleteRow(RowId row)
{
    // An inserted row was never sent, so it simply vanishes, whether pending or posted.
    if (status(row) == Status::Inserted) {
        removeRow(row);
        return;
    }
    RowState& state = stateFor(row);
    state.values = state.original;
    state.status = Status::Deleted;
    if (state.changeOrder == 0)
        state.changeOrder = nextChangeOrder();
    // The rows of the nested stores become deletions too; nested() creates those stores from the
    // packet if they were not used yet.
    for (int field = 0; field < m_fields.size(); ++field) {
        if (const auto store = nested(row, field))
            store->deleteAll();
    }
}

void RowStore::deleteAll()
{
    // The list is copied because deleting an inserted row erases it from m_order during the loop.
    const std::vector<RowId> rows = m_order;
    for (const RowId row : rows) {
        // Rows that are already deleted are skipped, so they keep their change order.
        if (status(row) != Status::Deleted)
            deleteRow(row);
    }
}

void RowStore::cancelUpdates()
{
    std::vector<RowId> kept;
    kept.reserve(m_order.size());
    for (const RowId row : m_order) {
        // Inserted rows leave the order and their slots are cleared; their ids are never used
        // again.
        if (status(row) == Status::Inserted) {
            m_states[size_t(row)].reset();
            continue;
        }
        if (auto& state = m_states[size_t(row)]) {
            state->values = state->original;
            state->status = Status::Unchanged;
            state->changeOrder = 0;
            // Nested stores are cancelled recursively, but the store objects are kept.
            forEachNested(row, [](RowStore& nested) { nested.cancelUpdates(); });
        }
        kept.push_back(row);
    }
    m_order = std::move(kept);
}

bool RowStore::rowHasChanges(RowId row) const
{
    const RowState* state = stateOf(row);
    // A pending row is not a change yet. An Unchanged row still counts when any of its nested
    // stores has changes.
    if (!state || state->pending)
        return false;
    if (state->status != Status::Unchanged)
        return true;
    bool nestedChanges = false;
    forEachNested(row, [&](RowStore& nested) { nestedChanges = nestedChanges || nested.hasChanges(); });
    return nestedChanges;
}

int RowStore::changeCount() const
{
    int count = 0;
    for (const auto& state : m_states) {
        // Removed rows have null slots and are skipped. Nested rows are counted recursively, so a
        // modified master with two inserted detail rows counts 3.
        if (!state || state->pending)
            continue;
        if (state->status != Status::Unchanged)
            ++count;
        for (const auto& nested : state->nested) {
            if (nested)
                count += nested->changeCount();
        }
    }
    return count;
}

quint64 RowStore::firstChangeOrder(RowId row) const
{
    const RowState* state = stateOf(row);
    // The maximum stands for "no own change", so a row changed only through its nested stores
    // sorts by the earliest nested change.
    quint64 first = state && state->changeOrder != 0 ? state->changeOrder : std::numeric_limits<quint64>::max();
    forEachNested(row, [&](RowStore& nested) {
        for (const RowId nestedRow : nested.m_order) {
            if (nested.rowHasChanges(nestedRow))
                first = std::min(first, nested.firstChangeOrder(nestedRow));
        }
    });
    return first;
}

bool RowStore::buildDelta(int parentField, Delta& delta, SentDelta& sent)
{
    std::vector<RowId> changed;
    for (const RowId row : m_order) {
        if (rowHasChanges(row))
            changed.push_back(row);
    }
    if (changed.empty())
        return false;
    // The sort is stable, so rows whose first change has the same order keep their order from
    // m_order.
    std::stable_sort(changed.begin(), changed.end(),
                     [this](RowId a, RowId b) { return firstChangeOrder(a) < firstChangeOrder(b); });

    delta.parentField = parentField;
    delta.fields = m_fields;
    // shared_from_this needs this store to be owned by a shared_ptr, which is how fromPacket and
    // nested() create stores.
    sent.store = shared_from_this();
    for (const RowId row : changed) {
        const RowState& state = *stateOf(row);
        RowChange change;
        switch (state.status) {
        case Status::Inserted:
            change.kind = ChangeKind::Insert;
            change.current = values(row);
            change.assigned = state.assigned;
            break;
        case Status::Deleted:
            change.kind = ChangeKind::Delete;
            change.original = originalValues(row);
            break;
        case Status::Modified:
        case Status::Unchanged:   // only its nested rows changed
            change.kind = ChangeKind::Modify;
            change.original = originalValues(row);
            change.current = values(row);
            for (int i = 0; i < m_fields.size(); ++i)
                change.assigned.append(!sameValue(change.current[i], change.original[i], m_fields[i].type));
            break;
        }
        SentRow sentRow{row, {}};
        // Only nested stores that produced a delta are added, in field order, so change.details
        // and sentRow.details line up one to one.
        for (int field = 0; field < state.nested.size(); ++field) {
            if (!state.nested[field])
                continue;
            Delta nestedDelta;
            SentDelta nestedSent;
            if (state.nested[field]->buildDelta(field, nestedDelta, nestedSent)) {
                change.details.push_back(std::move(nestedDelta));
                sentRow.details.push_back(std::move(nestedSent));
            }
        }
        delta.rows.append(std::move(change));
        sent.rows.push_back(std::move(sentRow));
    }
    return true;
}

void RowStore::merge(const SentDelta& sent, const QList<RowOutcome>& outcomes, bool onlySucceeded,
                     qsizetype outcomeOffset)
{
    QHash<qsizetype, const RowOutcome*> outcomeOf;
    // Subtracting the offset turns an outcome's row into an index among this delta's sent rows; a
    // sent row with no outcome is passed null and is merged anyway.
    for (const RowOutcome& outcome : outcomes)
        outcomeOf.insert(outcome.row - outcomeOffset, &outcome);
    for (qsizetype i = 0; i < qsizetype(sent.rows.size()); ++i)
        sent.store->mergeRow(sent.rows[i], outcomeOf.value(i, nullptr), onlySucceeded);
}

void RowStore::mergeRow(const SentRow& sentRow, const RowOutcome* outcome, bool onlySucceeded)
{
    // Returning here also leaves the row's nested changes unmerged, so they too are kept for the
    // next apply.
    if (onlySucceeded && outcome && !outcome->error.isEmpty())
        return;
    const RowId row = sentRow.row;
    if (status(row) == Status::Deleted) {
        removeRow(row);
        return;
    }
    RowState& state = stateFor(row);
    QVariantList merged = values(row);
    // The server's stored values are used only when a full row comes back. convertValue puts them
    // in canonical form, and Dataset fields are left as they are.
    if (outcome && outcome->stored.size() == m_fields.size()) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].type != FieldType::Dataset)
                merged[i] = convertValue(outcome->stored[i], m_fields[i]);
        }
    }
    // values and original become the same list, so later edits are compared against what the
    // server stored, not against the packet.
    state.values = merged;
    state.original = std::move(merged);
    state.assigned.clear();
    state.status = Status::Unchanged;
    state.changeOrder = 0;

    const QList<RowOutcome> noOutcomes;
    const QList<RowOutcome>& nestedOutcomes = outcome ? outcome->details : noOutcomes;
    // Nested outcomes index the concatenated rows of the nested deltas. For example, with nested
    // deltas of 3 and 2 rows, outcomes 3 and 4 belong to the second delta and map to its rows 0
    // and 1 through an offset of 3.
    qsizetype offset = 0;
    for (const SentDelta& nested : sentRow.details) {
        merge(nested, nestedOutcomes, onlySucceeded, offset);
        offset += qsizetype(nested.rows.size());
    }
}

} // namespace kv
