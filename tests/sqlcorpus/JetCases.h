#pragma once
// Tables of Jet statements with the value Jet gives, run as a client runs them: through a
// connection to the server.
#include "common/server/TestServer.h"
#include "remote/Connection.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kv::test {

// One statement and what Jet gives for it: rows joined by "; ", cells by "|", NULL for Null,
// dates as yyyy-MM-dd (with the time when it is not midnight), money and numbers as plain
// decimals, booleans as True or False. "error: text" expects a failure whose message holds the
// text. type, when given, is the type the first column must reach the client with; columns, when
// given, the result's column names joined by "|".
struct JetCase {
    const char* sql;
    const char* expected;
    std::optional<remote::FieldType> type = std::nullopt;
    bool ordered = true;
    const char* columns = nullptr;
};

// What a client sees of a result: the type of the first column, the names and types of all, the
// rows as text; or the server's message.
struct JetResult {
    std::optional<remote::FieldType> type;
    QStringList columns;
    QList<remote::FieldType> types;
    QStringList rows;
    QString error;
};

QString jetCellText(const QVariant& value);
JetResult openJet(remote::Connection& connection, const QString& sql, const QVariantList& params = {});
void expectJetCases(remote::Connection& connection, const std::vector<JetCase>& cases);

// A suite of such tables over one server with the demonstration rows and the suite's own rows,
// written by client SQL.
class JetCaseSuite : public ::testing::Test {
protected:
    static void startServer(const QStringList& fixture);
    static void TearDownTestSuite();
    static int execute(const QString& sql);
    static void expectAll(const std::vector<JetCase>& cases) { expectJetCases(*s_connection, cases); }

    static inline std::unique_ptr<TestServer> s_server;
    static inline std::unique_ptr<remote::Connection> s_connection;
};

} // namespace kv::test
