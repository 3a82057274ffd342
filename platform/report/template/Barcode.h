#pragma once
// Barcodes of the templates through libzint: Code 128, EAN-13 and QR.
#include "report/template/PageModel.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace kv::report {

// The symbol for data, scaled to fill size (mm; a QR code keeps its square and is centred).
// Invalid data (letters in an EAN-13, text a Code 128 cannot hold) gives nullopt and the reason.
std::optional<BarcodeShape> makeBarcode(BarcodeType type, const QString& data, QSizeF size, bool withText,
                                        QString* error = nullptr);

} // namespace kv::report
