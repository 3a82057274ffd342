#include "dataset/RowStore.h"

#include "dataset/FieldValue.h"

#include <atomic>

namespace kv {

using remote::ChangeKind;
using remote::DataPacket;
using remote::Delta;
using remote::FieldDef;
using remote::FieldType;
using remote::RowChange;
using remote::RowOutcome;
using Status = DatasetRow::Status;

quint64 nextChangeOrder()
{
    static std::atomic<quint64> sequence{0};
    return ++sequence;
}

RowStore::RowStore(QList<FieldDef> fields) : m_fields(std::move(fields)) {}

std::shared_ptr<RowStore> RowStore::fromPacket(const DataPacket& packet)
{
    auto store = std::make_shared<RowStore>(packet.fields);
    const qsizetype fieldCount = packet.fields.size();
    store->m_rows.reserve(packet.rows.size());
    for (const QVariantList& values : packet.rows) {
        if (values.size() != fieldCount)
            throw std::invalid_argument(QStringLiteral("a data packet row holds %1 values for %2 fields")
                                            .arg(values.size())
                                            .arg(fieldCount)
                                            .toStdString());
        auto row = std::make_shared<DatasetRow>();
        row->values.resize(fieldCount);
        for (int i = 0; i < fieldCount; ++i) {
            const FieldDef& def = packet.fields[i];
            if (def.type != FieldType::Dataset) {
                row->values[i] = convertValue(values[i], def);
                continue;
            }
            row->nested.resize(fieldCount);
            if (values[i].metaType() == QMetaType::fromType<DataPacket>()) {
                DataPacket nestedPacket = values[i].value<DataPacket>();
                if (nestedPacket.fields.isEmpty())
                    nestedPacket.fields = def.detailFields;
                row->nested[i] = fromPacket(nestedPacket);
            } else {
                row->nested[i] = store->emptyNestedStore(i);
            }
        }
        row->original = row->values;
        store->m_rows.append(std::move(row));
    }
    return store;
}

std::shared_ptr<RowStore> RowStore::emptyNestedStore(int field) const
{
    return std::make_shared<RowStore>(m_fields[field].detailFields);
}

RowPtr RowStore::addPendingRow(qsizetype position)
{
    auto row = std::make_shared<DatasetRow>();
    row->values.resize(m_fields.size());
    row->assigned.fill(false, m_fields.size());
    row->status = Status::Inserted;
    row->pending = true;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].type == FieldType::Dataset) {
            row->nested.resize(m_fields.size());
            row->nested[i] = emptyNestedStore(i);
        }
    }
    if (position < 0 || position > m_rows.size())
        position = m_rows.size();
    m_rows.insert(position, row);
    return row;
}

void RowStore::removeRow(const RowPtr& row)
{
    m_rows.removeOne(row);
}

void RowStore::post(const RowPtr& row, const QVariantList& values, const QList<bool>& touched)
{
    if (row->status == Status::Deleted)
        return;   // a deletion is final until the changes are cancelled
    row->values = values;
    if (row->status == Status::Inserted) {
        for (int i = 0; i < touched.size(); ++i)
            row->assigned[i] = row->assigned[i] || touched[i];
        if (row->pending) {
            row->pending = false;
            row->changeOrder = nextChangeOrder();
        }
        return;
    }
    bool differs = false;
    for (int i = 0; i < m_fields.size() && !differs; ++i)
        differs = !sameValue(values[i], row->original[i], m_fields[i].type);
    row->status = differs ? Status::Modified : Status::Unchanged;
    if (!differs)
        row->changeOrder = 0;
    else if (row->changeOrder == 0)
        row->changeOrder = nextChangeOrder();
}

void RowStore::deleteRow(const RowPtr& row)
{
    if (row->status == Status::Inserted) {
        removeRow(row);
        return;
    }
    row->values = row->original;
    row->status = Status::Deleted;
    if (row->changeOrder == 0)
        row->changeOrder = nextChangeOrder();
    for (const auto& nested : row->nested) {
        if (nested)
            nested->deleteAll();
    }
}

void RowStore::deleteAll()
{
    const QList<RowPtr> rows = m_rows;
    for (const RowPtr& row : rows) {
        if (row->status != Status::Deleted)
            deleteRow(row);
    }
}

