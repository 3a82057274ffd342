#pragma once
// The bill downloads: deliveries from the head office (BillType 1), transfers this branch receives
// and transfers it sends (BillType 3), approved and not yet taken. The bills are claimed at the
// head office (isDown, or isDown1 for the sending branch) in a transaction held open while the
// branch writes them; the branch commits first and the head office last. A branch that fails rolls
// both back and records the error in TradError.ini; a head the branch holds already (its claim was
// lost with a head-office commit) is skipped with its lines and claimed; the heads are kept in
// PSErrorData when the answer to the head office's commit or rollback is lost.
#include "transfer/core/TransferSteps.h"

namespace kv::server::transfer {

void downloadDeliveryBills(StepContext& context);
void downloadTransferInBills(StepContext& context);
void downloadTransferOutBills(StepContext& context);

} // namespace kv::server::transfer
