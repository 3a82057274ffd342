#pragma once
// Every step of the branch transfer, as the console and the service run them.
#include "transfer/core/TransferSteps.h"

#include <memory>

namespace kv::server::transfer {

std::shared_ptr<const StepTable> branchTransferSteps();

} // namespace kv::server::transfer