void RowStore::cancelUpdates()
{
    QList<RowPtr> kept;
    for (const RowPtr& row : std::as_const(m_rows)) {
        if (row->status == Status::Inserted)
            continue;
        row->values = row->original;
        row->status = Status::Unchanged;
        row->changeOrder = 0;
        for (const auto& nested : row->nested) {
            if (nested)
                nested->cancelUpdates();
        }
        kept.append(row);
    }
    m_rows = kept;
}

bool RowStore::rowHasChanges(const DatasetRow& row) const
{
    if (row.pending)
        return false;
    if (row.status != Status::Unchanged)
        return true;
    return std::any_of(row.nested.begin(), row.nested.end(),
                       [](const auto& nested) { return nested && nested->hasChanges(); });
}

int RowStore::changeCount() const
{
    int count = 0;
    for (const RowPtr& row : m_rows) {
        if (row->pending)
            continue;
        if (row->status != Status::Unchanged)
            ++count;
        for (const auto& nested : row->nested) {
            if (nested)
                count += nested->changeCount();
        }
    }
    return count;
}

quint64 RowStore::firstChangeOrder(const DatasetRow& row) const
{
    quint64 first = row.changeOrder != 0 ? row.changeOrder : std::numeric_limits<quint64>::max();
    for (const auto& nested : row.nested) {
        if (!nested)
            continue;
        for (const RowPtr& nestedRow : nested->m_rows) {
            if (nested->rowHasChanges(*nestedRow))
                first = std::min(first, nested->firstChangeOrder(*nestedRow));
        }
    }
    return first;
}

bool RowStore::buildDelta(int parentField, Delta& delta, SentDelta& sent)
{
    QList<RowPtr> changed;
    for (const RowPtr& row : std::as_const(m_rows)) {
        if (rowHasChanges(*row))
            changed.append(row);
    }
    if (changed.isEmpty())
        return false;
    std::stable_sort(changed.begin(), changed.end(), [this](const RowPtr& a, const RowPtr& b) {
        return firstChangeOrder(*a) < firstChangeOrder(*b);
    });

    delta.parentField = parentField;
    delta.fields = m_fields;
    sent.store = shared_from_this();
    for (const RowPtr& row : std::as_const(changed)) {
        RowChange change;
        switch (row->status) {
        case Status::Inserted:
            change.kind = ChangeKind::Insert;
            change.current = row->values;
            change.assigned = row->assigned;
            break;
        case Status::Deleted:
            change.kind = ChangeKind::Delete;
            change.original = row->original;
            break;
        case Status::Modified:
        case Status::Unchanged:   // only its nested rows changed
            change.kind = ChangeKind::Modify;
            change.original = row->original;
            change.current = row->values;
            for (int i = 0; i < m_fields.size(); ++i)
                change.assigned.append(!sameValue(row->values[i], row->original[i], m_fields[i].type));
            break;
        }
        SentRow sentRow{row, {}};
        for (int i = 0; i < row->nested.size(); ++i) {
            if (!row->nested[i])
                continue;
            Delta nestedDelta;
            SentDelta nestedSent;
            if (row->nested[i]->buildDelta(i, nestedDelta, nestedSent)) {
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
    for (const RowOutcome& outcome : outcomes)
        outcomeOf.insert(outcome.row - outcomeOffset, &outcome);
    for (qsizetype i = 0; i < qsizetype(sent.rows.size()); ++i)
        sent.store->mergeRow(sent.rows[i], outcomeOf.value(i, nullptr), onlySucceeded);
}

void RowStore::mergeRow(const SentRow& sentRow, const RowOutcome* outcome, bool onlySucceeded)
{
    if (onlySucceeded && outcome && !outcome->error.isEmpty())
        return;
    const RowPtr& row = sentRow.row;
    if (row->status == Status::Deleted) {
        removeRow(row);
        return;
    }
    if (outcome && outcome->stored.size() == m_fields.size()) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].type != FieldType::Dataset)
                row->values[i] = convertValue(outcome->stored[i], m_fields[i]);
        }
    }
    row->original = row->values;
    row->assigned.clear();
    row->status = Status::Unchanged;
    row->changeOrder = 0;

    const QList<RowOutcome> noOutcomes;
    const QList<RowOutcome>& nestedOutcomes = outcome ? outcome->details : noOutcomes;
    qsizetype offset = 0;
    for (const SentDelta& nested : sentRow.details) {
        merge(nested, nestedOutcomes, onlySucceeded, offset);
        offset += qsizetype(nested.rows.size());
    }
}

} // namespace kv
