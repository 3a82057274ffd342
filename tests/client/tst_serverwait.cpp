// A server that stops answering under an open KVDesk: the busy cursor and the waiting window, the
// "断开" button and the call time-out, each ending in the lost-connection handling with nothing of
// the cut-off transaction stored.
#include "client/DeskTestSupport.h"
#include "client/FreezingProxy.h"
#include "framework/connection/NetSettings.h"
#include "framework/connection/ServerWait.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

const QString Marker = QStringLiteral("等待测试");

class ServerWait : public ::testing::Test {
protected:
    // Points the client's connection settings at the proxy rather than at the server, so freezing
    // the proxy makes the server look hung. The login seam sets UserAutID to 1 and reports
    // success, so FormShow gets through without a login dialog.
    void SetUp() override
    {
        useServer(proxy.port());
        w.frmMain.seams().login = [](TFrmMain& main) {
            main.session().UserAutID = 1;
            return true;
        };
    }

    void TearDown() override
    {
        // Shutdown runs only when the window is not already ending, so a test whose own steps
        // ended it does not shut it down a second time.
        if (!w.frmMain.isEnding())
            w.frmMain.Shutdown();
    }

    // Begins a transaction that stores a row, then the server hangs and the next call waits.
    std::optional<remote::RemoteError> callIntoAHangingServer()
    {
        // Opens a transaction and inserts a row. It then freezes the proxy, so the update blocks
        // until the time-out or the disconnect button ends it. The resulting error goes to the
        // application's exception handler, just as a real failed call would. A nullopt return
        // means the call came back, and the calling test then fails on its ASSERT_TRUE(error).
        remote::Connection& connection = w.dm.SocketCon();
        connection.dbTran();
        connection.execute(QStringLiteral("DPSQL"), QStringLiteral("insert into B_BaseType(BType,TName) values(?,?)"),
                           {Marker, Marker});
        // The proxy freezes only after the insert, so the server already holds that row inside the
        // open transaction when the update hangs.
        proxy.freeze();
        try {
            connection.execute(QStringLiteral("DPSQL"), QStringLiteral("update B_BaseType set TName='x' where BType=?"),
                               {Marker});
        } catch (const remote::RemoteError& error) {
            w.frmMain.exceptionHandler().handle(error);
            return error;
        }
        return std::nullopt;
    }

    // The server rolled the cut-off transaction back: its write lock is free and the row is gone.
    void expectNothingStored()
    {
        // Waits up to 5000 ms until the proxy has seen the old client connection close. The checks
        // below only mean something once the server has dropped that connection.
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.clientGone(); }, 5000));
        ASSERT_TRUE(w.dm.SocketCon().isConnected());
        // This statement runs on the new connection, and it would block if the cut-off transaction
        // still held the write lock on B_BaseType. No row needs to match.
        w.dm.SocketCon().execute(QStringLiteral("DPSQL"), QStringLiteral("delete from B_BaseType where BType='nothing'"));
        // A count of zero shows that the insert made inside the cut-off transaction was not kept.
        EXPECT_EQ(storedValue(server, QStringLiteral("select count(*) from B_BaseType where BType=?"), {Marker}).toInt(), 0);
    }

    // Members are built in this order: the proxy needs the server's port, and the window is built
    // last, so it is destroyed before the proxy and the server.
    TestServer server{demoServer()};
    FreezingProxy proxy{server.port()};
    MainWindow w;
};

} // namespace

TEST_F(ServerWait, TheWaitingWindowTakesAllInputAndItsDisconnectRunsTheLossHandling)
{
    // Short timings, so the waiting window and its disconnect offer arrive within the test rather
    // than after the default delays.
    w.frmMain.serverWait().setTiming({200ms, 500ms});
    ASSERT_TRUE(w.frmMain.FormShow());
    // A zero-interval timer ticks on every pass of the ordinary event loop. If the wait ran that
    // loop, the tick count would already be above 0 when the window appears.
    int timerTicks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerTicks; });
    timer.start(0);
    struct Seen {
        bool modal = false;
        bool busyCursor = false;
        // The starting values are the opposite of the expected ones, so if windowShown is never
        // emitted, every check that depends on it fails.
        bool buttonBeforeItsTime = true;
        int ticks = -1;
    } seen;
    QObject::connect(&w.frmMain.serverWait(), &ServerWaitIndicator::windowShown, [&](TFrmServerWait* window) {
        seen.modal = window->isVisible() && QApplication::activeModalWidget() == window;
        seen.busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        seen.buttonBeforeItsTime = window->disconnectButton()->isVisible();
        seen.ticks = timerTicks;
    });
    // Clicks the button the moment it is offered, standing in for the user.
    QObject::connect(&w.frmMain.serverWait(), &ServerWaitIndicator::disconnectOffered, [](TFrmServerWait* window) {
        QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
    });
    // Queues input for the settings dialog that the loss handling opens. It enters the server's
    // own port, not the proxy's, so the reconnection goes around the frozen proxy.
    w.ui.runner->scripts << enterSettings(QString::number(server.port()));

    const std::optional<remote::RemoteError> error = callIntoAHangingServer();

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), remote::ErrorKind::ConnectionLostDuringCall);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_FALSE(seen.buttonBeforeItsTime);
    EXPECT_EQ(seen.ticks, 0) << "no timer runs while a call waits";
    EXPECT_EQ(w.frmMain.serverWait().window(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Message 9351 marks a disconnect by the user, while the time-out test expects 9350; this
    // tells the two endings apart.
    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("9351")});
    EXPECT_TRUE(w.ui.runner->scripts.isEmpty()) << "the settings dialog gets the connection back";
    EXPECT_FALSE(w.frmMain.isEnding());
    expectNothingStored();
}

TEST_F(ServerWait, ACallWithoutAnswerForTheTimeOutIsALostConnection)
{
    // Written before FormShow, so the connection picks up a 1-second time-out, as the assertion
    // that follows confirms.
    net::write(QString::fromLatin1(net::CallTimeout), QStringLiteral("1"));
    ASSERT_TRUE(w.frmMain.FormShow());
    ASSERT_EQ(w.dm.SocketCon().callTimeout(), 1);
    w.ui.runner->scripts << enterSettings(QString::number(server.port()));

    const std::optional<remote::RemoteError> error = callIntoAHangingServer();

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), remote::ErrorKind::ConnectionLostDuringCall);
    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("9350")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(w.frmMain.isEnding());
    expectNothingStored();
}

TEST(CallTimeoutSetting, APositiveNumberOfSecondsElseTheDefault)
{
    TempHome home;
    // Surrounding spaces are trimmed. Empty, zero, negative and non-numeric text all fall back to
    // 120 seconds.
    const std::pair<const char*, int> cases[] = {{"", 120}, {"30", 30}, {" 600 ", 600}, {"0", 120}, {"-5", 120}, {"abc", 120}};
    for (const auto& [text, seconds] : cases) {
        net::write(QString::fromLatin1(net::CallTimeout), QString::fromLatin1(text));
        EXPECT_EQ(net::callTimeoutSeconds(), seconds) << text;
    }
}
