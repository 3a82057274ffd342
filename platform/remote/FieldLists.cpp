/*
 * Gives each distinct field list a number on the sending side and holds lists by number on the
 * receiving side. The sender hands out numbers 0, 1, 2 and so on until FieldListSlots lists are
 * held, then reuses the number named least recently. The receiver rejects numbers outside the
 * slots and, for each list, keeps the size of the last result read with it. The hash here,
 * together with FieldDef's equality, lets a whole list serve as a QHash key.
 */
#include "remote/FieldLists.h"

#include <QHashFunctions>

#include <algorithm>

namespace kv::remote {

// detailFields enter the hash only by their count, so nested lists of one length hash alike;
// operator== still tells them apart.
size_t qHash(const FieldDef& field, size_t seed) noexcept
{
    return qHashMulti(seed, field.name, int(field.type), field.width, field.flags, field.baseTable, field.baseColumn,
                      field.detailFields.size());
}

SentFieldLists::Naming SentFieldLists::name(const QList<FieldDef>& fields)
{
    // m_uses only grows, so a higher last use means a more recent naming; counted uses start at 1.
    ++m_uses;
    if (const auto found = m_ids.constFind(fields); found != m_ids.constEnd()) {
        m_lastUse[size_t(found.value())] = m_uses;
        return {found.value(), true};
    }
    int id = int(m_lists.size());
    if (id < FieldListSlots) {
        m_lists.push_back(fields);
        m_lastUse.push_back(m_uses);
    } else {
        // Once all slots are taken, the smallest last use loses its slot, so with m_lastUse {5, 2,
        // 9, ...} id 1 is reused. Its old list leaves m_ids, so naming that list later returns
        // known false.
        id = int(std::min_element(m_lastUse.begin(), m_lastUse.end()) - m_lastUse.begin());
        m_ids.remove(m_lists[size_t(id)]);
        m_lists[size_t(id)] = fields;
        m_lastUse[size_t(id)] = m_uses;
    }
    m_ids.insert(fields, id);
    return {id, false};
}

// The slot keeps its place in m_lists and gets last use 0, which is below any counted use, so it
// is the first one reused once all slots are full.
void SentFieldLists::forget(int id)
{
    if (id < 0 || size_t(id) >= m_lists.size())
        return;
    m_ids.remove(m_lists[size_t(id)]);
    m_lists[size_t(id)].clear();
    m_lastUse[size_t(id)] = 0;
}

void ReceivedFieldLists::store(int id, const QList<FieldDef>& fields)
{
    if (id < 0 || id >= FieldListSlots)
        throw ProtocolError(QStringLiteral("field list number %1 is outside 0 to %2").arg(id).arg(FieldListSlots - 1).toStdString());
    std::optional<Entry>& slot = m_entries[size_t(id)];
    // The same list stored again under the same number keeps its remembered size; a different list
    // drops it.
    if (slot && slot->fields == fields)
        return;
    slot = Entry{fields, std::nullopt};
}

const ReceivedFieldLists::Entry& ReceivedFieldLists::entry(int id) const
{
    if (id < 0 || id >= FieldListSlots || !m_entries[size_t(id)])
        throw ProtocolError(QStringLiteral("a reply names field list %1, which was never described").arg(id).toStdString());
    return *m_entries[size_t(id)];
}

const QList<FieldDef>& ReceivedFieldLists::fields(int id) const
{
    return entry(id).fields;
}

void ReceivedFieldLists::rememberSize(int id, const DataPacket& packet)
{
    // A size is kept only while the packet's fields equal the stored list, so a size never
    // attaches to a list that has since replaced it.
    if (id < 0 || id >= FieldListSlots || !m_entries[size_t(id)] || m_entries[size_t(id)]->fields != packet.fields)
        return;
    ResultSize size;
    size.rows = packet.rowCount();
    for (int field = 0; field < packet.fields.size(); ++field)
        size.valueBytes.push_back(packet.column(field).packedValues().size());
    m_entries[size_t(id)]->size = std::move(size);
}

std::optional<ResultSize> ReceivedFieldLists::sizeOf(int id) const
{
    if (id < 0 || id >= FieldListSlots || !m_entries[size_t(id)])
        return std::nullopt;
    return m_entries[size_t(id)]->size;
}

} // namespace kv::remote
