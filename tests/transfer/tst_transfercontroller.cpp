// The transfer in the console's thread: the switch, the login and the account check, the
// schedule, the two timers, the buttons and TransferBusy around the worker's jobs.
#include "TransferTestSupport.h"

#include "transfer/core/BranchSteps.h"
#include "transfer/core/TransferTexts.h"

#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"

#include "db/Database.h"
#include "remote/Protocol.h"
#include "settings/SettingsStore.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;
using namespace std::chrono_literals;

namespace {

const QString Guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");

// Steps that record that they ran, in any thread.
class RecordedSteps {
public:
    // Builds a table in which each step from 0 through UploadBranchStock appends itself and its
    // branch name to m_ran. The lambdas capture this, so this object must outlive every controller
    // that runs the table.
    std::shared_ptr<StepTable> table()
    {
        auto steps = std::make_shared<StepTable>();
        // Covers the same range of steps that ProvideEveryStep checks against branchTransferSteps.
        for (int step = 0; step <= int(TransferStep::UploadBranchStock); ++step) {
            steps->provide(TransferStep(step), [this, step](StepContext& context) {
                // Steps run in the worker's thread while take() runs in the test's thread, so both
                // sides lock m_mutex.
                const QMutexLocker lock(&m_mutex);
                m_ran.append({TransferStep(step), context.branchName()});
            });
        }
        return steps;
    }
    // Returns the steps in the order they ran, without their branch names, and empties the record.
    // Each call therefore sees only what ran since the call before it.
    QList<TransferStep> take()
    {
        const QMutexLocker lock(&m_mutex);
        QList<TransferStep> steps;
        for (const auto& [step, branch] : std::as_const(m_ran))
            steps.append(step);
        m_ran.clear();
        return steps;
    }

private:
    QMutex m_mutex;
    // One entry per step run, in run order. Guarded by m_mutex.
    QList<std::pair<TransferStep, QString>> m_ran;
};

class TransferControllerTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // Stops before registeredServer when the base set-up has already failed fatally.
        if (HasFatalFailure())
            return;
        server = registeredServer(Guid);
    }

    // Builds the controller on the first call only. Later calls return the same controller and
    // ignore steps, so a test that needs other steps resets m_controller first, as
    // AFailedStepSaysInTheLogThatTheRunStopped does.
    TransferController& controller(std::shared_ptr<const StepTable> steps = namingSteps())
    {
        if (!m_controller)
            m_controller = std::make_unique<TransferController>(*server, prompts, TransferOptions{steps, branchClock.function()});
        return *m_controller;
    }

    // The text is pasted into the UPDATE unchanged, so callers write SQL assignments such as
    // "isSale = -1, SaleNum = 3" against the sysinf table in the site's sysinit.db.
    void setSchedule(const QString& assignments) const
    {
        db::Database settings = db::Database::open(m_site->home().path(QStringLiteral("sysinit.db")));
        settings.exec(QStringLiteral("UPDATE sysinf SET %1").arg(assignments));
    }

    // Dereferences m_controller, so controller() must have been called first. Gives the worker up
    // to 20 s to finish.
    bool idleWorker() { return QTest::qWaitFor([this] { return !m_controller->isRunning(); }, 20000); }

    // One tick of the manual clock, then the job it started (if any) to its end.
    void advance(std::chrono::milliseconds by)
    {
        m_site->clock->advance(by);
        // An ASSERT in a void helper returns only from advance; the failure is still recorded and
        // the test goes on.
        ASSERT_TRUE(idleWorker());
    }

    std::unique_ptr<ServerController> server;
    // Reset this to make the next controller() call build a controller with a different step
    // table.
    std::unique_ptr<TransferController> m_controller;
    RecordedSteps recorded;
};

} // namespace

