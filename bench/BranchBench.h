#pragma once
// A branch for the transfer's benchmarks: its databases in a home folder of its own, a report that
// keeps nothing, and the step context the transfer's steps run with, speaking to a head office.
#include "HeadOfficeBench.h"

#include "transfer/core/TransferSteps.h"

#include "schema/LocalDatabases.h"
#include "settings/Home.h"

#include <QTemporaryDir>

#include <memory>

namespace kv::bench {

class NoReport : public server::transfer::TransferReport {
public:
    void log(const QString&) override {}
    void clearLog() override {}
    void setGauge(int, int) override {}
    void setCaption(const QString&) override {}
    void showProgressWindow(bool) override {}
};

// The branch under name, connected to the head office served over its database.
struct BenchBranch : server::transfer::StepContext {
    BenchBranch(const pg::ConnectionValues& headOfficeValues, const QString& name)
        : headOfficeServed(serveHeadOffice(headOfficeValues)), name(name)
    {
        Home::setRoot(home.path());
        schema::ensureTransferDatabases();
        branchDatabases = std::make_unique<server::transfer::BranchDatabases>(
            Home::path(QStringLiteral("Data\\Branch.db")), Home::path(QStringLiteral("sysinit.db")),
            Home::path(QStringLiteral("Data\\VIZuvo.db")));
    }

    remote::Connection& headOffice() override { return *headOfficeServed.client; }
    QString branchName() const override { return name; }
    QString branchGuid() const override { return BenchGuid; }
    server::transfer::TransferReport& report() override { return noReport; }
    void waitWhilePaused() override {}
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    server::transfer::BranchDatabases& databases() override { return *branchDatabases; }

    ServedHeadOffice headOfficeServed;
    QString name;
    QTemporaryDir home;
    std::unique_ptr<server::transfer::BranchDatabases> branchDatabases;
    NoReport noReport;
};

} // namespace kv::bench
