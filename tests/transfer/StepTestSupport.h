#pragma once
// The transfer's steps between a head office on a scratch database of the run's cluster, reached
// through its session in this process (whose answers a test can lose), and a branch home with its
// transfer databases. The fixture is the step's context: this branch is "一分店", registered.
#include "common/TempHome.h"
#include "common/postgres/PostgresSupport.h"

#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferSteps.h"

#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

namespace kv::test {

inline const QString BranchGuid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
inline const QString BranchName = QStringLiteral("一分店");

class RecordingReport : public server::transfer::TransferReport {
public:
    void log(const QString& line) override { lines.append(line); }
    void clearLog() override { lines.clear(); }
    void setGauge(int position, int maximum) override { gauge = {position, maximum}; }
    void setCaption(const QString& text) override { caption = text; }
    void showProgressWindow(bool shown) override { progressShown += shown ? 1 : 0; }

    QStringList lines;
    QString caption;
    std::pair<int, int> gauge;
    int progressShown = 0;
};

// The head office's session behind the client's calls, in this thread, through the wire's
// encoding. A request for which dropBefore answers true never reaches it; one for which dropAfter
// answers true is handled and its answer lost; either way the connection breaks (the session
// goes, rolling back what it holds open).
class HeadOfficeTransport : public remote::Transport {
public:
    using Drop = std::function<bool(const remote::Request& request)>;
    HeadOfficeTransport(headoffice::HeadOfficeOptions options, QString logFolder, Drop dropBefore, Drop dropAfter);

    remote::Reply call(const remote::Request& request) override;
    bool isOpen() const override { return m_session != nullptr; }
    void close() override { m_session.reset(); }

private:
    std::unique_ptr<headoffice::HeadOfficeSession> m_session;
    Drop m_dropBefore;
    Drop m_dropAfter;
};

bool isCommit(const remote::Request& request);
bool isRollback(const remote::Request& request);
bool isApply(const remote::Request& request);

class StepsTest : public PostgresTest, public server::transfer::StepContext {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new connection to the head office (after one broke), losing what the hooks say.
    void reconnect();
    void run(const std::function<void(server::transfer::StepContext&)>& step) { step(*this); }
    // Runs step while another program holds a transaction open in writer (after its BEGIN), which
    // commits as soon as the head office waits on a lock for it, or when step is over. True when
    // the head office waited. A RemoteError of the step ends it quietly.
    bool runBesideOpenTransaction(pg::Connection& writer, const std::function<void(server::transfer::StepContext&)>& step);

    // The head office's database as another program sees it.
    pg::Connection headOfficeDatabase() const { return m_database->connect(); }
    void headOfficeExecute(const QString& sql, const QVariantList& params = {}) const;
    qint64 headOfficeCount(const QString& table, const QString& where = QStringLiteral("true"),
                           const QVariantList& params = {}) const;
    QVariant headOfficeValue(const QString& sql, const QVariantList& params = {}) const;

    db::Database& branch() { return databases().branch(); }
    void branchExecute(const QString& sql, const QVariantList& params = {});
    qint64 branchCount(const QString& table, const QString& where = QStringLiteral("1"), const QVariantList& params = {});
    QVariant branchValue(const QString& sql, const QVariantList& params = {});
    bool logged(const QString& line) const { return report_.lines.contains(line); }

    // StepContext
    remote::Connection& headOffice() override { return *m_connection; }
    QString branchName() const override { return BranchName; }
    QString branchGuid() const override { return BranchGuid; }
    server::transfer::BranchDatabases& databases() override { return *m_databases; }
    server::transfer::TransferReport& report() override { return report_; }
    void waitWhilePaused() override { ++pauseChecks; }
    QDateTime now() const override { return clock; }

    TempHome home;
    RecordingReport report_;
    QDateTime clock = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
    HeadOfficeTransport::Drop dropBefore;
    HeadOfficeTransport::Drop dropAfter;
    int pauseChecks = 0;

private:
    std::unique_ptr<ScratchDatabase> m_database;
    pg::ConnectionValues m_headOfficeRole;
    std::unique_ptr<remote::Connection> m_connection;
    std::unique_ptr<server::transfer::BranchDatabases> m_databases;
};

} // namespace kv::test