TEST_F(TransferControllerTest, WithTheTransferIdleNothingRuns)
{
    // Turns the transfer off before a new server is built. The server from SetUp is replaced so
    // that the new one starts with the setting, which isTransferDisabled then confirms.
    SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings"))
        .writeString(QString::fromLatin1(TransferEnabledValue), QStringLiteral("0"));
    server = std::make_unique<ServerController>(m_site->controllerOptions());
    server->prepare();
    ASSERT_TRUE(server->initListeners().isEmpty());
    EXPECT_TRUE(server->isTransferDisabled());
    // Gives BaseData a start run and Sales a 3-tick interval. An empty result then shows that the
    // switch stops them, not that the schedule was empty.
    setSchedule(QStringLiteral("isBase = -1, BaseisOpen = -1, isSale = -1, SaleNum = 3"));
    TransferController& transfer = controller(recorded.table());
    transfer.setAccount(account());
    transfer.start();
    EXPECT_FALSE(transfer.isStartTimerActive());
    // Sets the connected status that scheduled runs otherwise wait for, as
    // RunAtStartOnceThenEachItemByItsTicks shows.
    server->setTransferStatus(texts::ChainAccountConnected);
    for (int minute = 0; minute < 10; ++minute)
        advance(60s);
    transfer.checkChainAccount();
    // Gives any queued work time to start before the record is checked.
    QTest::qWait(50);
    EXPECT_TRUE(recorded.take().isEmpty());
    EXPECT_FALSE(transfer.isRunning());
    // An account check would have replaced this hand-set status.
    EXPECT_EQ(server->statusText(StatusPanel::Transfer), texts::ChainAccountConnected) << "no account check ran";
}

TEST_F(TransferControllerTest, LoginChecksInOrderAndStoresTheAccount)
{
    TransferController& transfer = controller();
    QSignalSpy finished(&transfer, &TransferController::loginFinished);
    const PublishingAccount own{QStringLiteral("own"), QStringLiteral("pw"), QStringLiteral("本店")};
    server->setAccount(own);
    struct Case {
        const char* name;
        PublishingAccount account;
        QString port;
        QString message;
    };
    // Each row lacks the first field that login checks: company, then account, then password, then
    // port. The first row lacks all four yet yields only CompanyMissing, so checking stops at the
    // first failure. A port of " " counts as missing.
    const Case cases[] = {
        {"nothing", {}, {}, texts::CompanyMissing},
        {"no company", {"fd", "pw", {}}, "211", texts::CompanyMissing},
        {"no account", {{}, "pw", "连锁公司"}, "211", texts::AccountMissing},
        {"no password", {"fd", {}, "连锁公司"}, "211", texts::PasswordMissing},
        {"no port", {"fd", "pw", "连锁公司"}, " ", texts::PortMissing},
        {"the own publishing account", own, "211", texts::SameAsHeadOffice},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        prompts.messages.clear();
        transfer.login({row.account, row.port});
        EXPECT_EQ(prompts.messages, QStringList{row.message});
        // Busy is set only while the message is shown, so it is clear again after every rejected
        // login.
        EXPECT_FALSE(server->isTransferBusy()) << "busy only while the message was shown";
    }
    // loginFinished is emitted for rejected logins too: one per case.
    EXPECT_EQ(finished.size(), std::size(cases));
    // No rejected login stores anything in the net settings.
    EXPECT_TRUE(netValue(QStringLiteral("LSServer")).isEmpty());

    transfer.login(account());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server->statusText(StatusPanel::Transfer), texts::ChainAccountConnected);
    EXPECT_EQ(netValue(QStringLiteral("LSServer")), QStringLiteral("fd"));
    EXPECT_EQ(netValue(QStringLiteral("LSPWD")), QStringLiteral("pw"));
    EXPECT_EQ(netValue(QStringLiteral("LSCompany")), QStringLiteral("连锁公司"));
    // LSPort takes the port of the test head office, not the 211 default.
    EXPECT_EQ(netValue(QStringLiteral("LSPort")), QString::number(m_headOffice->port()));

    // An account the registry answers with no address.
    m_registry->setFallbackAddress(QByteArray());
    transfer.checkChainAccount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->statusText(StatusPanel::Transfer) == texts::ChainAccountUnreachable; }, 10000));
}

