/*
 * Tests for ServerController's listeners and connections. ServerSite supplies a settings store in
 * which each subkey other than "Settings" describes one port. start() prepares the database, then
 * opens the listeners. Clients are ThreadedClient instances running off the test thread, so the
 * server, which lives in the test thread, keeps serving while tests wait with QTest::qWaitFor. The
 * tests cover the default port and its saved form, port errors, the connection rows and their
 * panel, and host name display. They also cover the idle and transaction time-outs,
 * registered-only hellos, the maintenance scope, reconfiguring ports, and a failed resume.
 */
#include "ServerTestSupport.h"

#include "core/ServerTexts.h"

#include "appserver/ConnectionClock.h"
#include "remote/SocketTransport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

std::unique_ptr<ThreadedClient> connectTo(quint16 port)
{
    // EXPECT rather than ASSERT, so a failed connection is reported while the client is still
    // returned to the test.
    auto client = std::make_unique<ThreadedClient>(port);
    EXPECT_TRUE(client->isConnected());
    return client;
}

bool stillWorks(ThreadedClient& client)
{
    // Tests read a false result as proof that the server has ended that client's connection.
    return client.works();
}

bool waitForRows(ServerController& controller, int count)
{
    // Waits up to 5 s for the exact count, processing events so the server can accept or drop
    // connections meanwhile.
    return QTest::qWaitFor([&] { return controller.connectionCount() == count; }, 5000);
}

class ControllerTest : public ::testing::Test {
protected:
    void start()
    {
        // A fatal failure inside this helper returns only from start(). The calling test goes on
        // after it, although gtest records the failure.
        ASSERT_EQ(controller->prepare(), DatabaseCheck::Passed);
        ASSERT_TRUE(controller->initListeners().isEmpty());
    }

    ServerSite site;
    // Held by pointer so a test can replace the controller with one built from changed options
    // before start().
    std::unique_ptr<ServerController> controller = std::make_unique<ServerController>(site.controllerOptions());
};

} // namespace

TEST_F(ControllerTest, EmptyStoreOpensOnePortAndClosingStoresItAsASubkey)
{
    // With an empty store there is one listener on port 211. It is open and selected, host names
    // are off, and registered-only is on.
    start();
    ASSERT_EQ(controller->listenerCount(), 1);
    EXPECT_EQ(controller->listenerSettings(0).port, 211);
    EXPECT_TRUE(controller->isListenerOpen(0));
    EXPECT_EQ(controller->selectedListener(), 0);
    EXPECT_FALSE(controller->showsHostNames());
    EXPECT_TRUE(controller->isRegisteredOnly());
    EXPECT_TRUE(controller->server(0).sessionOptions().registeredOnly);

    ASSERT_TRUE(controller->saveListeners());
    QStringList subkeys = site.serverSubkeys();
    subkeys.sort();
    // Saving writes the port as subkey "211" next to "Settings", with the default ThreadCacheSize
    // of 10.
    EXPECT_EQ(subkeys, (QStringList{"211", "Settings"}));
    EXPECT_EQ(site.serverValue("211", "ThreadCacheSize"), QStringLiteral("10"));
}

TEST_F(ControllerTest, EveryPortSubkeyBecomesAnOpenListener)
{
    site.setServerValue("211", "Port", "211");
    // Subkey "3000" holds only a Timeout, yet it still becomes a listener on port 3000. Its
    // Timeout of 2 is read as minutes.
    site.setServerValue("3000", "Timeout", "2");
    site.setServerValue("Settings", "ShowHost", "1");
    start();
    ASSERT_EQ(controller->listenerCount(), 2);
    EXPECT_EQ(controller->listenerSettings(0).port, 211);
    EXPECT_EQ(controller->listenerSettings(1).port, 3000);
    EXPECT_EQ(controller->server(1).listener().timeoutMinutes, 2);
    EXPECT_TRUE(controller->isListenerOpen(0) && controller->isListenerOpen(1));
    EXPECT_TRUE(controller->showsHostNames());
}

