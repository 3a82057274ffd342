#pragma once
// The windows the operation buttons "下载图片(手工)" and "查询各店库存" open, run modally through
// the console's interaction.
#include "transfer/window/TransferPage.h"

namespace kv::server::transfer {

TransferDialogs transferDialogs(const Interaction& interaction);

} // namespace kv::server::transfer
