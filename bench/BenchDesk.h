#pragma once
// The client side of the window benchmarks: the program's data module on the test server's socket
// and a session with the default message and caption files and a scripted desktop; and the floor
// they are measured against, a client SQL text read with the SQLite C API.
#include "SqliteReading.h"

#include "common/ScriptedInteraction.h"
#include "common/server/TestServer.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

namespace kv::bench {

struct DeskSession {
    explicit DeskSession(const test::TestServer& server)
    {
        dm.makeCurrent();
        dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        dm.openGridSettings();
        session.makeCurrent();
        session.InstallDefaultFiles();
        session.interaction() = ui.interaction();
    }

    TDM dm;
    TCanYinPublic session{&dm};
    test::ScriptedInteraction ui;
};

// Our own SQL on the benchmark's database, beside the server: laying out rows, resetting them.
inline void exec(db::Database& database, const QString& sql, const QVariantList& params = {})
{
    db::Statement statement = database.prepare(sql);
    if (!params.isEmpty())
        statement.bindAll(params);
    statement.execute();
}

// The statement translated as the server translates it, then read whole each iteration with the C
// API; a row count other than expectedRows ends the benchmark with an error.
inline void readJetWithSqliteApi(benchmark::State& state, const test::TestServer& server, const QString& jetSql,
                                 int expectedRows)
{
    db::Database database = server.openDatabase();
    const QByteArray sql = database.translateJet(jetSql).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
        const int rows = readAllRows(statement);
        sqlite3_finalize(statement);
        if (rows != expectedRows)
            state.SkipWithError("wrong row count");
    }
}

} // namespace kv::bench
