#pragma once
// Read-only copies of the field dictionary (S_Dit) and the type list (B_BaseType) that every
// window's lists draw from. Each window asks for its own subset, so no filter is shared between
// windows; reload() replaces the whole copy at once.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv::remote {
class Connection;
}

namespace kv {

// One row of S_Dit.
struct DictionaryEntry {
    qint64 autId = 0;
    QString frmName;
    QString gridName;
    QString tableName;
    QString fieldName;
    QString fieldTitle;
    QString fieldUseTitle;
    qint64 showOrder = 0;
    qint64 dataType = 0;
    bool isSum = false;
    bool isCount = false;
    qint64 ioType = 0;
};

// The field dictionary (the data module's CDS_Dit).
class FieldDictionaryCache {
public:
    explicit FieldDictionaryCache(remote::Connection* connection) : m_connection(connection) {}

    // Reads the dictionary again; throws the connection's RemoteError and keeps the old copy then.
    void reload();
    void clear() { m_entries.reset(); }
    bool isLoaded() const { return bool(m_entries); }

    // The rows in the server's order; loaded on first use.
    std::shared_ptr<const QList<DictionaryEntry>> entries();
    // FieldTitle of every row whose FieldName is fieldName (letter case ignored), in order.
    QStringList titlesFor(const QString& fieldName);
    // The title of the root of dictionary trees (the first title of the list "Fall").
    QString rootTitle();
    // FieldTitle of the row with that Aut_ID (rows addressed by number, such as 7, the customer
    // kind of partners); empty when there is none.
    QString titleOf(qint64 autId);

private:
    remote::Connection* m_connection = nullptr;
    std::shared_ptr<const QList<DictionaryEntry>> m_entries;
};

// One row of B_BaseType.
struct TypeEntry {
    qint64 autId = 0;
    QString kind;   // BType: the caption of the kind's tab
    QString code;   // TID
    QString name;   // TName
    QString remark;
    bool isBranchHead = false;   // isFD: for branches, one that may see every branch
};

// The type list (the data module's CDB_BaseType).
class TypeListCache {
public:
    explicit TypeListCache(remote::Connection* connection) : m_connection(connection) {}

    // Reads the list again; throws the connection's RemoteError and keeps the old copy then.
    // The windows that edit the list call it after they saved.
    void reload();
    void clear() { m_entries.reset(); }
    bool isLoaded() const { return bool(m_entries); }

    // Rows in Aut_ID order; loaded on first use.
    std::shared_ptr<const QList<TypeEntry>> entries();
    // TName of every row of the kind (whole word, letter case ignored), in Aut_ID order.
    QStringList typeNames(const QString& kind);

private:
    remote::Connection* m_connection = nullptr;
    std::shared_ptr<const QList<TypeEntry>> m_entries;
};

} // namespace kv
