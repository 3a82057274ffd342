#pragma once
// The branch transfer in KVServer's console thread: the head-office account and its login, the
// schedule (LoadTransferSchedule), the account check after each publication (CheckChainAccount),
// the 30-second and 60-second timers (Timer11, Timer22), the operation buttons, and the jobs it
// hands to the worker thread, each holding TransferBusy for its whole run. As delivered the
// transfer is off (TransferIdle): nothing here runs then.
#include "transfer/core/TransferLog.h"
#include "transfer/core/TransferSchedule.h"
#include "transfer/core/TransferSettings.h"
#include "transfer/core/TransferWorker.h"

#include "core/ServerController.h"

#include <QObject>
#include <QThread>

#include <map>

namespace kv::server::transfer {

struct TransferOptions {
    // Where the steps come from; empty: the branch's own (branchTransferSteps()).
    std::shared_ptr<const StepTable> steps;
    // This server's time for the clock check (any zone; read on the worker thread); empty: the
    // system clock.
    std::function<QDateTime()> clock;
};

enum class LoginProblem { None, NoCompany, NoAccount, NoPassword, NoPort, SameAsPublishing };
// The login's checks, in their order.
LoginProblem loginProblem(const HeadOfficeAccount& fields, const PublishingAccount& publishing);
QString loginMessage(LoginProblem problem);

class TransferController : public QObject, private TransferPrompts {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds StartInterval{30 * 1000};
    static constexpr std::chrono::milliseconds TickInterval{60 * 1000};

    // prompts answers in the console's thread (dialogs, or a log where nobody is there).
    TransferController(ServerController& server, TransferPrompts& prompts, TransferOptions options = {});
    ~TransferController() override;

    // At the console's start, after its checks: when the settings switch the transfer on, its
    // files are made when missing, the account is read back, the schedule and port are loaded and
    // the 30-second timer starts.
    void start();
    bool isEnabled() const { return !m_server.isTransferDisabled(); }
    ServerController& server() const { return m_server; }
    const std::shared_ptr<TransferFlags>& flags() const { return m_server.transferFlags(); }

    // The account box.
    const HeadOfficeAccount& account() const { return m_account; }
    void setAccount(const HeadOfficeAccount& account) { m_account = account; }
    // sbtServer "登陆": the checks (messages shown while TransferBusy is held), then the lookup
    // away from this thread; loginFinished() when it is over, whatever path it took.
    void login(const HeadOfficeAccount& fields);
    // After each publication at the IP registry.
    void checkChainAccount();

    // LoadTransferSchedule; portLoaded() tells the port.
    void loadSchedule();
    const TransferSchedule& schedule() const { return m_schedule; }
    QString settingsDatabase() const;
    QString branchDatabase() const;
    QString companyDatabase() const;

    QString pictureIndex() const;   // imglist.sys

    // An operation button of "【传输操作】".
    void press(TransferButton button);

    // A connection of its own to the head office for a window of the console's thread, made and
    // checked as the steps' is (the log and messages say why when it fails: null then).
    std::unique_ptr<HeadOfficeLink> connectWindowLink();

    TransferLog& log() { return m_log; }
    bool isStartTimerActive() const { return m_startTimer->isActive(); }
    bool isTickTimerActive() const { return m_tickTimer->isActive(); }
    int tickCount(ScheduleItem item) const { return m_ticks[size_t(item)]; }
    bool isRunning() const { return !m_running.empty(); }

signals:
    // The account was read back from the store (start()) or emptied with the publishing account.
    void accountLoaded();
    void loginFinished();
    void portLoaded(quint16 port);
    void captionChanged(const QString& caption);
    void gaugeChanged(int position, int maximum);
    void progressWindowChanged(bool shown);
    // A button's steps began and ended (the page shows its log meanwhile).
    void runStarted();
    void runFinished();
    // A button whose window opens now: the time editor at once, the others once connected.
    void windowRequested(kv::server::transfer::TransferButton button);
    void jobFinished(const kv::server::transfer::JobOutcome& outcome);

private:
    // What a window's own connection reports, shown as the worker's reports are.
    class ConsoleReport : public TransferReport {
    public:
        explicit ConsoleReport(TransferController& controller) : m_controller(controller) {}
        void log(const QString& line) override { m_controller.m_log.append(line); }
        void clearLog() override { m_controller.m_log.clear(); }
        void setGauge(int position, int maximum) override { emit m_controller.gaugeChanged(position, maximum); }
        void setCaption(const QString& caption) override { emit m_controller.captionChanged(caption); }
        void showProgressWindow(bool shown) override { emit m_controller.progressWindowChanged(shown); }

    private:
        TransferController& m_controller;
    };

    // As the worker's prompts: the 30-second timer rests while the registration dialog is open.
    std::optional<RegistrationEntry> askRegistration(const QString& guid, const RegistrationEntry& previous) override;
    void showMessage(const QString& text) override;

    void onStartTick();
    void onTick();
    void runJob(const QList<QList<TransferStep>>& groups, std::function<void(const JobOutcome&)> after);
    void onJobFinished(const JobOutcome& outcome);
    void showBusyMessage(const QString& text);

    ServerController& m_server;
    TransferPrompts& m_prompts;
    TransferOptions m_options;
    TransferLog m_log;
    ConsoleReport m_consoleReport{*this};
    HeadOfficeAccount m_account;
    TransferSchedule m_schedule;
    std::array<int, ScheduleItems.size()> m_ticks{};
    std::unique_ptr<CycleTimer> m_startTimer;
    std::unique_ptr<CycleTimer> m_tickTimer;
    PromptsInThread m_workerPrompts;
    QThread m_thread;
    TransferWorker* m_worker = nullptr;   // lives in m_thread
    struct Running {
        TransferFlags::Hold busy;
        std::function<void(const JobOutcome&)> after;
    };
    std::map<quint64, Running> m_running;
    quint64 m_nextJob = 1;
};

} // namespace kv::server::transfer
