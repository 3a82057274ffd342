#pragma once
// A stand-in for the server's data module in dataset tests: answers Open with packets the test
// lays out, records every Apply and transaction call, and stores applied rows the way the server
// does (generated Aut_ID, defaults for unassigned insert fields). Every call goes through the
// wire codec, so a delta the codec would refuse fails here too.
#include "remote/Codec.h"
#include "remote/Connection.h"

#include <functional>
#include <memory>

namespace kv::test {

using remote::ApplyResult;
using remote::ChangeKind;
using remote::DataPacket;
using remote::Delta;
using remote::FieldDef;
using remote::FieldType;
using remote::RowChange;
using remote::RowOutcome;

inline FieldDef fieldDef(const QString& name, FieldType type, int flags = remote::Nullable,
                         const QString& table = QStringLiteral("T"))
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.flags = flags;
    def.width = type == FieldType::Text ? 50 : 0;
    def.baseTable = ((flags & remote::ReadOnly) && name != QLatin1String("Aut_ID")) ? QString() : table;
    def.baseColumn = def.baseTable.isEmpty() ? QString() : name;
    return def;
}

inline FieldDef autoIdField(const QString& table = QStringLiteral("T"))
{
    return fieldDef(QStringLiteral("Aut_ID"), FieldType::Integer,
                    remote::AutoIncrement | remote::ReadOnly | remote::KeyField, table);
}

struct FakeModule {
    QHash<QString, DataPacket> packets;   // Open answers by SQL text; others are a server error
    QList<remote::OpenRequest> opens;
    QList<remote::ApplyRequest> applies;
    QList<remote::TransactionOp> transactions;
    // Defaults of unassigned insert fields by field name (the table's defaults).
    QHash<QString, QVariant> defaults;
    // Replaces the default answer to an Apply (storing every row) when set.
    std::function<ApplyResult(const remote::ApplyRequest&)> applyHandler;
    qint64 nextAutoId = 100;

    const Delta& lastDelta() const { return applies.constLast().delta; }

    // Stores every row: inserts take an Aut_ID and the defaults, as the server reads them back.
    ApplyResult storeAll(const Delta& delta)
    {
        ApplyResult result;
        for (int i = 0; i < delta.rows.size(); ++i)
            result.rows.append(storeRow(delta, i));
        return result;
    }

    RowOutcome storeRow(const Delta& delta, int index)
    {
        const RowChange& change = delta.rows[index];
        RowOutcome outcome;
        outcome.row = index;
        if (change.kind != ChangeKind::Delete) {
            outcome.stored = change.current;
            for (int f = 0; f < delta.fields.size(); ++f) {
                const QString& name = delta.fields[f].name;
                if (delta.fields[f].type == FieldType::Dataset) {
                    outcome.stored[f] = QVariant();
                    continue;
                }
                const bool unset = change.kind == ChangeKind::Insert && !change.assigned.value(f);
                if (unset && name == QLatin1String("Aut_ID"))
                    outcome.stored[f] = QVariant::fromValue(nextAutoId++);
                else if (unset)
                    outcome.stored[f] = defaults.value(name);
            }
        }
        int offset = 0;
        for (const Delta& nested : change.details) {
            const ApplyResult nestedResult = storeAll(nested);
            for (RowOutcome nestedOutcome : nestedResult.rows) {
                nestedOutcome.row += offset;
                outcome.details.append(nestedOutcome);
            }
            offset += int(nested.rows.size());
        }
        return outcome;
    }

    remote::Reply handle(const remote::Request& request)
    {
        using namespace remote;
        if (std::holds_alternative<HelloRequest>(request))
            return HelloReply{};
        if (const auto* open = std::get_if<OpenRequest>(&request)) {
            opens.append(*open);
            if (!packets.contains(open->sql))
                return ErrorReply{ErrorKind::ServerError, QStringLiteral("no such table in: ") + open->sql};
            return OpenReply{packets.value(open->sql)};
        }
        if (const auto* apply = std::get_if<ApplyRequest>(&request)) {
            applies.append(*apply);
            try {
                return ApplyReply{applyHandler ? applyHandler(*apply) : storeAll(apply->delta)};
            } catch (const RemoteError& error) {   // a handler's way to answer with a server error
                return ErrorReply{error.kind(), error.message()};
            }
        }
        if (const auto* batch = std::get_if<BatchRequest>(&request)) {
            BatchReply reply;
            for (const OpenRequest& open : batch->opens) {
                Reply answer = handle(open);
                if (!std::holds_alternative<OpenReply>(answer))
                    return answer;
                reply.results.append(std::get<OpenReply>(answer).packet);
            }
            return reply;
        }
        if (const auto* transaction = std::get_if<TransactionRequest>(&request)) {
            transactions.append(transaction->op);
            return TransactionReply{};
        }
        return ErrorReply{ErrorKind::ServerError, QStringLiteral("not supported by the fake module")};
    }
};

class FakeTransport : public remote::Transport {
public:
    explicit FakeTransport(std::shared_ptr<FakeModule> module) : m_module(std::move(module)) {}

    remote::Reply call(const remote::Request& request) override
    {
        const remote::Request received = remote::decodeRequest(remote::encodeRequest(request));
        return remote::decodeReply(remote::encodeReply(m_module->handle(received)));
    }
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }

private:
    std::shared_ptr<FakeModule> m_module;
    bool m_open = true;
};

// A connection to a fresh fake module, and the module to lay out and inspect.
struct FakeConnection {
    std::shared_ptr<FakeModule> module = std::make_shared<FakeModule>();
    remote::Connection connection;

    FakeConnection() { connection.connectTo(std::make_unique<FakeTransport>(module)); }
};

} // namespace kv::test
