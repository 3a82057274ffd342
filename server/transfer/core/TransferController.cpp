/*
 * Runs the branch transfer from the console thread: it checks the head-office login and looks up
 * the account through queryIpAway. Two CycleTimers turn the schedule into groups of steps. Every
 * run, whether from a timer or a button, goes through runJob. runJob records the job id in
 * m_running, together with a held busy flag and an after-callback. It then queues the job onto the
 * TransferWorker that lives in m_thread. The worker's finished signal comes back to onJobFinished.
 * onJobFinished releases the busy hold and then runs the callback, which restarts the timers that
 * were stopped for the job.
 */
#include "transfer/core/TransferController.h"

#include "transfer/core/BranchSteps.h"
#include "transfer/core/TransferTexts.h"

#include "core/AddressPublisher.h"
#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"

#include "schema/CompanyDatabase.h"
#include "schema/LocalDatabases.h"
#include "schema/TransferSchema.h"
#include "settings/Home.h"

namespace kv::server::transfer {

namespace {

// The schedule items that may each run once, in this order, when the start timer first finds the
// account connected.
const std::array<ScheduleItem, 3> StartItems = {ScheduleItem::BaseData, ScheduleItem::MemberHistory,
                                                ScheduleItem::DeliveryDownload};

QString homeFile(const char16_t* name)
{
    return Home::pathForWriting(QString::fromUtf16(name));
}

} // namespace

// The checks run in order and the first failure wins; a port made only of spaces counts as
// missing, and an account equal to the publishing account is refused last.
LoginProblem loginProblem(const HeadOfficeAccount& fields, const PublishingAccount& publishing)
{
    if (fields.account.company.isEmpty())
        return LoginProblem::NoCompany;
    if (fields.account.account.isEmpty())
        return LoginProblem::NoAccount;
    if (fields.account.password.isEmpty())
        return LoginProblem::NoPassword;
    if (fields.port.trimmed().isEmpty())
        return LoginProblem::NoPort;
    if (fields.account == publishing)
        return LoginProblem::SameAsPublishing;
    return LoginProblem::None;
}

QString loginMessage(LoginProblem problem)
{
    switch (problem) {
    case LoginProblem::None: break;
    case LoginProblem::NoCompany: return texts::CompanyMissing;
    case LoginProblem::NoAccount: return texts::AccountMissing;
    case LoginProblem::NoPassword: return texts::PasswordMissing;
    case LoginProblem::NoPort: return texts::PortMissing;
    case LoginProblem::SameAsPublishing: return texts::SameAsHeadOffice;
    }
    return {};
}

TransferController::TransferController(ServerController& server, TransferPrompts& prompts, TransferOptions options)
    : m_server(server), m_prompts(prompts), m_options(std::move(options)), m_workerPrompts(*this, this)
{
    if (!m_options.steps)
        m_options.steps = branchTransferSteps();
    m_startTimer = m_server.timers().create(StartInterval, [this] { onStartTick(); });
    m_tickTimer = m_server.timers().create(TickInterval, [this] { onTick(); });
    connect(&m_server, &ServerController::accountCheckDue, this, &TransferController::checkChainAccount);
    // "清空账号" empties the head-office account of the page too; the port stays.
    connect(&m_server, &ServerController::accountsCleared, this, [this] {
        m_account.account = {};
        emit accountLoaded();
    });

    WorkerSetup setup{flags(), m_options.steps, branchDatabase(), settingsDatabase(), companyDatabase(), m_options.clock};
    m_worker = new TransferWorker(std::move(setup), m_workerPrompts);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &TransferWorker::logged, &m_log, &TransferLog::append);
    connect(m_worker, &TransferWorker::logCleared, &m_log, &TransferLog::clear);
    connect(m_worker, &TransferWorker::gaugeChanged, this, &TransferController::gaugeChanged);
    connect(m_worker, &TransferWorker::captionChanged, this, &TransferController::captionChanged);
    connect(m_worker, &TransferWorker::progressWindowChanged, this, &TransferController::progressWindowChanged);
    connect(m_worker, &TransferWorker::finished, this, &TransferController::onJobFinished);
    m_thread.setObjectName(QStringLiteral("transfer"));
    m_thread.start();
}

