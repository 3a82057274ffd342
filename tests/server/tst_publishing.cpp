/*
 * Tests for the controller's timed publication of its address, and for its clock, pause and login
 * panels. ServerSite provides a clock advanced by hand and a publisher that records each start in
 * milliseconds. The fixture prepares the database, opens the single listener and sets a complete
 * account, in that order. Tests then step the clock and compare publication seconds: the first
 * publication comes at 20 s, then one at each minute mark. A paused listener, a busy dialog or
 * transfer, or an incomplete account each suppresses publication. Two tests swap in the real
 * registry publisher, one against a local RegistryStandIn and one with no registry hosts
 * configured.
 */
#include "ServerTestSupport.h"

#include "core/ServerTexts.h"

#include "iplookup/IpRegistry.h"
#include "ipregistry/RegistryStandIn.h"
#include "settings/SettingsStore.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

// All three fields are filled. IncompleteAccountNeverStartsAPublication shows that any empty one
// stops publication.
const PublishingAccount Account{QStringLiteral("acct"), QStringLiteral("pw"), QStringLiteral("co")};

// A started console whose single listener is open, with the publishing account set.
class PublishingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // prepare must pass before initListeners. The account is set last so no publication can
        // start before the listener is open.
        ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
        ASSERT_TRUE(controller.initListeners().isEmpty());
        controller.setAccount(Account);
    }

    QList<qint64> publishedAtSeconds() const
    {
        QList<qint64> seconds;
        // Milliseconds are cut to whole seconds, so 60999 ms counts as 60.
        for (qint64 ms : site.publisher->startedAtMs)
            seconds.append(ms / 1000);
        return seconds;
    }

    // Runs the clock to second, one second at a time, calling during(second) before each step.
    void runTo(int second, const std::function<void(int)>& during = {})
    {
        // The target is absolute clock time, not a span. runTo(30) after runTo(10) therefore
        // advances 20 more one-second steps, and each step lets the timers due on it fire.
        while (site.clock->elapsedMs() < second * 1000LL) {
            // The callback gets the whole second reached before the step. For runTo(3) it sees 0,
            // 1, 2.
            if (during)
                during(int(site.clock->elapsedMs() / 1000));
            site.clock->advance(1s);
        }
    }

    ServerSite site;
    ServerController controller{site.controllerOptions()};
};

} // namespace

TEST_F(PublishingTest, FirstAtTwentySecondsThenEverySixty)
{
    runTo(200);
    // The minute ticks at 60, 120 and 180 are not shifted by the first publication at 20.
    EXPECT_EQ(publishedAtSeconds(), (QList<qint64>{20, 60, 120, 180}));
    EXPECT_EQ(site.publisher->accounts.first(), Account);
    // After a publication the address panel shows the prefix followed by the address the publisher
    // reported.
    EXPECT_EQ(controller.statusText(StatusPanel::Address), texts::LocalAddressPrefix + QStringLiteral("203.0.113.7"));
}

TEST_F(PublishingTest, PausedAtTheFirstTickAndResumedBeforeTheMinute)
{
    runTo(10);
    // The pause starts at 10 s, before the first publication is due.
    ASSERT_TRUE(controller.togglePause());
    runTo(30);
    EXPECT_TRUE(site.publisher->startedAtMs.isEmpty());
    ASSERT_TRUE(controller.togglePause());
    runTo(130);
    // After the resume at 30 s the first publication comes at 40, followed by the minute ticks at
    // 60 and 120.
    EXPECT_EQ(publishedAtSeconds(), (QList<qint64>{40, 60, 120}));
}

TEST_F(PublishingTest, DialogOpenUntilJustBeforeTheMinuteLeavesTheFirstPublicationToTheTwentySecondTimer)
{
    // The dialog stays busy through the 20-second mark and is released at 59 s, so publications
    // start only from 60.
    controller.setDialogBusy(true);
    runTo(59);
    controller.setDialogBusy(false);
    runTo(200);
    EXPECT_EQ(publishedAtSeconds(), (QList<qint64>{60, 120, 180}));
}

