#pragma once
// What a branch reports of its business: its stock (S_StoreGoodsSum into the head office's
// L_StoreGoodsSum), its approved sales bills as lines of L_BillFlow (and the withdrawal of bills
// it sent before), and its retail sales with the gifts and points adjustments of its members.
// Each upload is a numbered batch (UploadBatch).
#include "transfer/core/TransferSteps.h"

namespace kv::server::transfer {

void uploadBranchStock(StepContext& context);
void uploadSalesHistory(StepContext& context);
void uploadRetailData(StepContext& context);

// How long an apply took, in words for the log ("不到 1 秒", "12 秒", "2 分 5 秒").
QString uploadDuration(qint64 milliseconds);

} // namespace kv::server::transfer