TEST_F(TransferControllerTest, TheScheduleAndThePortLoadFromTheirPlaces)
{
    // StockNum and VIPNum count hours: 4 becomes 240 ticks for DeliveryDownload and 12 becomes 720
    // for MemberHistory. SaleNum counts ticks as given (600). isStore = 0 turns Stock off even
    // though StroeNum is 7.
    setSchedule(QStringLiteral("isVIP = -1, VIPisOpen = 0, VIPNum = 12, isStock = -1, StockisOpen = -1, StockNum = 4,"
                               " isSale = -1, SaleNum = 600, isStore = 0, StroeNum = 7"));
    TransferController& transfer = controller();
    QSignalSpy ports(&transfer, &TransferController::portLoaded);
    transfer.loadSchedule();
    const TransferSchedule& schedule = transfer.schedule();
    EXPECT_TRUE(schedule[ScheduleItem::DeliveryDownload].enabled);
    EXPECT_TRUE(schedule[ScheduleItem::DeliveryDownload].runAtStart);
    EXPECT_EQ(schedule.tickLimit(ScheduleItem::DeliveryDownload), 4 * 60) << "its own interval, not the members'";
    EXPECT_FALSE(schedule[ScheduleItem::MemberHistory].runAtStart);
    EXPECT_EQ(schedule.tickLimit(ScheduleItem::MemberHistory), 12 * 60);
    EXPECT_EQ(schedule.tickLimit(ScheduleItem::Sales), 600);
    EXPECT_FALSE(schedule[ScheduleItem::Stock].enabled);
    // The first load emits the stored LSPort.
    EXPECT_EQ(ports.takeFirst().at(0).value<quint16>(), m_headOffice->port());

    // An empty or non-numeric LSPort falls back to port 211.
    for (const QString& port : {QString(), QStringLiteral("abc")}) {
        setNetValue(QStringLiteral("LSPort"), port);
        transfer.loadSchedule();
        EXPECT_EQ(ports.takeFirst().at(0).value<quint16>(), 211) << port.toStdString();
    }
}

TEST_F(TransferControllerTest, RunAtStartOnceThenEachItemByItsTicks)
{
    // BaseData is enabled with a start run and MemberHistory without one. Sales runs every 3 ticks
    // and Stock every 5, since StroeNum also counts ticks.
    setSchedule(QStringLiteral("isBase = -1, BaseisOpen = -1, BaseNum = 3, isVIP = -1, VIPisOpen = 0,"
                               " isSale = -1, SaleNum = 3, isStore = -1, StroeNum = 5"));
    TransferController& transfer = controller(recorded.table());
    transfer.start();
    transfer.setAccount(account());
    ASSERT_TRUE(transfer.isStartTimerActive());

    // Nothing until the account check has succeeded.
    advance(30s);
    EXPECT_TRUE(recorded.take().isEmpty());
    server->setTransferStatus(texts::ChainAccountConnected);
    advance(30s);
    // The start pass runs only the items marked runAtStart, here BaseData's four steps in this
    // order; members are skipped because VIPisOpen = 0.
    EXPECT_EQ(recorded.take(), (QList<TransferStep>{TransferStep::UpdateMemberRegistrations, TransferStep::DownloadPointsRules,
                                                   TransferStep::DownloadTables, TransferStep::DownloadNewRows}));
    EXPECT_TRUE(transfer.isTickTimerActive());
    // runAtStart is cleared after the pass, which is why a later start tick runs nothing.
    EXPECT_FALSE(transfer.schedule()[ScheduleItem::BaseData].runAtStart);

    // Minute by minute: sales every third, stock every fifth, members and base data each hour.
    QList<QList<TransferStep>> minutes;
    // Index i holds minute i + 1. Sales falls on indexes 2, 5, 8, 11 and 14, and stock on 4, 9 and
    // 14. At index 14 both run, sales first.
    for (int minute = 1; minute <= 15; ++minute) {
        advance(60s);
        minutes.append(recorded.take());
    }
    const QList<TransferStep> sales{TransferStep::UploadSalesHistory, TransferStep::UploadRetailData,
                                    TransferStep::ExchangeStoredValue};
    const QList<TransferStep> stock{TransferStep::UploadBranchStock};
    EXPECT_EQ(minutes[2], sales);
    EXPECT_EQ(minutes[4], stock);
    EXPECT_EQ(minutes[5], sales);
    EXPECT_EQ(minutes[14], sales + stock);
    EXPECT_TRUE(minutes[0].isEmpty() && minutes[3].isEmpty());
    // MemberHistory's counter has climbed one per tick without reaching its limit. Sales was reset
    // to 0 by its run at the 15th tick.
    EXPECT_EQ(transfer.tickCount(ScheduleItem::MemberHistory), 15);
    EXPECT_EQ(transfer.tickCount(ScheduleItem::Sales), 0);
    EXPECT_FALSE(server->isTransferBusy());

    // The start pass runs its items once per run of the program.
    advance(30s);
    EXPECT_TRUE(recorded.take().isEmpty());
}

