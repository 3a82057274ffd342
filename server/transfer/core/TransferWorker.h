#pragma once
// The thread the transfer's steps run on, with connections of its own: the head office's
// (HeadOfficeLink) and the branch's databases. It takes one job at a time, a list of groups of
// steps; each group runs only when its connection succeeds. What it reports goes to the console's
// thread by queued signals; what it asks (the registration dialog, messages) it asks there and
// waits for the answer.
#include "transfer/core/HeadOfficeLink.h"
#include "transfer/core/TransferSteps.h"

#include "core/PublishingAccount.h"
#include "core/TransferFlags.h"

#include <QMetaType>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace kv::server::transfer {

// Groups of steps, run in order; a group without steps only connects (for the windows that
// work on the head office's connection).
struct TransferJob {
    quint64 id = 0;
    QList<QList<TransferStep>> groups;
    PublishingAccount account;   // the account box's values, for the head office's address
};

struct JobOutcome {
    quint64 id = 0;
    bool connectedAnew = false;   // a group made a new connection that passed every check
    bool connected = false;       // the last group's connection succeeded
};

// Asks prompts in the thread of context, from any thread, and waits for the answer; once
// cancelled (the console closing) every question is answered as closed at once.
class PromptsInThread : public TransferPrompts {
public:
    PromptsInThread(TransferPrompts& prompts, QObject* context) : m_prompts(prompts), m_context(context) {}
    std::optional<RegistrationEntry> askRegistration(const QString& guid, const RegistrationEntry& previous) override;
    void showMessage(const QString& text) override;
    void cancel();

private:
    template <typename Answer>
    Answer askThere(std::function<Answer()> ask, Answer whenCancelled);

    TransferPrompts& m_prompts;
    QObject* m_context;
    std::atomic<bool> m_cancelled{false};
};

struct WorkerSetup {
    std::shared_ptr<TransferFlags> flags;
    std::shared_ptr<const StepTable> steps;
    QString branchDatabase;
    QString settingsDatabase;
    QString companyDatabase;
    std::function<QDateTime()> clock;   // empty: the system clock
};

class TransferWorker : public QObject, private TransferReport, private StepContext {
    Q_OBJECT
public:
    TransferWorker(WorkerSetup setup, TransferPrompts& prompts);
    ~TransferWorker() override;

    // On the worker's thread.
    void run(const TransferJob& job);

signals:
    void logged(const QString& line);
    void logCleared();
    void gaugeChanged(int position, int maximum);
    void captionChanged(const QString& caption);
    void progressWindowChanged(bool shown);
    void finished(const kv::server::transfer::JobOutcome& outcome);

private:
    void log(const QString& line) override { emit logged(line); }
    void clearLog() override { emit logCleared(); }
    void setGauge(int position, int maximum) override { emit gaugeChanged(position, maximum); }
    void setCaption(const QString& caption) override { emit captionChanged(caption); }
    void showProgressWindow(bool shown) override { emit progressWindowChanged(shown); }

    remote::Connection& headOffice() override { return m_link->connection(); }
    QString branchName() const override { return m_link->branchName(); }
    QString branchGuid() const override;
    BranchDatabases& databases() override { return *m_databases; }
    TransferReport& report() override { return *this; }
    void waitWhilePaused() override { m_setup.flags->waitWhilePaused(); }
    QDateTime now() const override;

    void runGroup(const QList<TransferStep>& steps);

    WorkerSetup m_setup;
    TransferPrompts& m_prompts;
    std::unique_ptr<HeadOfficeLink> m_link;
    std::unique_ptr<BranchDatabases> m_databases;
};

} // namespace kv::server::transfer

Q_DECLARE_METATYPE(kv::server::transfer::JobOutcome)
