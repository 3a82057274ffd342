#pragma once
// A client session connected to a real server over a fresh company database, with the
// workstation's local databases open.
#include "client/ClientTestSupport.h"
#include "common/server/TestServer.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kv::test {

class ServerSessionTest : public ::testing::Test {
protected:
    explicit ServerSessionTest(TestServerOptions options = {}, SessionFiles files = {})
        : server(options)
        , client(std::move(files))
    {
    }

    void SetUp() override
    {
        client.dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        client.dm.openGridSettings();
    }

    // Our own SQL on the server's database, bypassing the server.
    void serverSql(const QString& sql, const QVariantList& params = {})
    {
        db::Database database = server.openDatabase();
        db::Statement statement = database.prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        statement.execute();
    }

    void localSql(const QString& sql, const QVariantList& params = {})
    {
        db::Statement statement = client.dm.DBDitCon().prepare(sql);
        if (!params.isEmpty())
            statement.bindAll(params);
        statement.execute();
    }

    // The server first: its home must not replace the client's.
    TestServer server;
    ClientSession client;
};

// The demonstration data served and the front desk's operator logged in on the Chinese desktop:
// where the pictures of the desk's windows are taken.
class DemoDeskTest : public ServerSessionTest {
protected:
    DemoDeskTest() : ServerSessionTest(demoOptions()) {}

    static TestServerOptions demoOptions()
    {
        TestServerOptions options;
        options.demoRows = true;
        return options;
    }

    void SetUp() override
    {
        ServerSessionTest::SetUp();
        installChineseDesktop(*qApp);
        client.session.UserID = QStringLiteral("01");
        client.session.UserName = QStringLiteral("前台收银");
        client.session.BranchID = QStringLiteral("总店");
    }
};

} // namespace kv::test
