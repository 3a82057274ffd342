#pragma once
// Fonts of the template items and how much room their texts need, the same for layout and
// painting on every device.
#include "report/template/PrintTemplate.h"

#include <QFont>
#include <QImage>

#include <map>
#include <memory>
#include <tuple>

class QFontMetricsF;

namespace kv::report {

// The font of a text item at its size in points; an empty family is the default sans-serif face.
QFont templateFont(const FontStyle& style);

// Measures at a fixed fine resolution, so that layout does not depend on the screen.
class TextMeasure {
public:
    TextMeasure();
    ~TextMeasure();

    // The height (mm) text takes in a box width mm wide; wrapped at the width or one line per
    // line break.
    double height(const FontStyle& font, const QString& text, double width, bool wrap);
    // The width (mm) text takes on one line.
    double width(const FontStyle& font, const QString& text);

private:
    QFontMetricsF& metrics(const FontStyle& font);

    QImage m_device;
    std::map<std::tuple<QString, double, bool, bool>, std::unique_ptr<QFontMetricsF>> m_metrics;
};

} // namespace kv::report
