/*
 * Encodes barcode data with libzint, renders zint's vector output and maps each printed rectangle
 * into the requested size in millimetres, adding an optional text line below the bars. Input
 * checks, allocation failure and zint's encode or render errors all go through failed(), which
 * fills the optional error string and returns nullopt. The zint symbol is held by a unique_ptr
 * with SymbolDeleter, so every early return frees it.
 */
#include "report/template/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace kv::report {

namespace {

// Lets std::unique_ptr release a zint symbol through ZBarcode_Delete on every return path of
// makeBarcode.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// True when every code point is below 256; an empty string counts as Latin-1.
bool isLatin1(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
}

// Writes the reason only when the caller passed an error pointer, so callers that pass nullptr
// still get nullopt.
std::optional<BarcodeShape> failed(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

} // namespace

std::optional<BarcodeShape> makeBarcode(BarcodeType type, const QString& data, QSizeF size, bool withText, QString* error)
{
    if (data.isEmpty())
        return failed(error, QStringLiteral("条码内容为空"));
    // EAN-13 is checked here so a bad value reports the data itself; a 12-digit value leaves the
    // check digit to zint.
    if (type == BarcodeType::Ean13) {
        const bool digitsOnly = std::all_of(data.begin(), data.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digitsOnly || (data.size() != 12 && data.size() != 13))
            return failed(error, QStringLiteral("EAN-13 条码须为 12 或 13 位数字：%1").arg(data));
    }

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return failed(error, QStringLiteral("条码库内存不足"));
    switch (type) {
    case BarcodeType::Code128: symbol->symbology = BARCODE_CODE128; break;
    case BarcodeType::Ean13: symbol->symbology = BARCODE_EANX; break;
    case BarcodeType::Qr: symbol->symbology = BARCODE_QRCODE; break;
    }
    // Tells zint the bytes it gets are UTF-8, which matches the toUtf8() conversion below.
    symbol->input_mode = UNICODE_MODE;
    // Chinese text in a QR code travels as UTF-8, announced to the reader.
    if (type == BarcodeType::Qr && !isLatin1(data))
        symbol->eci = 26;
    // The readable line is drawn by us at a size people can read; zint's follows the bar width.
    symbol->show_hrt = 0;

    const QByteArray utf8 = data.toUtf8();
    const int encoded = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    if (encoded >= ZINT_ERROR)
        return failed(error, QStringLiteral("无法生成条码“%1”：%2").arg(data, QString::fromLatin1(symbol->errtxt)));
    // The width and height checks keep the scale divisions below from dividing by zero or flipping
    // the symbol.
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0
        || symbol->vector->height <= 0)
        return failed(error, QStringLiteral("无法生成条码“%1”：%2").arg(data, QString::fromLatin1(symbol->errtxt)));

    const zint_vector& vector = *symbol->vector;
    const bool withLabel = withText && type != BarcodeType::Qr;
    // The label is 20% of the height, kept between 1.5 and 3.5 mm: height 20 gives 4, clamped to
    // 3.5; height 5 gives 1, raised to 1.5. The bars then get the height less 1.25 label heights,
    // e.g. 20 − 4.375 = 15.625.
    const double labelHeight = withLabel ? std::clamp(size.height() * 0.2, 1.5, 3.5) : 0;
    const double barsHeight = size.height() - labelHeight * 1.25;
    double scaleX = size.width() / vector.width;
    double scaleY = barsHeight / vector.height;
    QPointF offset;
    // Linear symbols stretch separately in x and y; a QR code takes the smaller scale and is
    // centred. For a 30×20 box and a 25×25 vector, scaleX 1.2 and scaleY 0.8 give 0.8, a 20×20
    // symbol and offset (5, 0).
    if (type == BarcodeType::Qr) {
        scaleX = scaleY = std::min(scaleX, scaleY);
        offset = QPointF((size.width() - vector.width * scaleX) / 2, (size.height() - vector.height * scaleY) / 2);
    }

    BarcodeShape shape;
    for (const zint_vector_rect* rect = vector.rectangles; rect; rect = rect->next) {
        if (rect->colour != -1 && rect->colour != 7)   // only the foreground (black) is printed
            continue;
        shape.bars.emplace_back(offset.x() + rect->x * scaleX, offset.y() + rect->y * scaleY, rect->width * scaleX,
                                rect->height * scaleY);
    }
    if (withLabel) {
        BarcodeShape::Label label;
        // The baseline sits 0.2 label heights above the bottom edge, inside the 1.25 label heights
        // the bars leave free.
        label.baseline = QPointF(size.width() / 2, size.height() - labelHeight * 0.2);
        label.height = labelHeight;
        label.align = Qt::AlignHCenter;
        // zint's readable text carries the check digit an EAN-13 of 12 digits gets.
        const QString readable = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
        // Falls back to the input when zint leaves its text empty.
        label.text = readable.isEmpty() ? data : readable;
        shape.labels.push_back(std::move(label));
    }
    return shape;
}

} // namespace kv::report
