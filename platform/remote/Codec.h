#pragma once
// The wire form of the protocol: each message is one frame, a u32 big-endian length followed by
// a CBOR map of that many bytes (keys and type codes in docs/protocol.md).
#include "remote/Protocol.h"

#include <QByteArray>
#include <optional>
#include <stdexcept>

namespace kv::remote {

inline constexpr qsizetype MaxFrameSize = 64 * 1024 * 1024;

// A frame or message that is not our protocol: too long, truncated, or not the expected CBOR.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoders throw ProtocolError for a value that does not fit its field's type or cannot be
// sent at all, and for rows or marks whose length is not the number of fields.
QByteArray encodeRequest(const Request& request);
Request decodeRequest(QByteArrayView message);   // throws ProtocolError
QByteArray encodeReply(const Reply& reply);
Reply decodeReply(QByteArrayView message);       // throws ProtocolError

// Prefixes the length; throws ProtocolError when the message exceeds MaxFrameSize.
QByteArray frame(const QByteArray& message);
// Removes and returns the first complete message from buffer, or nullopt while it is incomplete.
// Throws ProtocolError as soon as the announced length exceeds MaxFrameSize.
std::optional<QByteArray> takeFrame(QByteArray& buffer);

} // namespace kv::remote