TEST_F(TransferControllerTest, ALogOfMoreThanAThousandLinesIsEmptiedAtTheNextTick)
{
    TransferController& transfer = controller(recorded.table());
    transfer.start();
    server->setTransferStatus(texts::ChainAccountConnected);
    advance(30s);
    ASSERT_TRUE(transfer.isTickTimerActive());
    // Tests the boundary: 1000 lines survive a tick, 1001 are cleared at the next one.
    for (int lines : {1000, 1001}) {
        transfer.log().clear();
        for (int line = 0; line < lines; ++line)
            transfer.log().append(QStringLiteral("line %1").arg(line));
        advance(60s);
        EXPECT_EQ(transfer.log().lineCount(), lines == 1000 ? 1000 : 0) << lines;
    }
}

TEST_F(TransferControllerTest, ButtonsRunTheirStepsOnceConnectedAndRefuseWhileBusy)
{
    TransferController& transfer = controller();
    transfer.setAccount(account());
    QSignalSpy started(&transfer, &TransferController::runStarted);
    QSignalSpy finished(&transfer, &TransferController::runFinished);
    QSignalSpy windows(&transfer, &TransferController::windowRequested);
    QSignalSpy captions(&transfer, &TransferController::captionChanged);

    // press sets TransferBusy synchronously; it is cleared only when the worker's job ends.
    transfer.press(TransferButton::DownloadBase);
    EXPECT_TRUE(server->isTransferBusy());
    ASSERT_TRUE(idleWorker());
    EXPECT_FALSE(server->isTransferBusy());
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    // The base button runs three steps; DownloadPointsRules, which the start pass includes, is not
    // among them.
    EXPECT_EQ(transfer.log().lines(),
              (QStringList{stepName(TransferStep::UpdateMemberRegistrations), stepName(TransferStep::DownloadTables),
                           stepName(TransferStep::DownloadNewRows)}));
    EXPECT_EQ(captions.last().at(0).toString(), QStringLiteral("日志记录--一分店"));

    // These three buttons run no steps; each one emits windowRequested carrying its own button.
    for (TransferButton button : {TransferButton::BranchStock, TransferButton::DownloadPictures, TransferButton::TransferTimes}) {
        transfer.press(button);
        ASSERT_TRUE(idleWorker());
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows.takeFirst().at(0).value<TransferButton>(), button);
    }

    // While busy: a message, and nothing runs; the branch-stock window needs no leave.
    const TransferFlags::Hold busy = server->transferFlags()->holdBusy();
    for (TransferButton button : TransferButtons)
        transfer.press(button);
    // Seven buttons answer TransferBusy and the picture button answers PicturesBusy.
    EXPECT_EQ(prompts.messages.count(texts::TransferBusy), 7);
    EXPECT_EQ(prompts.messages.count(texts::PicturesBusy), 1);
    ASSERT_TRUE(idleWorker());
    EXPECT_EQ(windows.size(), 1);
    EXPECT_EQ(started.size(), 1);
}

