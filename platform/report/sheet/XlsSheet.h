#pragma once
// The legacy .xls half of the sheet reader, through libfreexl.
#include "report/sheet/SheetReader.h"

namespace kv::report {

// Throws SheetError.
Sheet readXlsSheet(const QString& path);

} // namespace kv::report