TransferController::~TransferController()
{
    m_workerPrompts.cancel();
    m_thread.quit();
    m_thread.wait();
}

QString TransferController::settingsDatabase() const
{
    return homeFile(schema::TransferSettingsDatabaseName);
}

QString TransferController::branchDatabase() const
{
    return homeFile(schema::BranchDatabaseName);
}

QString TransferController::pictureIndex() const
{
    return homeFile(schema::PictureIndexName);
}

std::unique_ptr<HeadOfficeLink> TransferController::connectWindowLink()
{
    // The controller passes itself as the prompts, so a window link's registration dialog also
    // pauses the start timer, as the worker's does.
    TransferPrompts& prompts = *this;
    auto link = std::make_unique<HeadOfficeLink>(prompts, m_consoleReport, LinkOptions{companyDatabase(), m_options.clock});
    if (link->connect(m_account.account) == ConnectResult::Failed)
        return nullptr;
    return link;
}

QString TransferController::companyDatabase() const
{
    return homeFile(schema::CompanyDatabaseName);
}

void TransferController::start()
{
    if (!isEnabled())
        return;
    ExceptionLog::deliverLogged([this] {
        schema::ensureTransferDatabases();
        return true;
    });
    // The account is read back, so that a server that runs unattended reaches its head office
    // after every start.
    m_account = HeadOfficeAccount::load();
    emit accountLoaded();
    loadSchedule();
    m_startTimer->start();
}

void TransferController::loadSchedule()
{
    ExceptionLog::deliverLogged([this] {
        m_schedule = loadTransferSchedule(settingsDatabase());
        return true;
    });
    emit portLoaded(headOfficePort());
}

// ---- login and the account check ----

void TransferController::login(const HeadOfficeAccount& fields)
{
    const LoginProblem problem = loginProblem(fields, m_server.account());
    if (problem != LoginProblem::None) {
        showBusyMessage(loginMessage(problem));
        emit loginFinished();
        return;
    }
    // The account is taken before the lookup answers, so later checks use it even if the lookup
    // gives nothing; it is written to the settings only when an answer comes back.
    m_account = fields;
    queryIpAway(fields.account, this, [this, fields](const QString& answer) {
        if (!answer.isEmpty()) {
            m_server.setTransferStatus(isIpAddress(answer) ? texts::ChainAccountConnected : texts::ChainAccountUnreachable);
            if (!fields.store())
                ExceptionLog::record(texts::SettingsNotWritten);
        }
        emit loginFinished();
    });
}

void TransferController::checkChainAccount()
{
    if (m_server.isTransferDisabled() || !m_account.account.isComplete())
        return;
    queryIpAway(m_account.account, this, [this](const QString& answer) {
        m_server.setTransferStatus(isIpAddress(answer) ? texts::ChainAccountConnected : texts::ChainAccountUnreachable);
    });
}

void TransferController::showBusyMessage(const QString& text)
{
    // The hold lasts until this function returns, so the transfer counts as busy for as long as
    // showMessage takes.
    const TransferFlags::Hold busy = flags()->holdBusy();
    m_prompts.showMessage(text);
}

// ---- the worker's questions ----

std::optional<RegistrationEntry> TransferController::askRegistration(const QString& guid, const RegistrationEntry& previous)
{
    // The start timer is stopped while the dialog is open and restarted afterwards, whether or not
    // an entry was given.
    m_startTimer->stop();
    std::optional<RegistrationEntry> entry = m_prompts.askRegistration(guid, previous);
    m_startTimer->start();
    return entry;
}

void TransferController::showMessage(const QString& text)
{
    m_prompts.showMessage(text);
}

// ---- timers ----

