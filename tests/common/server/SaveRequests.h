#pragma once
// A workstation's frames told apart for an InterposingProxy's cuts: the requests that make a save
// durable (they carry a save key) and the question what became of one.
#include "common/InterposingProxy.h"
#include "remote/Codec.h"

namespace kv::test {

inline std::optional<remote::Request> requestIn(QByteArrayView frame)
{
    try {
        return remote::decodeRequest(frame.sliced(remote::FrameHeaderSize));
    } catch (const remote::ProtocolError&) {
        return std::nullopt;
    }
}

// A commit, or an execute or apply outside a transaction.
inline bool isSave(QByteArrayView frame)
{
    const std::optional<remote::Request> request = requestIn(frame);
    if (!request)
        return false;
    if (const auto* call = std::get_if<remote::TransactionRequest>(&*request))
        return call->save.has_value();
    if (const auto* call = std::get_if<remote::ApplyRequest>(&*request))
        return call->save.has_value();
    if (const auto* call = std::get_if<remote::ExecuteRequest>(&*request))
        return call->save.has_value();
    return false;
}

inline bool isSaveQuestion(QByteArrayView frame)
{
    const std::optional<remote::Request> request = requestIn(frame);
    return request && std::holds_alternative<remote::SaveStateRequest>(*request);
}

inline std::unique_ptr<InterposingProxy> proxyBefore(quint16 serverPort)
{
    return std::make_unique<InterposingProxy>(serverPort, [] { return frameFraming(); });
}

} // namespace kv::test