TEST(ControllerOpenTest, PortThatCannotOpenIsReportedAndTheOthersOpen)
{
    QTcpServer occupant;
    // Occupies a local port so that one listener is certain to fail to open.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
    const quint16 taken = occupant.serverPort();
    ServerSite site;
    site.setServerValue("211", "Port", "211");
    site.setServerValue("3000", "Port", "3000");
    ControllerOptions options = site.controllerOptions();
    // Port 211 is sent to the occupied port. Every other port is given 0 and is expected to open.
    options.openPort = [taken](quint16 port) { return port == 211 ? taken : quint16(0); };
    ServerController controller(options);
    controller.prepare();
    const QStringList errors = controller.initListeners();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Error opening port 211 with error: "))) << qPrintable(errors.first());
    // The error text carries some detail after the fixed prefix.
    EXPECT_GT(errors.first().size(), QStringLiteral("Error opening port 211 with error: ").size());
    EXPECT_FALSE(controller.isListenerOpen(0));
    // A failing port does not keep the other listeners from opening.
    EXPECT_TRUE(controller.isListenerOpen(1));
}

TEST_F(ControllerTest, RowsFollowTheConnectionsAndPanelThreeCountsThem)
{
    start();
    const quint16 port = controller->server(0).port();
    auto first = connectTo(port);
    auto second = connectTo(port);
    ASSERT_TRUE(waitForRows(*controller, 2));
    EXPECT_EQ(controller->statusText(StatusPanel::Connections), QStringLiteral("2 current connections"));
    const QAbstractItemModel& rows = controller->connections();
    EXPECT_EQ(rows.data(rows.index(0, ConnectionListModel::PortColumn)).toString(), QString::number(port));
    EXPECT_EQ(rows.data(rows.index(0, ConnectionListModel::AddressColumn)).toString(), QStringLiteral("127.0.0.1"));
    // With host names off, the host column shows HostNotShown and no lookup is made.
    EXPECT_EQ(rows.data(rows.index(0, ConnectionListModel::HostColumn)).toString(), texts::HostNotShown);
    EXPECT_FALSE(rows.data(rows.index(0, ConnectionListModel::ActivityColumn)).toString().isEmpty());
    EXPECT_EQ(site.hostNames->lookups, 0);

    first.reset();
    // Dropping the client removes its row, and the panel count follows.
    ASSERT_TRUE(waitForRows(*controller, 1));
    EXPECT_EQ(controller->statusText(StatusPanel::Connections), QStringLiteral("1 current connections"));
    // Disconnecting row 0, which now belongs to the second client, ends that client's connection.
    controller->disconnectRows({0});
    ASSERT_TRUE(waitForRows(*controller, 0));
    EXPECT_FALSE(stillWorks(*second));
}

TEST_F(ControllerTest, HostNamesAreLookedUpOnlyWhenShown)
{
    start();
    auto client = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 1));
    const QAbstractItemModel& rows = controller->connections();
    const QModelIndex host = rows.index(0, ConnectionListModel::HostColumn);

    controller->setShowHostNames(true);
    // The first switch-on finds no name for the address and shows UnknownHost.
    EXPECT_EQ(rows.data(host).toString(), texts::UnknownHost);
    site.hostNames->names.insert(QStringLiteral("127.0.0.1"), QStringLiteral("desk-1"));
    // Switching on again looks the address up anew and picks up the name added since.
    controller->setShowHostNames(true);
    EXPECT_EQ(rows.data(host).toString(), QStringLiteral("desk-1"));
    auto another = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 2));
    // A connection made while names are shown gets its name looked up straight away.
    EXPECT_EQ(rows.data(rows.index(1, ConnectionListModel::HostColumn)).toString(), QStringLiteral("desk-1"));
    controller->setShowHostNames(false);
    EXPECT_EQ(rows.data(host).toString(), texts::HostNotShown);
}

