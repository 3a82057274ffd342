#pragma once
// The saves a session carried out, by their keys (schema/SaveLogSchema.h): a save is recorded in
// its own transaction, just before the commit, so a key is there exactly when its save is; a key
// that comes again is answered with the first answer instead of doing the work twice; a key asked
// about that was never seen is written as not kept, so that the save, should it still arrive, is
// refused. Keys older than SaveKeyDays are trimmed when the server is idle.
#include "db/Database.h"
#include "remote/Protocol.h"

#include <QDateTime>

#include <optional>

namespace kv::server {

// How long a key is kept: longer than any workstation waits before it asks again (its next
// login).
inline constexpr int SaveKeyDays = 7;

struct KeptSave {
    remote::SaveState state = remote::SaveState::Kept;
    QByteArray answer;   // the first answer's message; empty for a commit
};

// The statements of one session's connection; destroyed before it.
class SaveLog {
public:
    explicit SaveLog(db::Database& database) : m_database(database) {}

    std::optional<KeptSave> find(const QString& key);
    // Inside the save's transaction.
    void record(const remote::SaveTag& tag, remote::SaveState state, const QByteArray& answer = {});
    // What became of key; a key never seen is recorded as not kept, inside its own transaction
    // (the caller holds the writer's turn, so no transaction that might still carry the save is
    // open).
    KeptSave settle(const QString& key);

private:
    db::Database& m_database;
    std::optional<db::Statement> m_find;
    std::optional<db::Statement> m_record;
};

// Creates S_SaveLog in a database made before it existed, inside the transaction that is open, or
// in one of its own; nothing when it is there.
void ensureSaveLog(db::Database& database);

// Deletes the keys saved before the moment given, at most limit rows at a time; the rows deleted.
int trimSaveLog(db::Database& database, const QDateTime& before, int limit = 1000);

// The delta, or a nested one, writes S_SaveLog, which no client may.
bool writesSaveLog(const remote::Delta& delta);

} // namespace kv::server
