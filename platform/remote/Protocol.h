#pragma once
// The messages between the clients and KVServer's data module, independent of any transport:
// a request names a provider and carries Jet SQL text or a delta; a reply carries a data packet,
// a row count, an apply result or an error. The wire form (Codec.h) is a CBOR map per frame.
#include "text/Money.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace kv::remote {

inline constexpr int ProtocolVersion = 1;
inline const QString ServiceName = QStringLiteral("MisServer.FDServer");
inline const QString ServiceClassId = QStringLiteral("{7CC981AB-6DEB-4D23-93CF-F507EB435E7C}");
inline constexpr quint16 DefaultPort = 211;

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

struct DataPacket;

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int width = 0;              // characters, for Text
    int flags = Nullable;
    QString baseTable;          // empty for expression columns, which are never written
    QString baseColumn;
    QList<FieldDef> detailFields;   // for a Dataset field: the nested packet's fields

    bool has(FieldFlag flag) const { return (flags & flag) != 0; }
    // Defined out of line: a defaulted one leaves QList<FieldDef>::operator== unusable until
    // some code has compared two FieldDefs first, as the field list is recursive.
    bool operator==(const FieldDef& other) const;
};

// Values are QVariants: an invalid QVariant is NULL (distinct from empty text); otherwise qint64,
// double, kv::Money, bool, QDateTime, QString, QByteArray or, for a Dataset field, a DataPacket.
struct DataPacket {
    QList<FieldDef> fields;
    QList<QVariantList> rows;   // each row holds one value per field, in field order

    int fieldIndex(QStringView name) const;   // case-insensitive; -1 when missing
};

enum class ChangeKind { Insert = 1, Modify = 2, Delete = 3 };

struct Delta;

// One changed row. original holds every field as it was read (Modify, Delete); current holds the
// new values (Insert, Modify) and assigned marks the fields to write: the changed ones for a
// Modify, the ones given a value for an Insert (the others take the table's defaults).
struct RowChange {
    ChangeKind kind = ChangeKind::Insert;
    QVariantList original;
    QVariantList current;
    QList<bool> assigned;
    std::vector<Delta> details;   // changes of the row's nested datasets (DSPXF's rooms)
};

struct Delta {
    int parentField = -1;   // for a nested delta: index of its Dataset field in the parent row
    QList<FieldDef> fields;
    QList<RowChange> rows;
};

// What became of one row of an apply: an error text, or the row as now stored (inserted and
// modified rows are read back, so the client gets generated Aut_ID values and defaults).
struct RowOutcome {
    int row = -1;
    QString error;
    QVariantList stored;
    QList<RowOutcome> details;
};

struct ApplyResult {
    int errorCount = 0;
    QList<RowOutcome> rows;
};

enum class ErrorKind {
    ProtocolMismatch = 1,        // not our protocol, or another version
    CannotConnect = 2,
    ConnectionLost = 3,          // the server closed the connection while idle
    ConnectionLostDuringCall = 4,
    ServerError = 5,             // the server ran the request and it failed; message says why
    Refused = 6,                 // access key wrong or missing, or the class is not registered
};

class RemoteError : public std::runtime_error {
public:
    RemoteError(ErrorKind kind, const QString& message)
        : std::runtime_error(message.toStdString()), m_kind(kind) {}
    ErrorKind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }
private:
    ErrorKind m_kind;
};

struct HelloRequest {
    QString service = ServiceName;   // the name or the class id
    int protocolVersion = ProtocolVersion;
    QString accessKey;               // empty when the client has none
    QString workstation;             // the client's host name, for the console
};
struct OpenRequest { QString provider; QString sql; QVariantList params; };
struct ExecuteRequest { QString provider; QString sql; QVariantList params; };
struct ApplyRequest { QString provider; Delta delta; int maxErrors = 0; };
enum class TransactionOp { Begin = 1, Commit = 2, Rollback = 3 };   // DBTran, DBComit, DBRoll
struct TransactionRequest { TransactionOp op = TransactionOp::Begin; };

using Request = std::variant<HelloRequest, OpenRequest, ExecuteRequest, ApplyRequest, TransactionRequest>;

struct ErrorReply { ErrorKind kind = ErrorKind::ServerError; QString message; };
struct HelloReply { int protocolVersion = ProtocolVersion; };
struct OpenReply { DataPacket packet; };
struct ExecuteReply { int rowsAffected = 0; };
struct ApplyReply { ApplyResult result; };
struct TransactionReply {};

using Reply = std::variant<ErrorReply, HelloReply, OpenReply, ExecuteReply, ApplyReply, TransactionReply>;

} // namespace kv::remote

Q_DECLARE_METATYPE(kv::remote::DataPacket)