TEST_F(PublishingTest, NothingWhileADialogOrTheTransferIsBusyOrTheListenerIsClosed)
{
    // Keeps exactly the ports the maintenance close shut, so that the matching off call reopens
    // only those.
    QList<int> closedByMaintenance;
    struct Blocker {
        const char* name;
        std::function<void(ServerController&)> on;
        std::function<void(ServerController&)> off;
    };
    const Blocker blockers[] = {
        {"dialog", [](ServerController& c) { c.setDialogBusy(true); }, [](ServerController& c) { c.setDialogBusy(false); }},
        {"transfer", [](ServerController& c) { c.setTransferBusy(true); },
         [](ServerController& c) { c.setTransferBusy(false); }},
        {"maintenance", [&](ServerController& c) { closedByMaintenance = c.closeOpenListeners(); },
         [&](ServerController& c) { c.reopenListeners(closedByMaintenance); }},
    };
    for (const Blocker& blocker : blockers) {
        SCOPED_TRACE(blocker.name);
        // Each blocker gets a new site and controller, so one blocker's flags or closed ports
        // cannot affect the next. The fixture's controller plays no part here.
        ServerSite site;
        ServerController controller(site.controllerOptions());
        controller.prepare();
        controller.initListeners();
        controller.setAccount(Account);
        // After 20 s the single publication counted by the next check has happened.
        site.clock->advance(20s);   // the first publication
        blocker.on(controller);
        // 300 s covers five minute ticks while blocked, and the count must stay at one.
        site.clock->advance(300s);
        EXPECT_EQ(site.publisher->startedAtMs.size(), 1);
        blocker.off(controller);
        // One more minute after unblocking adds exactly one publication.
        site.clock->advance(60s);
        EXPECT_EQ(site.publisher->startedAtMs.size(), 2);
    }
}

TEST_F(PublishingTest, IncompleteAccountNeverStartsAPublication)
{
    // Each account misses one field. The last one is entirely empty.
    const PublishingAccount incomplete[] = {{{}, "pw", "co"}, {"acct", {}, "co"}, {"acct", "pw", {}}, {}};
    for (const PublishingAccount& account : incomplete) {
        controller.setAccount(account);
        // Both the timers and a direct publishAddress call get their chance with each incomplete
        // account.
        site.clock->advance(200s);
        controller.publishAddress();
    }
    EXPECT_TRUE(site.publisher->startedAtMs.isEmpty());
    // The first timer counts as done even though it published nothing, so later ticks are minute
    // ticks.
    EXPECT_TRUE(controller.isFirstPublicationDone()) << "the first timer did its run, without a publication";
}

TEST_F(PublishingTest, TransferBusyFlagIsClearedAfterSixHundredTicks)
{
    controller.setTransferBusy(true);
    // The busy flag survives 600 one-second ticks and is cleared only on the 601st, which also
    // leaves the transfer disabled.
    site.clock->advance(600s);
    EXPECT_TRUE(controller.isTransferBusy());
    site.clock->advance(1s);
    EXPECT_FALSE(controller.isTransferBusy());
    EXPECT_TRUE(controller.isTransferDisabled());
}

TEST_F(PublishingTest, ClockShowsTheTimeEverySecond)
{
    site.clock->advance(1s);
    // The clock panel is refreshed on every one-second tick. An hour later it shows the hour moved
    // on.
    EXPECT_EQ(controller.statusText(StatusPanel::Clock), QStringLiteral("2024年05月06日 09:00:01"));
    site.clock->advance(3600s);
    EXPECT_EQ(controller.statusText(StatusPanel::Clock), QStringLiteral("2024年05月06日 10:00:01"));
}

TEST_F(PublishingTest, PauseShowsInPanelThreeAndResumeEmptiesIt)
{
    EXPECT_EQ(controller.pauseCommandText(), texts::PauseCommand);
    // Pausing closes the selected listener and switches the command caption to ResumeCommand.
    ASSERT_TRUE(controller.togglePause());
    EXPECT_FALSE(controller.selectedListenerOpen());
    EXPECT_EQ(controller.pauseCommandText(), texts::ResumeCommand);
    site.clock->advance(1s);
    // The connections panel shows PausedStatus only after the next tick, and it is emptied on the
    // tick after the resume.
    EXPECT_EQ(controller.statusText(StatusPanel::Connections), texts::PausedStatus);

    ASSERT_TRUE(controller.togglePause());
    EXPECT_TRUE(controller.selectedListenerOpen());
    EXPECT_EQ(controller.pauseCommandText(), texts::PauseCommand);
    site.clock->advance(1s);
    EXPECT_TRUE(controller.statusText(StatusPanel::Connections).isEmpty());
}

