#pragma once
// The delivery upload: the branch's approved requisitions (BillType 0) go to the head office as
// bill heads with their lines; the quantities the branch accepted on the deliveries and transfers
// it received (BillType 5) update the head office's lines. Each is a numbered batch (UploadBatch).
#include "transfer/core/TransferSteps.h"

namespace kv::server::transfer {

void uploadRequisitions(StepContext& context);
void updateAcceptances(StepContext& context);

} // namespace kv::server::transfer
