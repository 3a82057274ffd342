/*
 * Measures template texts in millimetres against a 1×1 monochrome image set to 1200 dots per inch,
 * so the results do not depend on any screen. Font metrics are made once for each family, size,
 * bold and italic combination and kept in a map for reuse. height and width both go through
 * metrics() and divide the device's dots by 1200 / 25.4 ≈ 47.244 dots per millimetre.
 */
#include "report/template/TextMeasure.h"

#include <QFontMetricsF>

namespace kv::report {

namespace {

constexpr int MeasureDpi = 1200;
constexpr double MillimetresPerInch = 25.4;

} // namespace

QFont templateFont(const FontStyle& style)
{
    QFont font;
    if (!style.family.isEmpty())
        font.setFamily(style.family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

TextMeasure::TextMeasure() : m_device(1, 1, QImage::Format_Mono)
{
    // 1200 / 25.4 × 1000 ≈ 47244.09, rounded to 47244 dots per metre on both axes.
    const int dotsPerMetre = qRound(MeasureDpi / MillimetresPerInch * 1000);
    m_device.setDotsPerMeterX(dotsPerMetre);
    m_device.setDotsPerMeterY(dotsPerMetre);
}

TextMeasure::~TextMeasure() = default;

QFontMetricsF& TextMeasure::metrics(const FontStyle& font)
{
    // The key holds the four fields templateFont reads, so equal styles share one metrics object.
    // The returned reference stays valid because map nodes and the owned objects never move.
    auto& slot = m_metrics[{font.family, font.size, font.bold, font.italic}];
    if (!slot)
        slot = std::make_unique<QFontMetricsF>(templateFont(font), &m_device);
    return *slot;
}

double TextMeasure::height(const FontStyle& font, const QString& text, double width, bool wrap)
{
    const double dotsPerMm = MeasureDpi / MillimetresPerInch;
    const int flags = wrap ? Qt::TextWordWrap : 0;
    // The 1e7-dot height (about 212 m) leaves the height open. With flags 0 the text breaks only
    // at line breaks. An empty text is measured as one space, so it still takes one line's height.
    const QRectF bounds = metrics(font).boundingRect(QRectF(0, 0, width * dotsPerMm, 1e7), flags,
                                                     text.isEmpty() ? QStringLiteral(" ") : text);
    return bounds.height() / dotsPerMm;
}

double TextMeasure::width(const FontStyle& font, const QString& text)
{
    return metrics(font).horizontalAdvance(text) / (MeasureDpi / MillimetresPerInch);
}

} // namespace kv::report
