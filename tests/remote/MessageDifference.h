#pragma once
// Strict comparison of protocol messages for round-trip tests: the C++ type of every value must
// survive as well, which QVariant's own operator== (where 5 equals 5.0) does not check.
// Each function returns an empty text when both sides are the same, else the first difference.
#include "remote/Protocol.h"

#include <string>

namespace kv::remote::test {

inline std::string difference(const DataPacket& a, const DataPacket& b);

inline std::string difference(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType()) {
        return std::string("type ") + (a.isValid() ? a.typeName() : "NULL") + " vs "
            + (b.isValid() ? b.typeName() : "NULL");
    }
    if (!a.isValid())
        return {};
    if (a.metaType() == QMetaType::fromType<DataPacket>())
        return difference(a.value<DataPacket>(), b.value<DataPacket>());
    if (a != b)
        return (a.toString() + QStringLiteral(" vs ") + b.toString()).toStdString();
    return {};
}

inline std::string difference(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return "lists of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " values";
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (auto found = difference(a[i], b[i]); !found.empty())
            return "value " + std::to_string(i) + ": " + found;
    }
    return {};
}

inline std::string difference(const DataPacket& a, const DataPacket& b)
{
    if (a.fields != b.fields)
        return "fields differ";
    if (a.rowCount() != b.rowCount())
        return "row counts differ";
    for (qsizetype i = 0; i < a.rowCount(); ++i) {
        if (auto found = difference(a.row(i), b.row(i)); !found.empty())
            return "row " + std::to_string(i) + ": " + found;
    }
    return {};
}

inline std::string difference(const Delta& a, const Delta& b);

inline std::string difference(const RowChange& a, const RowChange& b)
{
    if (a.kind != b.kind)
        return "kinds differ";
    if (auto found = difference(a.original, b.original); !found.empty())
        return "original: " + found;
    if (auto found = difference(a.current, b.current); !found.empty())
        return "current: " + found;
    if (a.assigned != b.assigned)
        return "assigned differ";
    if (a.details.size() != b.details.size())
        return "detail counts differ";
    for (size_t i = 0; i < a.details.size(); ++i) {
        if (auto found = difference(a.details[i], b.details[i]); !found.empty())
            return "detail " + std::to_string(i) + ": " + found;
    }
    return {};
}

inline std::string difference(const Delta& a, const Delta& b)
{
    if (a.parentField != b.parentField)
        return "parent fields differ";
    if (a.fields != b.fields)
        return "fields differ";
    if (a.rows.size() != b.rows.size())
        return "row counts differ";
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        if (auto found = difference(a.rows[i], b.rows[i]); !found.empty())
            return "change " + std::to_string(i) + ": " + found;
    }
    if (a.insertedParts.size() != b.insertedParts.size())
        return "part counts differ";
    for (size_t i = 0; i < a.insertedParts.size(); ++i) {
        if (auto found = difference(a.insertedParts[i], b.insertedParts[i]); !found.empty())
            return "part " + std::to_string(i) + ": " + found;
    }
    return {};
}

inline std::string difference(const RowOutcome& a, const RowOutcome& b)
{
    if (a.row != b.row || a.error != b.error)
        return "row numbers or errors differ";
    if (auto found = difference(a.stored, b.stored); !found.empty())
        return "stored: " + found;
    if (a.details.size() != b.details.size())
        return "detail counts differ";
    for (qsizetype i = 0; i < a.details.size(); ++i) {
        if (auto found = difference(a.details[i], b.details[i]); !found.empty())
            return "detail " + std::to_string(i) + ": " + found;
    }
    return {};
}

inline std::string same(bool equal) { return equal ? std::string() : std::string("members differ"); }

inline std::string difference(const HelloRequest& a, const HelloRequest& b)
{
    return same(a.service == b.service && a.protocolVersion == b.protocolVersion
                && a.accessKey == b.accessKey && a.workstation == b.workstation);
}

inline std::string difference(const std::optional<SaveTag>& a, const std::optional<SaveTag>& b)
{
    return a == b ? std::string() : std::string("save tags differ");
}

template <typename Statement>
    requires std::same_as<Statement, OpenRequest> || std::same_as<Statement, ExecuteRequest>
std::string difference(const Statement& a, const Statement& b)
{
    if (a.provider != b.provider || a.sql != b.sql)
        return "provider or SQL differ";
    if constexpr (std::same_as<Statement, ExecuteRequest>) {
        if (auto found = difference(a.save, b.save); !found.empty())
            return found;
    }
    return difference(a.params, b.params);
}

// The first difference of two lists compared item by item.
template <typename Item>
std::string differenceOfItems(const QList<Item>& a, const QList<Item>& b, const std::string& item)
{
    if (a.size() != b.size())
        return item + " counts differ";
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (auto found = difference(a[i], b[i]); !found.empty())
            return item + " " + std::to_string(i) + ": " + found;
    }
    return {};
}

inline std::string difference(const BatchRequest& a, const BatchRequest& b)
{
    return differenceOfItems(a.opens, b.opens, "open");
}

inline std::string difference(const ApplyRequest& a, const ApplyRequest& b)
{
    if (a.provider != b.provider || a.maxErrors != b.maxErrors)
        return "provider or maxErrors differ";
    if (auto found = difference(a.save, b.save); !found.empty())
        return found;
    return difference(a.delta, b.delta);
}

inline std::string difference(const TransactionRequest& a, const TransactionRequest& b)
{
    return same(a.op == b.op && a.save == b.save);
}
inline std::string difference(const SaveStateRequest& a, const SaveStateRequest& b) { return same(a.key == b.key); }
inline std::string difference(const SaveStateReply& a, const SaveStateReply& b)
{
    return same(a.state == b.state && a.answer == b.answer);
}
inline std::string difference(const ErrorReply& a, const ErrorReply& b)
{
    return same(a.kind == b.kind && a.message == b.message);
}
inline std::string difference(const HelloReply& a, const HelloReply& b) { return same(a.protocolVersion == b.protocolVersion); }
inline std::string difference(const OpenReply& a, const OpenReply& b)
{
    return a.more != b.more ? std::string("more differs") : difference(a.packet, b.packet);
}
inline std::string difference(const RowsReply& a, const RowsReply& b)
{
    return a.more != b.more ? std::string("more differs") : difference(a.part, b.part);
}
inline std::string difference(const ExecuteReply& a, const ExecuteReply& b) { return same(a.rowsAffected == b.rowsAffected); }
inline std::string difference(const TransactionReply&, const TransactionReply&) { return {}; }
inline std::string difference(const BatchReply& a, const BatchReply& b)
{
    return differenceOfItems(a.results, b.results, "result");
}

inline std::string difference(const ApplyReply& a, const ApplyReply& b)
{
    if (a.result.errorCount != b.result.errorCount || a.result.rows.size() != b.result.rows.size())
        return "error or row counts differ";
    for (qsizetype i = 0; i < a.result.rows.size(); ++i) {
        if (auto found = difference(a.result.rows[i], b.result.rows[i]); !found.empty())
            return "outcome " + std::to_string(i) + ": " + found;
    }
    return {};
}

template <typename... Kinds>
std::string difference(const std::variant<Kinds...>& a, const std::variant<Kinds...>& b)
{
    if (a.index() != b.index())
        return "different kinds of message";
    return std::visit(
        [&b](const auto& left) { return difference(left, std::get<std::decay_t<decltype(left)>>(b)); }, a);
}

} // namespace kv::remote::test
