#pragma once
// A head office and a branch for the transfer's tests. The head office is KVServer's head-office
// mode (TestServer) on a scratch database of the run's cluster, its clock set by the test; the
// branch is a temporary home with its company and transfer databases and its settings, finding
// the head office at 127.0.0.1 through the IP registry stand-in.
#include "ServerTestSupport.h"

#include "common/postgres/PostgresSupport.h"
#include "common/server/TestServer.h"

#include "transfer/core/TransferController.h"
#include "transfer/core/TransferPrompts.h"

#include "ipregistry/RegistryStandIn.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>

namespace kv::test {

// The answers of a person at the console, given in advance.
class ScriptedPrompts : public server::transfer::TransferPrompts {
public:
    std::optional<server::transfer::RegistrationEntry> askRegistration(
        const QString& guid, const server::transfer::RegistrationEntry& previous) override;
    void showMessage(const QString& text) override { messages.append(text); }

    std::deque<std::optional<server::transfer::RegistrationEntry>> entries;   // empty: the dialog is closed
    QStringList askedGuids;
    QStringList messages;
};

// A clock that tests move and any thread reads.
class SharedClock {
public:
    explicit SharedClock(QDateTime start) : m_startMs(start.toMSecsSinceEpoch()) {}
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(m_startMs + m_offsetMs.load(), QTimeZone::utc()); }
    void setOffset(qint64 ms) { m_offsetMs = ms; }
    std::function<QDateTime()> function() const
    {
        return [this] { return now(); };
    }

private:
    qint64 m_startMs;
    std::atomic<qint64> m_offsetMs{0};
};

// A scratch database holding the head office's tables, served by its own role, whose values come
// in owner.
std::unique_ptr<ScratchDatabase> newHeadOfficeDatabase(pg::ConnectionValues& owner);

// The credential the tests' registered branch proves itself with, and what the head office keeps of
// it.
inline const QString BranchCredential = QStringLiteral("credential-of-the-test-branch");
QString branchCredentialHash();

// Every step logging its name and transferring nothing, for runs that are about the console and
// not about the data.
std::shared_ptr<const server::transfer::StepTable> namingSteps();

inline const QDateTime ClockStart = QDateTime(QDate(2024, 5, 6), QTime(8, 30), QTimeZone::utc());

class TransferTest : public PostgresTest {
protected:
    void SetUp() override;
    // The head office's listener speaks TLS instead (set before SetUp).
    bool headOfficeTls = false;

    // The branch "一分店", number FD01, password "secret"; unregistered until register*().
    void addBranch(bool registered);
    // This server registered as FD01 with guid.
    void registerAs(const QString& guid);
    // The branch FD01 with this server registered as guid, and the server's controller prepared.
    std::unique_ptr<server::ServerController> registeredServer(const QString& guid);
    pg::Connection headOfficeDatabase() const { return m_database->connect(); }
    qint64 headOfficeCount(const QString& table, const QString& where) const;
    // The value of the company database's B_AccountInf column.
    QString companyRecord(const QString& column) const;

    void setNetValue(const QString& name, const QString& value) const;
    QString netValue(const QString& name) const;

    server::transfer::HeadOfficeAccount account() const;

    std::unique_ptr<ScratchDatabase> m_database;
    pg::ConnectionValues m_headOfficeRole;
    SharedClock headOfficeClock{ClockStart};
    SharedClock branchClock{ClockStart};
    std::unique_ptr<TestServer> m_headOffice;
    std::unique_ptr<RegistryStandIn> m_registry;
    std::unique_ptr<ServerSite> m_site;   // the branch's home, made after the head office's
    ScriptedPrompts prompts;
};

} // namespace kv::test
