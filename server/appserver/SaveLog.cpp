#include "appserver/SaveLog.h"

#include "schema/Ddl.h"
#include "schema/SaveLogSchema.h"
#include "text/JetDate.h"

namespace kv::server {

using remote::SaveState;

std::optional<KeptSave> SaveLog::find(const QString& key)
{
    if (!m_find)
        m_find.emplace(m_database.prepare(u"SELECT Outcome, Answer FROM S_SaveLog WHERE SaveKey = ?1"));
    m_find->bind(1, key);
    std::optional<KeptSave> found;
    if (m_find->step()) {
        const bool kept = m_find->value(0).toInt() == int(schema::SaveOutcome::Kept);
        found = KeptSave{kept ? SaveState::Kept : SaveState::NotKept, m_find->value(1).toByteArray()};
    }
    m_find->reset();
    return found;
}

void SaveLog::record(const remote::SaveTag& tag, SaveState state, const QByteArray& answer)
{
    if (!m_record)
        m_record.emplace(m_database.prepare(
            u"INSERT INTO S_SaveLog (SaveKey, Station, Operator, SavedAt, Outcome, Answer) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    const schema::SaveOutcome outcome = state == SaveState::Kept ? schema::SaveOutcome::Kept : schema::SaveOutcome::NotKept;
    m_record->bind(1, tag.key)
        .bind(2, tag.station)
        .bind(3, tag.operatorCode)
        .bind(4, QDateTime::currentDateTime())
        .bind(5, int(outcome))
        .bind(6, answer.isEmpty() ? QVariant() : QVariant(answer));
    m_record->execute();
}

KeptSave SaveLog::settle(const QString& key)
{
    db::Transaction transaction(m_database);
    if (std::optional<KeptSave> found = find(key))
        return *found;
    record(remote::SaveTag{key, {}, {}}, SaveState::NotKept);
    transaction.commit();
    return KeptSave{SaveState::NotKept, {}};
}

void ensureSaveLog(db::Database& database)
{
    db::Statement exists = database.prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    exists.bind(1, schema::SaveLogTableName);
    if (exists.step())
        return;
    exists.reset();
    if (database.inTransaction()) {
        schema::createSchema(database, {schema::saveLogTable()});
        return;
    }
    db::Transaction transaction(database);
    schema::createSchema(database, {schema::saveLogTable()});
    transaction.commit();
}

int trimSaveLog(db::Database& database, const QDateTime& before, int limit)
{
    db::Statement trim = database.prepare(
        u"DELETE FROM S_SaveLog WHERE rowid IN (SELECT rowid FROM S_SaveLog WHERE SavedAt < ?1 LIMIT ?2)");
    trim.bind(1, before).bind(2, limit);
    return trim.execute();
}

bool writesSaveLog(const remote::Delta& delta)
{
    for (const remote::FieldDef& field : delta.fields) {
        if (field.baseTable.compare(schema::SaveLogTableName, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const remote::RowChange& row : delta.rows) {
        for (const remote::Delta& nested : row.details) {
            if (writesSaveLog(nested))
                return true;
        }
    }
    return false;
}

} // namespace kv::server