TEST_F(ControllerTest, IdleTimeOutOfTheStoreClosesAnIdleClientAtTheNextCheck)
{
    struct ClockGuard {
        // ConnectionClock is shared across tests, so it is reset even when an assertion ends the
        // test early.
        ~ClockGuard() { ConnectionClock::reset(); }
    } clockGuard;
    // A 1-minute idle time-out, with the idle check run every 50 ms.
    site.setServerValue("Settings", "Timeout", "1");
    ControllerOptions options = site.controllerOptions();
    options.idleCheckIntervalMs = 50;
    controller = std::make_unique<ServerController>(options);
    start();
    auto idle = connectTo(controller->server(0).port());
    auto busy = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 2));

    // At 30 s neither client has passed the minute. The busy client's call renews its activity.
    ConnectionClock::advance(30);
    ASSERT_TRUE(stillWorks(*busy));
    QTest::qWait(200);
    EXPECT_EQ(controller->connectionCount(), 2) << "closed before the time-out";
    // The idle client reaches 61 s and passes the minute. The busy client was active at 30 s, so
    // it has been idle only 31 s.
    ConnectionClock::advance(31);
    ASSERT_TRUE(stillWorks(*busy));
    ASSERT_TRUE(waitForRows(*controller, 1));
    EXPECT_FALSE(stillWorks(*idle));
    EXPECT_TRUE(stillWorks(*busy));
}

TEST_F(ControllerTest, RegisteredOnlyRefusesOtherClassesUntilSwitchedOff)
{
    start();
    // The hello of another class, answered on a thread of its own: the server lives in this one.
    const auto helloAs = [&](const QString& service) {
        remote::Reply reply;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            remote::SocketTransport transport;
            transport.connectToHost(QStringLiteral("127.0.0.1"), controller->server(0).port(), 5000);
            remote::HelloRequest hello;
            hello.service = service;
            reply = transport.call(hello);
        }));
        thread->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 10000));
        thread->wait();
        return reply;
    };
    const remote::Reply refused = helloAs(QStringLiteral("Other.Server"));
    ASSERT_TRUE(std::holds_alternative<remote::ErrorReply>(refused));
    // With registered-only on, a hello for another service class is refused with
    // ErrorKind::Refused.
    EXPECT_EQ(std::get<remote::ErrorReply>(refused).kind, remote::ErrorKind::Refused);

    controller->setRegisteredOnly(false);
    EXPECT_TRUE(std::holds_alternative<remote::HelloReply>(helloAs(QStringLiteral("Other.Server"))));
    ASSERT_TRUE(controller->saveListeners());
    // The switch-off is saved under Settings as RegisteredOnly = "0".
    EXPECT_EQ(site.serverValue("Settings", "RegisteredOnly"), QStringLiteral("0"));
}

TEST_F(ControllerTest, MaintenanceScopeClosesEveryListenerAndRestoresThem)
{
    site.setServerValue("211", "Port", "211");
    site.setServerValue("3000", "Port", "3000");
    start();
    // Listener 1 is closed before the scope, so the restore must leave it closed.
    controller->closeListener(1);   // paused before: stays closed
    auto client = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 1));
    {
        // A scope opened with true closes every listener and returns only after their connections
        // have ended.
        MaintenanceScope scope(*controller, true);
        EXPECT_TRUE(controller->isDialogBusy());
        EXPECT_FALSE(controller->isListenerOpen(0));
        EXPECT_EQ(controller->server(0).connectionCount(), 0) << "returns only when the connections ended";
        EXPECT_FALSE(stillWorks(*client));
    }
    EXPECT_FALSE(controller->isDialogBusy());
    // Leaving the scope reopens only the listeners that were open when it began.
    EXPECT_TRUE(controller->isListenerOpen(0));
    EXPECT_FALSE(controller->isListenerOpen(1));
    ASSERT_TRUE(waitForRows(*controller, 0));

    {
        // A scope opened with false marks the dialog busy but leaves the listeners open.
        MaintenanceScope scope(*controller, false);
        EXPECT_TRUE(controller->isDialogBusy());
        EXPECT_TRUE(controller->isListenerOpen(0));
    }
    EXPECT_FALSE(controller->isDialogBusy());
}

