#pragma once
// The column types and field flags of the wire, and the error of a message that breaks the
// protocol; shared by the messages, the columns that hold their values and the codec.
#include <stdexcept>

namespace kv::remote {

// Column types on the wire; the numbers are the wire codes (docs/protocol.md).
enum class FieldType : int {
    Integer = 1,   // qint64
    Double = 2,    // double
    Money = 3,     // kv::Money (an integer of 1/10 000 on the wire)
    Boolean = 4,   // bool
    DateTime = 5,  // QDateTime, whole seconds (Jet day number on the wire)
    Text = 6,      // QString with a width
    Memo = 7,      // QString
    Blob = 8,      // QByteArray
    Dataset = 9,   // a nested DataPacket per row (the bill's rooms under a bill)
};

enum FieldFlag : int {
    KeyField = 1,        // locates the row in an apply (DSPXF: Aut_ID only)
    AutoIncrement = 2,
    ReadOnly = 4,
    Nullable = 8,
};

// A frame or message that is not our protocol: too long, truncated, or not the expected CBOR;
// also a value that cannot be sent as its field's type.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kv::remote
