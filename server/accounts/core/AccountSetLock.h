#pragma once
// One tool at a time on a set, across consoles: every tool that changes a set holds the set's
// PostgreSQL advisory lock (session level, on a connection to the catalogue, which every console
// reaches) for as long as it works. The server releases it when the holder's connection ends, a
// console killed mid-way included. The holding connection names the console and the tool in its
// application_name, so a second console is told who holds the set.
#include "pg/Connection.h"

#include <QString>

#include <optional>

namespace kv::accounts {

class AccountSets;

enum class SetOperation { Create, Delete, Clear, Backup, Restore, Repair, NumberRules };

// The tool's name as the operators know it.
QString operationName(SetOperation operation);

class AccountSetLock {
public:
    // The set's lock for the operation; not held when another console holds it (refusal() says
    // who). Throws PgError when the catalogue cannot be reached.
    static AccountSetLock take(const AccountSets& sets, const QString& database, SetOperation operation);
    // The lock of a repair's fresh copy, which marks the copy as in use until the repair ends.
    static AccountSetLock takeCopy(const AccountSets& sets, const QString& copyName);

    AccountSetLock(AccountSetLock&&) noexcept = default;
    AccountSetLock& operator=(AccountSetLock&&) noexcept = default;

    bool held() const { return m_connection.has_value(); }
    // The text for the operator when it is not held.
    const QString& refusal() const { return m_refusal; }

private:
    AccountSetLock() = default;
    static AccountSetLock tryTake(const AccountSets& sets, int kind, const QString& name, const QString& holder);

    std::optional<pg::Connection> m_connection;
    QString m_refusal;
};

} // namespace kv::accounts
