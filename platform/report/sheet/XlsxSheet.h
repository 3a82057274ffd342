#pragma once
// The .xlsx half of the sheet reader: the zip's parts read through minizip, their XML through
// Qt's stream reader.
#include "report/sheet/SheetReader.h"

namespace kv::report {

// Throws SheetError.
Sheet readXlsxSheet(const QString& path);

} // namespace kv::report
