#pragma once
// The steps of the branch transfer and which of them run together: one table of groups per
// trigger (the operation buttons, the run at start, the 60-second ticks), since each trigger
// groups the same steps differently. A step is a function run on the transfer's worker thread
// with a StepContext; a StepTable provides them (the branch's: branchTransferSteps()).
#include "transfer/core/TransferSchedule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace kv::db {
class Database;
}
namespace kv::remote {
class Connection;
}

namespace kv::server::transfer {

enum class TransferStep {
    UpdateMemberRegistrations,
    DownloadPointsRules,
    DownloadTables,
    DownloadNewRows,
    DownloadMemberHistory,
    DownloadStoredValueRules,
    DownloadDeliveryBills,
    DownloadTransferInBills,
    DownloadTransferOutBills,
    UploadRequisitions,
    UpdateAcceptances,
    EmptyStep,   // the delivery upload's third step, which does nothing
    UploadSalesHistory,
    UploadRetailData,
    ExchangeStoredValue,
    UploadBranchStock,
};

// The step as the log names it.
QString stepName(TransferStep step);

// The buttons of the page "【传输操作】", in their order.
enum class TransferButton {
    DownloadBase,
    DownloadMembers,
    DownloadDeliveries,
    UploadDeliveries,
    UploadSales,
    UploadStock,
    DownloadPictures,
    BranchStock,
    TransferTimes,
};
inline constexpr TransferButton TransferButtons[] = {
    TransferButton::DownloadBase,     TransferButton::DownloadMembers, TransferButton::DownloadDeliveries,
    TransferButton::UploadDeliveries, TransferButton::UploadSales,     TransferButton::UploadStock,
    TransferButton::DownloadPictures, TransferButton::BranchStock,     TransferButton::TransferTimes};

QString buttonCaption(TransferButton button);
// The steps a button runs after a successful connection; empty for the three that open a window.
QList<TransferStep> buttonSteps(TransferButton button);
// What the run-at-start pass (the 30-second timer) runs for an item; empty for the uploads.
QList<TransferStep> startSteps(ScheduleItem item);
// What the item runs when its ticks are counted up.
QList<TransferStep> tickSteps(ScheduleItem item);

// Branch.db, sysinit.db and the company database, opened on the thread that asks for them.
// Branch.db's connection has sysinit.db attached as the schema "sysinit" (SettingsSchema), both
// with a rollback journal, so that a step's rows, its last-run time and its marks commit together.
inline const QString SettingsSchema = QStringLiteral("sysinit");

class BranchDatabases {
public:
    BranchDatabases(QString branch, QString settings, QString company);
    ~BranchDatabases();
    BranchDatabases(const BranchDatabases&) = delete;
    BranchDatabases& operator=(const BranchDatabases&) = delete;

    db::Database& branch();     // Data/Branch.db with sysinit.db attached
    db::Database& settings();   // sysinit.db alone
    db::Database& company();    // Data/VIZuvo.db

private:
    QString m_branchPath;
    QString m_settingsPath;
    QString m_companyPath;
    std::unique_ptr<db::Database> m_branch;
    std::unique_ptr<db::Database> m_settings;
    std::unique_ptr<db::Database> m_company;
};

// Where a run reports: the page's log and gauge, the caption of its account box, the progress
// window. Callable from the worker thread; the page shows it in the console's thread.
class TransferReport {
public:
    virtual ~TransferReport() = default;
    virtual void log(const QString& line) = 0;
    virtual void clearLog() = 0;
    virtual void setGauge(int position, int maximum) = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void showProgressWindow(bool shown) = 0;
};

// What a step works with, on the worker thread: the head office's connection (open, this server
// registered there, the clocks agreeing), this branch's name and identity, the branch's
// databases, the report, and the pause.
class StepContext {
public:
    virtual ~StepContext() = default;
    virtual remote::Connection& headOffice() = 0;
    virtual QString branchName() const = 0;   // L_Name of this branch at the head office
    virtual QString branchGuid() const = 0;   // FDGUID
    virtual BranchDatabases& databases() = 0;
    virtual TransferReport& report() = 0;
    // Steps wait here at their start and before each row while a settings or picture window is open.
    virtual void waitWhilePaused() = 0;
    virtual QDateTime now() const = 0;   // local time
};

using StepFunction = std::function<void(StepContext& context)>;

// The functions of the steps. Shared by the console and its worker thread; filled before the
// transfer starts.
class StepTable {
public:
    void provide(TransferStep step, StepFunction function);
    bool provides(TransferStep step) const;
    // Runs the step; the empty step does nothing. A step the table lacks is a programming error
    // (std::logic_error, which ends the step's group like any failure).
    void run(TransferStep step, StepContext& context) const;

private:
    std::map<TransferStep, StepFunction> m_functions;
};

} // namespace kv::server::transfer