TEST_F(PublishingTest, LoginChecksStoresAndPublishesAtOnce)
{
    // The head-office credentials live under the LS values of the same settings key. A login that
    // repeats them is refused.
    SettingsKey net = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"));
    net.writeString("LSServer", "head");
    net.writeString("LSPWD", "hpw");
    net.writeString("LSCompany", "hco");

    EXPECT_EQ(controller.login({"acct", {}, "co"}), ServerController::LoginResult::Incomplete);
    EXPECT_EQ(controller.login({"head", "hpw", "hco"}), ServerController::LoginResult::SameAsHeadOffice);
    EXPECT_TRUE(site.publisher->startedAtMs.isEmpty());
    // A complete login that differs from the head office publishes at once, without waiting for a
    // timer, and stores the account under the ServerFB values.
    EXPECT_EQ(controller.login({"a2", "p2", "c2"}), ServerController::LoginResult::Published);
    EXPECT_EQ(site.publisher->startedAtMs.size(), 1);
    EXPECT_EQ(net.readString("ServerFBServer"), QStringLiteral("a2"));
    EXPECT_EQ(net.readString("ServerFBPWD"), QStringLiteral("p2"));
    EXPECT_EQ(net.readString("ServerFBCompany"), QStringLiteral("c2"));
    EXPECT_EQ(PublishingAccount::load(), (PublishingAccount{"a2", "p2", "c2"}));

    // Clearing keeps all six values present but empty, for both the publishing and the head-office
    // sets.
    ASSERT_TRUE(controller.clearAccounts());
    for (const char* name : {"ServerFBServer", "ServerFBPWD", "ServerFBCompany", "LSServer", "LSPWD", "LSCompany"}) {
        EXPECT_TRUE(net.hasValue(name)) << name;
        EXPECT_TRUE(net.readString(name).isEmpty()) << name;
    }
    EXPECT_FALSE(controller.account().isComplete());
}

TEST(RegistryPublisherTest, RegistersThenShowsTheLookedUpAddress)
{
    ServerSite site;
    RegistryStandIn registry;
    ASSERT_TRUE(registry.isListening());
    SettingsKey config = SettingsKey::open(QString::fromLatin1(IpRegistryConfig::settingsKeyPath));
    for (const char* host : {"PrimaryHost", "SecondaryHost"})
        config.writeString(host, "127.0.0.1");
    config.writeString("Port", QString::number(registry.port()));

    ControllerOptions options = site.controllerOptions();
    // With no publisher given, the controller builds its own registry publisher.
    options.publisher = nullptr;   // the real one
    ServerController controller(options);
    controller.prepare();
    controller.initListeners();
    controller.setAccount(Account);
    controller.publishAddress();
    // The real publication is asynchronous, so the test waits up to 10 s for the address panel to
    // fill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusText(StatusPanel::Address).isEmpty(); }, 10000));
    const QString shown = controller.statusText(StatusPanel::Address);
    EXPECT_TRUE(shown.startsWith(texts::LocalAddressPrefix)) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("127.0.0.1"))) << qPrintable(shown);
    const QList<QByteArray> requests = registry.requests();
    // At least two requests reach the registry: a regupdate first and a query last.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(RegistryQuery::parse(requests.first()).action, QByteArray("regupdate"));
    EXPECT_EQ(RegistryQuery::parse(requests.last()).action, QByteArray("query"));
}

// No registry host is built in: a site that has not named its own publishes nothing anywhere.
TEST(RegistryPublisherTest, NothingIsPublishedUntilTheSiteNamesItsRegistryHosts)
{
    ServerSite site;
    ControllerOptions options = site.controllerOptions();
    // No registry hosts are written to the settings here.
    options.publisher = nullptr;   // the real one
    ServerController controller(options);
    QSignalSpy started(&controller, &ServerController::publicationStarted);
    ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
    ASSERT_TRUE(controller.initListeners().isEmpty());
    controller.setAccount(Account);

    controller.publishAddress();
    site.clock->advance(200s);
    // Lets any queued work run before checking that nothing was started or shown.
    QTest::qWait(100);

    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(controller.statusText(StatusPanel::Address).isEmpty());
}
