#pragma once
// PostgreSQL's own programs (initdb, pg_ctl, pg_dump, pg_restore), run from Debian's folder of
// version 15 or from $KV_PG_BIN, always with argument lists and never through a shell.
#include "pg/ConnectionValues.h"

#include <QString>
#include <QStringList>

namespace kv::pg {

// The path of one of the programs.
QString programPath(const QString& name);

struct ProgramResult {
    bool succeeded = false;
    QString output;   // standard output
    QString error;    // standard error, or why the program did not run
};

// Runs a client program (pg_dump, pg_restore) against the server of values: host, port and user
// go in as arguments, the database as --dbname, the password only through a temporary passfile
// readable by its owner alone, never on the command line or in the environment. It never asks
// for a password. timeoutMs -1 waits as long as the program runs.
ProgramResult runClientProgram(const QString& name, const QStringList& arguments, const ConnectionValues& values,
                               int timeoutMs = -1);

} // namespace kv::pg
