#pragma once
// The field lists of one connection's results, kept by both ends: a reply names a list the
// client holds by its number instead of describing every field again (29 fields of names, types
// and base columns took a third of a client's work for a small open). The server numbers at most
// FieldListSlots lists per connection and reuses the number of the one it named least recently;
// a reply that describes a list again under a number replaces what the client held under it.
#include "remote/Protocol.h"

#include <QHash>

#include <optional>
#include <vector>

namespace kv::remote {

inline constexpr int FieldListSlots = 256;

size_t qHash(const FieldDef& field, size_t seed = 0) noexcept;

// The sender's side.
class SentFieldLists {
public:
    struct Naming {
        int id = 0;
        bool known = false;   // the receiver holds the list under id already
    };
    Naming name(const QList<FieldDef>& fields);
    // The list named id never reached the receiver (its reply could not be sent).
    void forget(int id);

private:
    QHash<QList<FieldDef>, int> m_ids;
    std::vector<QList<FieldDef>> m_lists;   // by id
    std::vector<quint64> m_lastUse;         // by id
    quint64 m_uses = 0;
};

// How large a result was, column by column, so that the next one can be read into columns of
// that size at once instead of growing them part by part.
struct ResultSize {
    qsizetype rows = 0;
    std::vector<qsizetype> valueBytes;   // per column
};

// The receiver's side.
class ReceivedFieldLists {
public:
    // Throws ProtocolError for a number outside the slots.
    void store(int id, const QList<FieldDef>& fields);
    // Throws ProtocolError for a number the sender never described.
    const QList<FieldDef>& fields(int id) const;
    bool holds(int id) const { return id >= 0 && id < FieldListSlots && m_entries[size_t(id)].has_value(); }

    // The size of the last whole result read with the list, while the list stays the same.
    void rememberSize(int id, const DataPacket& packet);
    std::optional<ResultSize> sizeOf(int id) const;

private:
    struct Entry {
        QList<FieldDef> fields;
        std::optional<ResultSize> size;
    };
    const Entry& entry(int id) const;
    std::vector<std::optional<Entry>> m_entries = std::vector<std::optional<Entry>>(FieldListSlots);
};

} // namespace kv::remote