// Timer11: once the account check has succeeded, the items due at start, then the 60-second timer.
void TransferController::onStartTick()
{
    if (m_server.isTransferDisabled() || m_server.isTransferBusy())
        return;
    // The start items wait until the status panel shows the connected mark; while the tick timer
    // runs, this timer does nothing more.
    if (!m_server.statusText(StatusPanel::Transfer).contains(texts::ChainAccountConnectedMark) || m_tickTimer->isActive())
        return;
    m_startTimer->stop();
    QList<QList<TransferStep>> groups;
    for (const ScheduleItem item : StartItems) {
        ScheduleEntry& entry = m_schedule[item];
        if (!entry.enabled || !entry.runAtStart)
            continue;
        // Once per run of the program: the flag is cleared in memory only.
        entry.runAtStart = false;
        groups.append(startSteps(item));
    }
    // Even with no start item due, groups is empty and runJob calls this at once, so the tick
    // timer still starts.
    runJob(groups, [this](const JobOutcome&) {
        m_tickTimer->start();
        m_startTimer->start();
    });
}

// Timer22: each enabled item counts its ticks and runs when they reach its interval.
void TransferController::onTick()
{
    if (m_server.isTransferDisabled() || m_server.isTransferBusy())
        return;
    if (m_log.lineCount() > TransferLog::MaxLines)
        m_log.clear();
    QList<QList<TransferStep>> groups;
    for (const ScheduleItem item : ScheduleItems) {
        if (!m_schedule[item].enabled)
            continue;
        int& ticks = m_ticks[size_t(item)];
        // Example: with a tick limit of 5, an item's counter reaches 5 on its fifth tick, the item
        // runs and the counter goes back to zero; the counters of disabled items are left as they
        // are.
        if (++ticks < m_schedule.tickLimit(item))
            continue;
        ticks = 0;
        groups.append(tickSteps(item));
    }
    if (groups.isEmpty())
        return;
    // The tick timer stays stopped while the job runs, so ticks do not pile up; the job's callback
    // starts it again.
    m_tickTimer->stop();
    runJob(groups, [this](const JobOutcome&) { m_tickTimer->start(); });
}

// ---- buttons ----

void TransferController::press(TransferButton button)
{
    // BranchStock may run while a transfer is busy; any other button is refused with a message,
    // and pictures have their own message.
    if (button != TransferButton::BranchStock && m_server.isTransferBusy()) {
        showBusyMessage(button == TransferButton::DownloadPictures ? texts::PicturesBusy : texts::TransferBusy);
        return;
    }
    if (button == TransferButton::TransferTimes) {
        emit windowRequested(button);
        return;
    }
    const QList<TransferStep> steps = buttonSteps(button);
    // Remembered so that the tick timer is restarted afterwards only if it was running before the
    // press.
    const bool tickWasActive = m_tickTimer->isActive();
    m_tickTimer->stop();
    if (!steps.isEmpty())
        emit runStarted();
    // A button with no steps still sends one empty group, so the groups are not empty and the
    // worker's outcome decides whether its window opens.
    runJob({steps}, [this, button, steps, tickWasActive](const JobOutcome& outcome) {
        // A new connection leaves the 60-second timer to the 30-second one, which starts it again.
        if (tickWasActive && !outcome.connectedAnew)
            m_tickTimer->start();
        if (!steps.isEmpty())
            emit runFinished();
        else if (outcome.connected)
            emit windowRequested(button);
    });
}

// ---- jobs ----

void TransferController::runJob(const QList<QList<TransferStep>>& groups, std::function<void(const JobOutcome&)> after)
{
    // With nothing to run, the callback fires at once with a default outcome, and no busy hold is
    // taken.
    if (groups.isEmpty()) {
        after(JobOutcome{});
        return;
    }
    TransferJob job{m_nextJob++, groups, m_account.account};
    // The busy hold stays in m_running until the worker reports this id, so TransferBusy covers
    // the whole run.
    m_running.emplace(job.id, Running{flags()->holdBusy(), std::move(after)});
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, job] { worker->run(job); }, Qt::QueuedConnection);
}

void TransferController::onJobFinished(const JobOutcome& outcome)
{
    const auto found = m_running.find(outcome.id);
    if (found == m_running.end())
        return;
    // The entry is moved out and erased, and its busy hold released, before the callback runs, so
    // anything the callback starts sees the transfer free.
    Running running = std::move(found->second);
    m_running.erase(found);
    running.busy.reset();
    running.after(outcome);
    emit jobFinished(outcome);
}

} // namespace kv::server::transfer