// A step stopped by a failure says in the transfer's log that the run stopped, and how; the rest
// of its group does not run.
TEST_F(TransferControllerTest, AFailedStepSaysInTheLogThatTheRunStopped)
{
    // A lost connection maps to TransferInterruptedLost. A server error or any other exception,
    // such as std::runtime_error, maps to TransferInterruptedError.
    const struct {
        std::function<void()> fail;
        const QString& said;
    } cases[] = {
        {[] { throw remote::RemoteError(remote::ErrorKind::ConnectionLostDuringCall, QStringLiteral("no answer in time")); },
         texts::TransferInterruptedLost},
        {[] { throw remote::RemoteError(remote::ErrorKind::ServerError, QStringLiteral("refused")); },
         texts::TransferInterruptedError},
        {[] { throw std::runtime_error("too many SQL variables"); }, texts::TransferInterruptedError},
    };
    for (const auto& test : cases) {
        // Works on a copy, so the shared namingSteps table is not changed.
        auto steps = std::make_shared<StepTable>(*namingSteps());
        // Captures test by reference. This holds because idleWorker waits for the run to end
        // before the loop moves on.
        steps->provide(TransferStep::UploadSalesHistory, [&test](StepContext&) { test.fail(); });
        // Drops the previous controller so that controller() builds one with these steps.
        m_controller.reset();
        TransferController& transfer = controller(steps);
        transfer.setAccount(account());
        transfer.press(TransferButton::UploadSales);
        ASSERT_TRUE(idleWorker());
        // UploadSalesHistory opens the sales group and logs no name, so the log holds only the
        // stop line. The steps after it in the group do not run.
        EXPECT_EQ(transfer.log().lines(), QStringList{test.said});
    }
}

TEST_F(TransferControllerTest, TheClockClearsOnlyABusyFlagNobodyHolds)
{
    {
        const TransferFlags::Hold held = server->transferFlags()->holdBusy();
        // A flag held by a TransferFlags::Hold survives 700 s of clock.
        m_site->clock->advance(700s);
        EXPECT_TRUE(server->isTransferBusy());
    }
    EXPECT_FALSE(server->isTransferBusy());
    // A flag set without a hold is cleared by the clock only after more than 600 s: still set at
    // 600 s, cleared at 601 s.
    server->setTransferBusy(true);
    m_site->clock->advance(600s);
    EXPECT_TRUE(server->isTransferBusy());
    m_site->clock->advance(1s);
    EXPECT_FALSE(server->isTransferBusy());
}

TEST_F(TransferControllerTest, PausedStepsWaitWhereTheyStand)
{
    std::atomic<int> rows{0};
    auto steps = std::make_shared<StepTable>();
    // Checks the pause before each of three rows, so a pause stops the step between rows.
    steps->provide(TransferStep::UploadBranchStock, [&rows](StepContext& context) {
        for (int row = 0; row < 3; ++row) {
            context.waitWhilePaused();
            ++rows;
        }
    });
    TransferController& transfer = controller(steps);
    transfer.setAccount(account());
    TransferFlags::Hold paused = server->transferFlags()->holdPaused();
    transfer.press(TransferButton::UploadStock);
    // The worker stays running but blocked in waitWhilePaused while the hold lives.
    QTest::qWait(200);
    EXPECT_EQ(rows.load(), 0);
    EXPECT_TRUE(transfer.isRunning());
    // Releasing the hold lets all three rows run.
    paused.reset();
    ASSERT_TRUE(idleWorker());
    EXPECT_EQ(rows.load(), 3);
}

// A trigger may run any step, and a step without its function would fail the run it is in.
TEST(BranchTransferSteps, ProvideEveryStep)
{
    const std::shared_ptr<const StepTable> steps = branchTransferSteps();
    for (int step = 0; step <= int(TransferStep::UploadBranchStock); ++step)
        EXPECT_TRUE(steps->provides(TransferStep(step))) << stepName(TransferStep(step)).toStdString();
}