TEST_F(ControllerTest, PortsAreAddedReconfiguredAndRemoved)
{
    start();
    // The new listener is appended at index 1 and selected. It opens only when saved and takes a
    // ThreadCacheSize of 10.
    const int added = controller->addListener(4000);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(controller->selectedListener(), 1);
    EXPECT_FALSE(controller->isListenerOpen(1)) << "a new port opens only when saved";
    EXPECT_EQ(controller->listenerSettings(1).threadCacheSize, 10);

    auto client = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 1));
    ListenerSettings changed = controller->listenerSettings(0);
    changed.port = 4100;
    changed.timeoutMinutes = 9;
    QString error;
    // Reconfiguring reopens the listener on the new port with the new time-out and ends its
    // existing connections.
    ASSERT_TRUE(controller->reconfigureListener(0, changed, &error)) << qPrintable(error);
    EXPECT_TRUE(controller->isListenerOpen(0));
    EXPECT_EQ(controller->listenerSettings(0).port, 4100);
    EXPECT_EQ(controller->server(0).listener().timeoutMinutes, 9);
    ASSERT_TRUE(waitForRows(*controller, 0)) << "the connections of a re-configured port end";

    auto another = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 1));
    // Removing index 0 shifts port 4000 to index 0, and the selection follows it. The rows of the
    // removed port go, and its client's connection ends.
    controller->removeListener(0);
    EXPECT_EQ(controller->listenerCount(), 1);
    EXPECT_EQ(controller->listenerSettings(0).port, 4000);
    EXPECT_EQ(controller->selectedListener(), 0);
    EXPECT_EQ(controller->connectionCount(), 0) << "the removed port's rows go with it";
    EXPECT_FALSE(stillWorks(*another));

    ASSERT_TRUE(controller->saveListeners());
    QStringList subkeys = site.serverSubkeys();
    subkeys.sort();
    // Only port 4000 remains after saving. The subkey of the removed port is gone.
    EXPECT_EQ(subkeys, (QStringList{"4000", "Settings"}));
}

TEST_F(ControllerTest, TheLimitOfAnIdleTransactionComesFromTheStore)
{
    // The empty subkey sets the value at the root of the server key, giving a limit of 1 second
    // for an idle transaction.
    site.setServerValue({}, "TransactionIdleSeconds", "1");
    start();
    auto waiting = connectTo(controller->server(0).port());
    auto other = connectTo(controller->server(0).port());
    ASSERT_TRUE(waitForRows(*controller, 2));

    ASSERT_TRUE(waiting->beginTransaction());

    // Within the 5 s wait the idle transaction is expected to be rolled back and its connection
    // ended, while the other client keeps working.
    EXPECT_TRUE(waitForRows(*controller, 1)) << "the transaction was not rolled back after a second";
    EXPECT_FALSE(stillWorks(*waiting));
    EXPECT_TRUE(stillWorks(*other));
}

TEST(ControllerPauseTest, AResumeThatCannotOpenThePortKeepsTheServerPausedAndItsCaption)
{
    // The probe finds a free local port and releases it. openPort then sends every listener to
    // that port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    ServerSite site;
    ControllerOptions options = site.controllerOptions();
    options.openPort = [port](quint16) { return port; };
    ServerController controller(options);
    ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
    ASSERT_TRUE(controller.initListeners().isEmpty());
    QSignalSpy captions(&controller, &ServerController::pauseCommandChanged);
    // Pausing closes the listener and emits one caption change.
    ASSERT_TRUE(controller.togglePause());
    ASSERT_EQ(controller.pauseCommandText(), texts::ResumeCommand);
    QTcpServer occupant;
    // Occupying the port makes the next resume fail.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, port));

    QString error;
    // The failed resume reports an error starting with "Error opening port". It keeps the Resume
    // caption and the closed listener, and emits no further caption change.
    EXPECT_FALSE(controller.togglePause(&error));

    EXPECT_TRUE(error.startsWith(QStringLiteral("Error opening port"))) << qPrintable(error);
    EXPECT_EQ(controller.pauseCommandText(), texts::ResumeCommand);
    EXPECT_EQ(captions.count(), 1);
    EXPECT_FALSE(controller.selectedListenerOpen());
    occupant.close();
    // Once the port is free again, the resume opens the listener and emits a second caption
    // change.
    EXPECT_TRUE(controller.togglePause());
    EXPECT_EQ(controller.pauseCommandText(), texts::PauseCommand);
    EXPECT_TRUE(controller.selectedListenerOpen());
    EXPECT_EQ(captions.count(), 2);
}
