#pragma once
// The messages between the clients and KVServer's data module, independent of any transport:
// a request names a provider and carries Jet SQL text or a delta; a reply carries a data packet,
// a row count, an apply result or an error. The wire form (Codec.h) is a CBOR map per frame.
#include "remote/Column.h"
#include "remote/FieldType.h"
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

inline constexpr int ProtocolVersion = 4;
inline const QString ServiceName = QStringLiteral("MisServer.FDServer");
inline const QString ServiceClassId = QStringLiteral("{7CC981AB-6DEB-4D23-93CF-F507EB435E7C}");
inline constexpr quint16 DefaultPort = 211;

struct DataPacket;
struct ResultSize;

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

// The rows of a result, column by column (Column.h): no value object per cell. Values read or
// written as QVariants take the types of docs/protocol.md: an invalid QVariant is NULL (distinct
// from empty text); otherwise qint64, double, kv::Money, bool, QDateTime, QString, QByteArray or,
// for a Dataset field, a DataPacket.
struct DataPacket {
    QList<FieldDef> fields;

    DataPacket() = default;
    // Rows converted to the fields' types as a sender converts them; throws ProtocolError for a
    // value that does not fit its field or a row whose length is not the number of fields.
    DataPacket(QList<FieldDef> fields, const QList<QVariantList>& rows);
    // Columns built elsewhere, one per field, each of its field's type and all of one length.
    static DataPacket fromColumns(QList<FieldDef> fields, std::vector<Column> columns);

    qsizetype rowCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    int fieldIndex(QStringView name) const;   // case-insensitive; -1 when missing

    // The column of a field; the fields must not change once rows are in.
    const Column& column(int field) const;
    Column& column(int field);
    // One value; an invalid QVariant for NULL and for a row or field out of range.
    QVariant value(qsizetype row, int field) const;
    QVariantList row(qsizetype row) const;

    // Throws ProtocolError as the constructor does; nothing is added then.
    void appendRow(const QVariantList& values);
    // Counts rows whose values were appended to every column directly.
    void addRows(qsizetype rows);
    // Appends the rows of a packet with the same fields.
    void appendRows(const DataPacket& part);
    // Room in every column for about as many rows as a result read before, and back to what the
    // rows take once they are in.
    void reserve(const ResultSize& size);
    void squeeze();

private:
    void ensureColumns();

    std::vector<Column> m_columns;   // one per field once rows are in
    qsizetype m_rowCount = 0;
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
    // New rows in column form, a packet of the delta's fields a part, every field written: what an
    // upload sends by the thousand. A delta holds either these or rows, never both.
    std::vector<DataPacket> insertedParts;

    bool inColumns() const { return !insertedParts.empty(); }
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
    // Arise on the client only, for a save whose answer was lost (SaveKeys.h); the operator has
    // been told by the program's LostSaveHandler.
    SaveNotKept = 7,             // the server, asked again, holds nothing of it: send it again
    SaveOutcomeUnknown = 8,      // the server could not be asked; the program ends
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
// The key a workstation gives each save (random, 128 bits, as 32 lower-case hexadecimal digits)
// and who made it. It travels with the request that makes the save durable: the commit, or an
// execute or apply outside a transaction. The server keeps it in the same transaction as the
// save, answers it again with the first answer, and tells what became of it (SaveStateRequest).
struct SaveTag {
    QString key;
    QString station;        // the workstation's identity
    QString operatorCode;   // who was logged in
    bool operator==(const SaveTag&) const = default;
};
// A save key is exactly 32 hexadecimal digits; the server refuses any other.
bool isSaveKey(const QString& key);

struct OpenRequest { QString provider; QString sql; QVariantList params; };
struct ExecuteRequest { QString provider; QString sql; QVariantList params; std::optional<SaveTag> save = {}; };
struct ApplyRequest { QString provider; Delta delta; int maxErrors = 0; std::optional<SaveTag> save = {}; };
enum class TransactionOp { Begin = 1, Commit = 2, Rollback = 3 };   // DBTran, DBComit, DBRoll
// save only with a commit.
struct TransactionRequest { TransactionOp op = TransactionOp::Begin; std::optional<SaveTag> save = {}; };
// Several opens answered together in one reply, for a window that reads several results at once.
struct BatchRequest { QList<OpenRequest> opens; };
inline constexpr qsizetype MaxBatchOpens = 64;
// What became of the save with this key: asked after its answer was lost.
struct SaveStateRequest { QString key; };

using Request = std::variant<HelloRequest, OpenRequest, ExecuteRequest, ApplyRequest, TransactionRequest, BatchRequest,
                             SaveStateRequest>;

struct ErrorReply { ErrorKind kind = ErrorKind::ServerError; QString message; };
struct HelloReply { int protocolVersion = ProtocolVersion; };
// A large result travels in parts: an open reply with more set is followed by rows replies, the
// last without more (or by an error reply). The clients' transport joins them into one packet.
struct OpenReply {
    DataPacket packet;
    bool more = false;
    int fieldListId = -1;   // the number the packet's fields were named by on the wire; -1: none
};
struct RowsReply { DataPacket part; bool more = false; };   // fields empty: those of the open
struct ExecuteReply { int rowsAffected = 0; };
struct ApplyReply { ApplyResult result; };
struct TransactionReply {};
struct BatchReply { QList<DataPacket> results; };   // one per open of the batch, in its order

enum class SaveState {
    Kept = 1,        // carried out; answer holds the first answer
    NotKept = 2,     // never carried out, and now it never will be: the key is spent
    Undecided = 3,   // a transaction that may still carry it out has not ended yet: ask again
};
struct SaveStateReply {
    SaveState state = SaveState::Undecided;
    // Kept: the first answer as it went on the wire (an encoded reply message, Codec.h); empty
    // for a commit, whose answer holds nothing.
    QByteArray answer;
};

using Reply = std::variant<ErrorReply, HelloReply, OpenReply, ExecuteReply, ApplyReply, TransactionReply, RowsReply,
                           BatchReply, SaveStateReply>;

} // namespace kv::remote

Q_DECLARE_METATYPE(kv::remote::DataPacket)
