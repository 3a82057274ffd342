#pragma once
// The wire form of the protocol: each message is one frame, a u32 big-endian length followed by
// a CBOR map of that many bytes (keys and type codes in docs/protocol.md).
#include "remote/Protocol.h"

#include <QByteArray>
#include <optional>
#include <stdexcept>

namespace kv::remote {

class SentFieldLists;
class ReceivedFieldLists;

inline constexpr qsizetype MaxFrameSize = 64 * 1024 * 1024;
inline constexpr qsizetype FrameHeaderSize = 4;   // the big-endian length before each message
// The largest frame a server takes before the hello: a hello is a few hundred bytes, and a
// stranger must not make the server hold more for it.
inline constexpr qsizetype MaxFrameSizeBeforeHello = 64 * 1024;

// The encoders throw ProtocolError for a value that does not fit its field's type or cannot be
// sent at all, and for rows or marks whose length is not the number of fields.
QByteArray encodeRequest(const Request& request);
Request decodeRequest(QByteArrayView message);   // throws ProtocolError
// With the field lists a connection keeps (FieldLists.h), an open reply names its list by number
// and describes it only when the peer does not hold it yet; without, it always describes it.
QByteArray encodeReply(const Reply& reply, SentFieldLists* lists = nullptr);
// The reply as a whole frame, its length before the message without copying it; throws
// ProtocolError as frame() does.
QByteArray framedReply(const Reply& reply, SentFieldLists* lists = nullptr);
// A rows reply adds its rows to continuing, the packet of the open it continues (and is refused
// without one); the RowsReply returned then carries no rows of its own. An open reply that names
// a field list is read with the lists of its connection, which keep the ones it describes.
Reply decodeReply(QByteArrayView message, DataPacket* continuing = nullptr,
                  ReceivedFieldLists* lists = nullptr);   // throws ProtocolError

// Prefixes the length; throws ProtocolError when the message exceeds MaxFrameSize.
QByteArray frame(const QByteArray& message);
// Removes and returns the first complete message from buffer, or nullopt while it is incomplete.
// Throws ProtocolError as soon as the announced length exceeds limit.
std::optional<QByteArray> takeFrame(QByteArray& buffer, qsizetype limit = MaxFrameSize);
// The message of the first complete frame in bytes, without copying it, or nullopt while it is
// incomplete; the frame takes FrameHeaderSize bytes more. Throws ProtocolError as takeFrame() does.
std::optional<QByteArrayView> firstFrame(QByteArrayView bytes, qsizetype limit = MaxFrameSize);

} // namespace kv::remote
