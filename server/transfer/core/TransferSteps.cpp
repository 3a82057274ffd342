/*
 * Names each step and button, and maps the three triggers to their step groups, built from shared
 * lists so that a group such as the bill downloads is the same wherever it runs. BranchDatabases
 * opens each database on its first request and keeps it for later calls. StepTable maps steps to
 * functions; the empty step counts as provided and running it does nothing, while any other step
 * without a function throws.
 */
#include "transfer/core/TransferSteps.h"

#include "db/Database.h"
#include "schema/LocalDatabases.h"

#include <stdexcept>

namespace kv::server::transfer {

using Step = TransferStep;

QString stepName(TransferStep step)
{
    switch (step) {
    case Step::UpdateMemberRegistrations: return QStringLiteral("会员登记更新");
    case Step::DownloadPointsRules: return QStringLiteral("积分规则下载");
    case Step::DownloadTables: return QStringLiteral("基础资料下载");
    case Step::DownloadNewRows: return QStringLiteral("新增资料下载");
    case Step::DownloadMemberHistory: return QStringLiteral("会员历史下载");
    case Step::DownloadStoredValueRules: return QStringLiteral("储值卡规则下载");
    case Step::DownloadDeliveryBills: return QStringLiteral("配送单下载");
    case Step::DownloadTransferInBills: return QStringLiteral("调入单下载");
    case Step::DownloadTransferOutBills: return QStringLiteral("调出单下载");
    case Step::UploadRequisitions: return QStringLiteral("请货单上传");
    case Step::UpdateAcceptances: return QStringLiteral("验收单更新");
    case Step::EmptyStep: return QString();
    case Step::UploadSalesHistory: return QStringLiteral("销售数据上传");
    case Step::UploadRetailData: return QStringLiteral("零售数据上传");
    case Step::ExchangeStoredValue: return QStringLiteral("储值卡数据交换");
    case Step::UploadBranchStock: return QStringLiteral("分店库存上传");
    }
    return QString();
}

QString buttonCaption(TransferButton button)
{
    switch (button) {
    case TransferButton::DownloadBase: return QStringLiteral("下载基础数据");
    case TransferButton::DownloadMembers: return QStringLiteral("下载会员历史");
    case TransferButton::DownloadDeliveries: return QStringLiteral("下载配送数据");
    case TransferButton::UploadDeliveries: return QStringLiteral("上传配送数据");
    case TransferButton::UploadSales: return QStringLiteral("上传销售数据");
    case TransferButton::UploadStock: return QStringLiteral("上传库存数据");
    case TransferButton::DownloadPictures: return QStringLiteral("下载图片(手工)");
    case TransferButton::BranchStock: return QStringLiteral("查询各店库存");
    case TransferButton::TransferTimes: return QStringLiteral("传输时间");
    }
    return QString();
}

namespace {

// Groups shared by the button, start and tick tables.
const QList<Step> BillDownloads = {Step::DownloadDeliveryBills, Step::DownloadTransferInBills,
                                   Step::DownloadTransferOutBills};
const QList<Step> DeliveryUploads = {Step::UploadRequisitions, Step::UpdateAcceptances, Step::EmptyStep};
const QList<Step> SalesUploads = {Step::UploadSalesHistory, Step::UploadRetailData, Step::ExchangeStoredValue};
const QList<Step> TableDownloads = {Step::DownloadTables, Step::DownloadNewRows};

} // namespace

QList<TransferStep> buttonSteps(TransferButton button)
{
    switch (button) {
    case TransferButton::DownloadBase:
        // The base button puts the member registration update before the table downloads.
        return QList<Step>{Step::UpdateMemberRegistrations} + TableDownloads;
    case TransferButton::DownloadMembers:
        return {Step::UpdateMemberRegistrations, Step::DownloadPointsRules, Step::DownloadMemberHistory,
                Step::DownloadStoredValueRules};
    case TransferButton::DownloadDeliveries:
        return BillDownloads;
    case TransferButton::UploadDeliveries:
        return DeliveryUploads;
    case TransferButton::UploadSales:
        return SalesUploads;
    case TransferButton::UploadStock:
        return {Step::UploadBranchStock};
    case TransferButton::DownloadPictures:
    case TransferButton::BranchStock:
    case TransferButton::TransferTimes:
        break;
    }
    return {};
}

QList<TransferStep> startSteps(ScheduleItem item)
{
    switch (item) {
    case ScheduleItem::BaseData:
        // The start pass for base data runs the points rules as well, which the base button leaves
        // out.
        return QList<Step>{Step::UpdateMemberRegistrations, Step::DownloadPointsRules} + TableDownloads;
    case ScheduleItem::MemberHistory:
        return {Step::DownloadMemberHistory};
    case ScheduleItem::DeliveryDownload:
        return BillDownloads;
    case ScheduleItem::DeliveryUpload:
    case ScheduleItem::Sales:
    case ScheduleItem::Stock:
        break;
    }
    return {};
}

QList<TransferStep> tickSteps(ScheduleItem item)
{
    switch (item) {
    case ScheduleItem::BaseData:
        // Each tick reruns only the table downloads, without the member registration update or the
        // points rules.
        return TableDownloads;
    case ScheduleItem::MemberHistory:
        return {Step::DownloadMemberHistory};
    case ScheduleItem::DeliveryDownload:
        return BillDownloads;
    case ScheduleItem::DeliveryUpload:
        return DeliveryUploads;
    case ScheduleItem::Sales:
        return SalesUploads;
    case ScheduleItem::Stock:
        return {Step::UploadBranchStock};
    }
    return {};
}

// ---- BranchDatabases ----

BranchDatabases::BranchDatabases(QString branch, QString settings, QString company)
    : m_branchPath(std::move(branch)), m_settingsPath(std::move(settings)), m_companyPath(std::move(company))
{
}

// Defined here, not in the header, because deleting the unique_ptr members needs db::Database
// complete, and the header only declares it.
BranchDatabases::~BranchDatabases() = default;

namespace {

db::Database& opened(std::unique_ptr<db::Database>& database, const QString& path)
{
    // Opens on the first call only; later calls return the connection already made.
    if (!database)
        database = std::make_unique<db::Database>(db::Database::open(path));
    return *database;
}

db::Database& openedForTransfer(std::unique_ptr<db::Database>& database, const QString& path)
{
    // Same caching as opened, but through openTransferDatabase.
    if (!database)
        database = std::make_unique<db::Database>(schema::openTransferDatabase(path));
    return *database;
}

} // namespace

db::Database& BranchDatabases::branch()
{
    // The connection is stored only once the attach succeeds, so if opening or attaching throws,
    // m_branch stays empty and the next call tries again.
    if (!m_branch) {
        db::Database database = schema::openTransferDatabase(m_branchPath);
        database.attach(m_settingsPath, SettingsSchema, db::Journal::Rollback);
        m_branch = std::make_unique<db::Database>(std::move(database));
    }
    return *m_branch;
}

db::Database& BranchDatabases::settings()
{
    // sysinit.db on its own connection, apart from the copy attached to branch().
    return openedForTransfer(m_settings, m_settingsPath);
}

db::Database& BranchDatabases::company()
{
    // The company database opens plainly, not through openTransferDatabase.
    return opened(m_company, m_companyPath);
}

// ---- StepTable ----

void StepTable::provide(TransferStep step, StepFunction function)
{
    // A second function for the same step replaces the first.
    m_functions[step] = std::move(function);
}

bool StepTable::provides(TransferStep step) const
{
    // EmptyStep counts as provided without an entry in the map.
    return step == Step::EmptyStep || m_functions.count(step) > 0;
}

void StepTable::run(TransferStep step, StepContext& context) const
{
    // Checked before the lookup, so a function given for EmptyStep is never called.
    if (step == Step::EmptyStep)
        return;
    const auto found = m_functions.find(step);
    if (found == m_functions.end())
        throw std::logic_error("the transfer has no function for the step " + stepName(step).toStdString());
    // Whatever the function throws passes to the caller.
    found->second(context);
}

} // namespace kv::server::transfer
