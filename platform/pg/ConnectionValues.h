#pragma once
// Where a PostgreSQL connection goes: each value is handed to libpq as its own keyword
// (PQconnectdbParams), never joined into a connection string, so a typed name or password can
// never add a setting of its own.
#include <QString>

namespace kv::pg {

struct ConnectionValues {
    QString host;       // a host name or address, or a folder holding the server's socket (peer authentication)
    QString port;       // empty: libpq's default
    QString user;
    QString password;   // empty: none is sent (peer or trust authentication, or the user's passfile)
    QString database;

    ConnectionValues withDatabase(const QString& name) const;
    bool operator==(const ConnectionValues&) const = default;
};

// Texts of the values that are safe to show or log: everything but the password.
QString describe(const ConnectionValues& values);

// The values a settings key names, as the programs keep the servers they reach: PgHost (a host, or
// the folder of the server's socket for peer authentication), PgPort, PgDatabase, PgUser and
// PgPassword, in the 0600 settings store of every password of an outside service.
ConnectionValues connectionValuesFromSettings(const QString& keyPath);

} // namespace kv::pg
