/*
 * Loads S_Dit and B_BaseType through a ClientDataset on the given connection into read-only lists
 * held by shared_ptr, and answers each lookup by scanning those lists. The lists are read on first
 * use or on reload. readAll runs the query and maps each row with a converter function. A reload
 * swaps in a whole new list, so a caller still holding the old pointer keeps a consistent copy.
 * Names are compared without regard to letter case.
 */
#include "framework/session/DictionaryCaches.h"

#include "dataset/ClientDataset.h"

namespace kv {

namespace {

// The whole string must match: "fall" matches "Fall", but "Fall2" does not.
bool sameWord(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

DictionaryEntry dictionaryEntry(const ClientDataset& rows)
{
    DictionaryEntry entry;
    entry.autId = rows.field(QStringLiteral("Aut_ID")).asInteger();
    entry.frmName = rows.field(QStringLiteral("FrmName")).asString();
    entry.gridName = rows.field(QStringLiteral("GridName")).asString();
    entry.tableName = rows.field(QStringLiteral("TableName")).asString();
    entry.fieldName = rows.field(QStringLiteral("FieldName")).asString();
    entry.fieldTitle = rows.field(QStringLiteral("FieldTitle")).asString();
    entry.fieldUseTitle = rows.field(QStringLiteral("FieldUseTitle")).asString();
    entry.showOrder = rows.field(QStringLiteral("ShowOrder")).asInteger();
    entry.dataType = rows.field(QStringLiteral("DataType")).asInteger();
    entry.isSum = rows.field(QStringLiteral("isSum")).asBoolean();
    entry.isCount = rows.field(QStringLiteral("isCount")).asBoolean();
    entry.ioType = rows.field(QStringLiteral("IOType")).asInteger();
    return entry;
}

TypeEntry typeEntry(const ClientDataset& rows)
{
    TypeEntry entry;
    entry.autId = rows.field(QStringLiteral("Aut_ID")).asInteger();
    entry.kind = rows.field(QStringLiteral("BType")).asString();
    entry.code = rows.field(QStringLiteral("TID")).asString();
    entry.name = rows.field(QStringLiteral("TName")).asString();
    entry.remark = rows.field(QStringLiteral("TRemark")).asString();
    entry.isBranchHead = rows.field(QStringLiteral("isFD")).asBoolean();
    return entry;
}

// The list is complete before it is returned, so an exception from open or from a converter leaves
// the cache's current list untouched; reload assigns only after readAll returns.
template <typename Entry, typename Convert>
std::shared_ptr<const QList<Entry>> readAll(remote::Connection* connection, const QString& sql, Convert convert)
{
    ClientDataset rows;
    rows.setConnection(connection);
    rows.open(sql);
    auto entries = std::make_shared<QList<Entry>>();
    for (rows.first(); !rows.eof(); rows.next())
        entries->append(convert(rows));
    return entries;
}

} // namespace

void FieldDictionaryCache::reload()
{
    m_entries = readAll<DictionaryEntry>(m_connection, QStringLiteral("select * from S_Dit"), dictionaryEntry);
}

std::shared_ptr<const QList<DictionaryEntry>> FieldDictionaryCache::entries()
{
    // An empty table still yields a non-null list, so it is read only once. Only clear() makes the
    // next call read again.
    if (!m_entries)
        reload();
    return m_entries;
}

QStringList FieldDictionaryCache::titlesFor(const QString& fieldName)
{
    QStringList titles;
    for (const DictionaryEntry& entry : *entries()) {
        if (sameWord(entry.fieldName, fieldName))
            titles << entry.fieldTitle;
    }
    return titles;
}

QString FieldDictionaryCache::rootTitle()
{
    const QStringList titles = titlesFor(QStringLiteral("Fall"));
    // When no row is named "Fall", this gives an empty title instead of failing.
    return titles.isEmpty() ? QString() : titles.first();
}

QString FieldDictionaryCache::titleOf(qint64 autId)
{
    for (const DictionaryEntry& entry : *entries()) {
        // The first row with that Aut_ID wins, found by a linear scan.
        if (entry.autId == autId)
            return entry.fieldTitle;
    }
    return {};
}

void TypeListCache::reload()
{
    // The query orders by Aut_ID, which is what gives typeNames its Aut_ID order.
    m_entries = readAll<TypeEntry>(m_connection, QStringLiteral("select * from B_BaseType order by Aut_ID"), typeEntry);
}

std::shared_ptr<const QList<TypeEntry>> TypeListCache::entries()
{
    if (!m_entries)
        reload();
    return m_entries;
}

QStringList TypeListCache::typeNames(const QString& kind)
{
    QStringList names;
    for (const TypeEntry& entry : *entries()) {
        if (sameWord(entry.kind, kind))
            names << entry.name;
    }
    return names;
}

} // namespace kv
