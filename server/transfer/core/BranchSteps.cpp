/*
 * Builds the branch transfer's step table: each TransferStep is tied to the function that performs
 * it, taken from the bill, delivery, member, sales and table modules. Each call builds a new table
 * and hands it out as const, so callers share it without changing it.
 */
#include "transfer/core/BranchSteps.h"

#include "transfer/core/BillDownloads.h"
#include "transfer/core/DeliveryUploads.h"
#include "transfer/core/MemberTransfers.h"
#include "transfer/core/SalesUploads.h"
#include "transfer/core/TableDownload.h"

namespace kv::server::transfer {

std::shared_ptr<const StepTable> branchTransferSteps()
{
    // The table is filled here and only then returned as const.
    auto steps = std::make_shared<StepTable>();
    steps->provide(TransferStep::UpdateMemberRegistrations, updateMemberRegistrations);
    steps->provide(TransferStep::DownloadPointsRules, downloadPointsRules);
    steps->provide(TransferStep::DownloadTables, downloadTables);
    steps->provide(TransferStep::DownloadNewRows, downloadNewRows);
    steps->provide(TransferStep::DownloadMemberHistory, downloadMemberHistory);
    steps->provide(TransferStep::DownloadStoredValueRules, downloadStoredValueRules);
    // The three bill downloads take the head office's delivery, transfer-in and transfer-out
    // bills.
    steps->provide(TransferStep::DownloadDeliveryBills, downloadDeliveryBills);
    steps->provide(TransferStep::DownloadTransferInBills, downloadTransferInBills);
    steps->provide(TransferStep::DownloadTransferOutBills, downloadTransferOutBills);
    // The upload steps follow the downloads, each provided under its own TransferStep key.
    steps->provide(TransferStep::UploadRequisitions, uploadRequisitions);
    steps->provide(TransferStep::UpdateAcceptances, updateAcceptances);
    steps->provide(TransferStep::UploadSalesHistory, uploadSalesHistory);
    steps->provide(TransferStep::UploadRetailData, uploadRetailData);
    steps->provide(TransferStep::ExchangeStoredValue, exchangeStoredValue);
    steps->provide(TransferStep::UploadBranchStock, uploadBranchStock);
    return steps;
}

} // namespace kv::server::transfer
