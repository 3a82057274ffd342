#pragma once
// A front desk and back office on a real server, reached through an InterposingProxy and KVDesk's
// own connection procedure (ServerConnection, with its settlement of lost saves and its exception
// handler), so that a test can lose the answer of one save, or the save itself, at will.
#include "client/MainWindowFixture.h"
#include "common/server/SaveRequests.h"
#include "stock/StockTestSupport.h"

#include "framework/connection/LostSaveSettlement.h"
#include "framework/connection/ServerConnection.h"
#include "framework/session/ExceptionHandler.h"
#include "members/MemberWindows.h"

#include <QSignalSpy>

namespace kv::test {

class ExactlyOnceDesk : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        session().UserAutID = 1;
        session().ShiftAutID = 7;
        session().ShiftUserAutID = 1;
        members::installMemberDialogs(session(), client.dm);
        session().dialogs().askGathReturn = [](Money due) {
            return GathReturnAnswer{true, due.format(u"0.00"), QStringLiteral("0.00"), QStringLiteral("现金"), QString()};
        };
        session().dialogs().askGathReturnEx = session().dialogs().askGathReturn;
        connectThroughProxy();
    }

    void TearDown() override
    {
        connection.reset();
        handler.reset();
        StockTest::TearDown();
    }

    // KVDesk's connection procedure, to the server behind the proxy.
    void connectThroughProxy()
    {
        connection.reset();
        handler = std::make_unique<ExceptionHandler>(session(), [] {});
        connection = std::make_unique<ServerConnection>(session(), client.dm, *handler, nullptr);
        ended = std::make_unique<QSignalSpy>(connection.get(), &ServerConnection::lost);
        useServer(proxy->port());
        ASSERT_TRUE(connection->ConnectServer());
    }

    // A member card of stored value; returns its Aut_ID.
    qint64 addCard(const QString& number, const char* balance)
    {
        serverSql(QStringLiteral("insert into P_VIP(P_VIP,VIPName,VIPType,VIPStatus,VIPMoney,VIPRecord,VIPNoRecord,VIPUseRecord,"
                                 "VIPTimes,VIPUseTimes,VIPTotal,Discount,VIPMobile,EFD) "
                                 "values(?,?,'储值卡','正常使用',?,200,200,0,0,0,0,1,?,'总店')"),
                  {number, QStringLiteral("会员") + number, money(balance).toDouble(), QStringLiteral("1390000") + number});
        return serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP=?"), {number}).toLongLong();
    }

    // The texts of the messages the operator was shown.
    QStringList shown() const { return client.ui.prompter->messages(); }

    std::unique_ptr<InterposingProxy> proxy = proxyBefore(server.port());
    std::unique_ptr<ExceptionHandler> handler;
    std::unique_ptr<ServerConnection> connection;
    std::unique_ptr<QSignalSpy> ended;
};

} // namespace kv::test
