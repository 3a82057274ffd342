/*
 * Runs transfer jobs on the worker's thread and carries its questions back to the console's
 * thread. PromptsInThread sends each question to the context object's thread as a queued call,
 * then blocks until it is answered or cancel() is set. TransferWorker builds its head-office link
 * and branch databases on its first run, then for each group connects and runs the steps through
 * the shared StepTable, acting as both the report and the step context. Reports leave as signals,
 * and each job ends with one finished signal carrying its outcome.
 */
#include "transfer/core/TransferWorker.h"

#include "transfer/core/TransferSettings.h"
#include "transfer/core/TransferTexts.h"

#include "core/ExceptionLog.h"

#include "remote/Protocol.h"

#include <QMutex>
#include <QWaitCondition>

namespace kv::server::transfer {

// ---- PromptsInThread ----

template <typename Answer>
Answer PromptsInThread::askThere(std::function<Answer()> ask, Answer whenCancelled)
{
    // On the context's own thread a queued call could not run while this thread waits for it, so
    // the question is asked directly.
    if (QThread::currentThread() == m_context->thread())
        return ask();
    struct Waiting {
        QMutex mutex;
        QWaitCondition answered;
        bool done = false;
        Answer answer{};
    };
    // Shared ownership keeps the state alive if this call returns on cancel while the queued
    // lambda still has to run and write into it.
    auto waiting = std::make_shared<Waiting>();
    QMetaObject::invokeMethod(
        m_context,
        [waiting, ask = std::move(ask)] {
            Answer answer = ask();
            // The lock is taken only after ask() returns, so the mutex is not held during a dialog
            // and the waiting side can still wake on its timeout.
            const QMutexLocker lock(&waiting->mutex);
            waiting->answer = std::move(answer);
            waiting->done = true;
            waiting->answered.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&waiting->mutex);
    // Looked at now and then, so that a console that closes meanwhile does not leave this waiting.
    while (!waiting->done && !m_cancelled.load())
        waiting->answered.wait(&waiting->mutex, 200);
    // If the answer and the cancel both arrive, the answer wins, because done is checked first.
    return waiting->done ? waiting->answer : whenCancelled;
}

std::optional<RegistrationEntry> PromptsInThread::askRegistration(const QString& guid, const RegistrationEntry& previous)
{
    return askThere<std::optional<RegistrationEntry>>(
        [this, guid, previous] { return m_prompts.askRegistration(guid, previous); }, std::nullopt);
}

void PromptsInThread::showMessage(const QString& text)
{
    // The bool exists only because askThere needs an answer type. Waiting on it holds the step
    // until the console's showMessage has returned.
    askThere<bool>(
        [this, text] {
            m_prompts.showMessage(text);
            return true;
        },
        false);
}

void PromptsInThread::cancel()
{
    m_cancelled = true;
}

// ---- TransferWorker ----

TransferWorker::TransferWorker(WorkerSetup setup, TransferPrompts& prompts)
    : m_setup(std::move(setup)), m_prompts(prompts)
{
    // Registering JobOutcome lets the finished signal carry it through a queued connection to
    // another thread.
    qRegisterMetaType<kv::server::transfer::JobOutcome>();
}

TransferWorker::~TransferWorker() = default;

QString TransferWorker::branchGuid() const
{
    return BranchIdentity::load().guid;
}

QDateTime TransferWorker::now() const
{
    // Both the setup clock and the system clock are converted to local time, so a clock that
    // returns UTC gives the same wall time.
    return (m_setup.clock ? m_setup.clock() : QDateTime::currentDateTime()).toLocalTime();
}

void TransferWorker::run(const TransferJob& job)
{
    // The link and the databases are created on the first run, on the thread calling run, and kept
    // for the jobs that follow.
    if (!m_link)
        m_link = std::make_unique<HeadOfficeLink>(m_prompts, static_cast<TransferReport&>(*this),
                                                  LinkOptions{m_setup.companyDatabase, m_setup.clock});
    if (!m_databases)
        m_databases = std::make_unique<BranchDatabases>(m_setup.branchDatabase, m_setup.settingsDatabase,
                                                        m_setup.companyDatabase);
    JobOutcome outcome;
    outcome.id = job.id;
    // Each group connects again. connected ends as the last group's result, while connectedAnew
    // stays true once any group got Connected. For example, with groups returning Connected then
    // Failed, connectedAnew is true and connected is false.
    for (const QList<TransferStep>& steps : job.groups) {
        const ConnectResult result = m_link->connect(job.account);
        outcome.connected = result != ConnectResult::Failed;
        outcome.connectedAnew = outcome.connectedAnew || result == ConnectResult::Connected;
        if (outcome.connected)
            runGroup(steps);
    }
    emit finished(outcome);
}

// A step that fails ends its group: the failure goes to the console's error log, the transfer's
// log says in a line that the run stopped, and, when the head office was lost, the next group
// connects again.
void TransferWorker::runGroup(const QList<TransferStep>& steps)
{
    for (const TransferStep step : steps) {
        try {
            m_setup.steps->run(step, *this);
        } catch (const remote::RemoteError& error) {
            ExceptionLog::record(error.message());
            // Only a ServerError keeps the link open. Any other kind closes it, so the next
            // group's connect starts fresh.
            const bool lost = error.kind() != remote::ErrorKind::ServerError;
            if (lost)
                m_link->close();
            log(lost ? texts::TransferInterruptedLost : texts::TransferInterruptedError);
            return;
        } catch (const std::exception& error) {
            ExceptionLog::record(QString::fromUtf8(error.what()));
            log(texts::TransferInterruptedError);
            return;
        }
    }
}

} // namespace kv::server::transfer
