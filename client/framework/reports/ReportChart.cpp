/*
 * Turns dataset rows into a ChartSeries and paints it. chartSeriesFrom reads one label and one
 * number per row; setSeries, setKind and setTitle store their value and schedule a repaint.
 * paintEvent draws the title, then hands the remaining area to paintBars or paintPie. Bars are
 * drawn against a value axis whose marks fall on multiples of axisStep and always include zero;
 * pie slices are sized by each row's share of the positive values, with a legend to the right.
 */
#include "framework/reports/ReportChart.h"

#include "dataset/ClientDataset.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int Margin = 12;
constexpr int MaxLabelChars = 12;
// The single colour used for every bar, whatever its value or sign.
const QColor BarColor(0xd9, 0x2b, 0x2b);   // red, as the report charts have always been

QString valueText(double value)
{
    // Whole numbers get no decimals, others two, grouped by the Chinese locale: 1234 gives
    // "1,234", 12.5 gives "12.50".
    return QLocale(QLocale::Chinese, QLocale::China).toString(value, 'f', std::fmod(value, 1.0) == 0.0 ? 0 : 2);
}

QString shortLabel(const QString& label)
{
    // A label longer than 12 characters is cut to 11 plus an ellipsis, so it is never wider than
    // 12 characters.
    return label.size() > MaxLabelChars ? label.left(MaxLabelChars - 1) + u'…' : label;
}

// A readable step for the value axis: 1, 2 or 5 times a power of ten, about five steps in all.
double axisStep(double top)
{
    // A zero or negative top still gives a usable step of 1.
    if (top <= 0)
        return 1;
    // Example: top 730 gives raw 146 and power 100, and 146 ≤ 200 picks step 200; top 50 gives raw
    // 10 and power 10, so step 10.
    const double raw = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= factor * power)
            return factor * power;
    }
    return 10 * power;
}

QColor sliceColor(int index, int count)
{
    // Hues are spread evenly around the circle, starting at 350: four slices get hues 350, 80, 170
    // and 260.
    return QColor::fromHsv((index * 360 / std::max(count, 1) + 350) % 360, 170, 230);
}

} // namespace

ChartSeries chartSeriesFrom(const ClientDataset& rows, const QString& labelField, const QString& valueField)
{
    ChartSeries series;
    // A missing field gives index -1, and the series is returned empty.
    const int label = rows.fieldIndex(labelField);
    const int value = rows.fieldIndex(valueField);
    if (label < 0 || value < 0)
        return series;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const RowView view = rows.row(row);
        series.labels << view.field(label).asString();
        const FieldReader number = view.field(value);
        bool ok = true;
        // NULL counts 0; text columns are parsed, and text that is no number clears ok so it also
        // counts 0; other types are read as doubles.
        const double amount = number.isNull() ? 0 : number.def().type == remote::FieldType::Text
                                                         ? number.asString().toDouble(&ok)
                                                         : number.asDouble();
        series.values << (ok ? amount : 0);
    }
    return series;
}

ReportChart::ReportChart(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void ReportChart::setSeries(ChartSeries series)
{
    m_series = std::move(series);
    update();
}

void ReportChart::setKind(ChartKind kind)
{
    m_kind = kind;
    update();
}

void ReportChart::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void ReportChart::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The Margin inset applies on every side, before the title takes its share.
    QRectF area = QRectF(rect()).adjusted(Margin, Margin, -Margin, -Margin);
    if (!m_title.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.3);
        painter.setFont(font);
        const qreal height = painter.fontMetrics().height();
        painter.drawText(QRectF(area.left(), area.top(), area.width(), height), Qt::AlignCenter, m_title);
        // The normal widget font is restored so axis texts and marks are not drawn bold and
        // enlarged.
        painter.setFont(this->font());
        area.setTop(area.top() + height + Margin);
    }
    // The title is still drawn, but an empty series or an area under 40 pixels either way leaves
    // the rest blank.
    if (m_series.isEmpty() || area.width() < 40 || area.height() < 40)
        return;
    if (m_kind == ChartKind::Pie)
        paintPie(painter, area);
    else
        paintBars(painter, area);
}

void ReportChart::paintBars(QPainter& painter, const QRectF& area) const
{
    const QFontMetricsF metrics(painter.font());
    const bool vertical = m_kind == ChartKind::VerticalBar;
    const auto [low, high] = std::minmax_element(m_series.values.begin(), m_series.values.end());
    // The 1e-9 floor keeps axisStep's argument positive when every value is zero.
    const double step = axisStep(std::max({std::abs(*high), std::abs(*low), 1e-9}));
    // Top and bottom land on step multiples and always include zero: values from -30 to 730 give
    // step 200, top 800, bottom -200 and span 1000.
    const double top = std::ceil(std::max(*high, 0.0) / step) * step;
    const double bottom = std::floor(std::min(*low, 0.0) / step) * step;
    const double span = std::max(top - bottom, step);

    // Room for the axis texts: values on the value axis, row labels on the other.
    qreal labelRoom = 0;
    for (const QString& label : m_series.labels)
        labelRoom = std::max(labelRoom, metrics.horizontalAdvance(shortLabel(label)));
    const qreal valueRoom = std::max(metrics.horizontalAdvance(valueText(top)), metrics.horizontalAdvance(valueText(bottom)));
    QRectF plot = area;
    if (vertical) {
        // Labels are slanted when the widest one exceeds a slot; the bottom room then reserves
        // about 0.71 of the label width, the height a 45° rotated label takes.
        const bool slanted = labelRoom > area.width() / m_series.values.size();
        plot.adjust(valueRoom + 6, metrics.height(), 0, -(slanted ? labelRoom * 0.71 + metrics.height() : metrics.height() + 4));
    } else {
        // Horizontal bars put the labels on the left and keep half a value text free on the right,
        // so the last centred axis value fits.
        plot.adjust(labelRoom + 6, 0, -valueRoom / 2, -(metrics.height() + 4));
    }

    // Value axis with its grid lines.
    painter.setPen(QColor(0xdd, 0xdd, 0xdd));
    // Adding half a step to the limit keeps rounding in the repeated sums from dropping the top
    // mark; -200 to 800 by 200 draws six marks.
    for (double mark = bottom; mark <= top + step / 2; mark += step) {
        const qreal share = (mark - bottom) / span;
        // The grey pen is set again in each pass because drawing the mark's text switched it to
        // black.
        painter.setPen(QColor(0xdd, 0xdd, 0xdd));
        if (vertical) {
            const qreal y = plot.bottom() - share * plot.height();
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(area.left(), y - metrics.height() / 2, valueRoom, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, valueText(mark));
        } else {
            const qreal x = plot.left() + share * plot.width();
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(x - valueRoom, plot.bottom() + 4, 2 * valueRoom, metrics.height()), Qt::AlignCenter,
                             valueText(mark));
        }
    }
    painter.setPen(Qt::black);
    // This axis line runs along the plot's edge, not along the zero line.
    painter.drawLine(vertical ? plot.bottomLeft() : plot.topLeft(), vertical ? plot.bottomRight() : plot.bottomLeft());

    const int count = int(m_series.values.size());
    // Each row gets an equal slot along the category axis.
    const qreal slot = (vertical ? plot.width() : plot.height()) / count;
    // Bars grow from the zero line, so negative values extend the other way; with bottom -200 and
    // span 1000 zero sits at 0.2 of the plot.
    const qreal zero = (0 - bottom) / span;
    for (int i = 0; i < count; ++i) {
        const double value = m_series.values[i];
        const qreal share = (value - bottom) / span;
        // A bar fills 60% of its slot, at least one pixel, and is centred in it.
        const qreal thickness = std::max<qreal>(slot * 0.6, 1);
        QRectF bar;
        if (vertical) {
            const qreal x = plot.left() + i * slot + (slot - thickness) / 2;
            const qreal y0 = plot.bottom() - zero * plot.height();
            const qreal y1 = plot.bottom() - share * plot.height();
            bar = QRectF(QPointF(x, std::min(y0, y1)), QPointF(x + thickness, std::max(y0, y1)));
        } else {
            const qreal y = plot.top() + i * slot + (slot - thickness) / 2;
            const qreal x0 = plot.left() + zero * plot.width();
            const qreal x1 = plot.left() + share * plot.width();
            bar = QRectF(QPointF(std::min(x0, x1), y), QPointF(std::max(x0, x1), y + thickness));
        }
        painter.fillRect(bar, BarColor);
        painter.setPen(Qt::black);
        // The value as a mark beside the bar, when the bars leave room for it.
        const QString mark = valueText(value);
        // The value is drawn above a vertical bar only when its text is at most 1.1 slots wide,
        // and to the right of a horizontal bar only when a line fits in 1.2 slots; otherwise it is
        // left out.
        if (vertical && metrics.horizontalAdvance(mark) <= slot * 1.1)
            painter.drawText(QRectF(bar.center().x() - slot, bar.top() - metrics.height(), 2 * slot, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignBottom, mark);
        else if (!vertical && metrics.height() <= slot * 1.2)
            painter.drawText(QRectF(bar.right() + 3, bar.center().y() - metrics.height() / 2, area.right() - bar.right(),
                                    metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, mark);
        // The row's label, every one that fits without overlapping the one before.
        const QString label = shortLabel(m_series.labels.value(i));
        if (vertical) {
            const qreal x = plot.left() + (i + 0.5) * slot;
            // A label that fits its slot is drawn straight; otherwise it is rotated 45° when a
            // line fits in 1.5 slots, and skipped when even that does not fit.
            if (metrics.horizontalAdvance(label) <= slot) {
                painter.drawText(QRectF(x - slot / 2, plot.bottom() + 4, slot, metrics.height()), Qt::AlignCenter, label);
            } else if (metrics.height() <= slot * 1.5) {
                painter.save();
                painter.translate(x, plot.bottom() + 6);
                painter.rotate(-45);
                // The rectangle lies left of the rotated origin and is right-aligned, so the text
                // ends at the point below the slot's centre.
                painter.drawText(QRectF(-labelRoom, -metrics.height() / 2, labelRoom, metrics.height()),
                                 Qt::AlignRight | Qt::AlignVCenter, label);
                painter.restore();
            }
        } else if (metrics.height() <= slot * 1.5) {
            // Horizontal bars label each row in the room reserved on the left, only when a text
            // line fits in 1.5 slots.
            painter.drawText(QRectF(area.left(), plot.top() + i * slot, labelRoom, slot), Qt::AlignRight | Qt::AlignVCenter,
                             label);
        }
    }
}

void ReportChart::paintPie(QPainter& painter, const QRectF& area) const
{
    const QFontMetricsF metrics(painter.font());
    double total = 0;
    for (double value : m_series.values)
        total += std::max(value, 0.0);
    // When no value is positive, nothing but the title is drawn.
    if (total <= 0)
        return;
    // The pie on the left, its legend (label and value) on the right.
    const qreal legendWidth = std::min(area.width() / 2, qreal(260));
    const qreal diameter = std::min(area.width() - legendWidth - Margin, area.height());
    const QRectF pie(area.left() + (area.width() - legendWidth - diameter) / 2, area.top() + (area.height() - diameter) / 2,
                     diameter, diameter);
    const int count = int(m_series.values.size());
    // Qt angles are in sixteenths of a degree; starting at 90° puts the first slice at twelve
    // o'clock, and negative spans run clockwise.
    int start = 90 * 16;
    painter.setPen(Qt::white);
    for (int i = 0; i < count; ++i) {
        // Each slice is rounded on its own, so the slices together can miss the full circle by a
        // few sixteenths; 25 of a total of 100 gives -1440, a quarter turn.
        const int span = -int(std::lround(std::max(m_series.values[i], 0.0) / total * 360 * 16));
        painter.setBrush(sliceColor(i, count));
        painter.drawPie(pie, start, span);
        start += span;
    }
    const qreal line = metrics.height() + 2;
    // The legend shows only as many rows as fit in the height; later rows still get slices but no
    // legend line.
    const int shown = std::min(count, int(area.height() / line));
    qreal y = area.top() + (area.height() - shown * line) / 2;
    const qreal x = area.right() - legendWidth;
    for (int i = 0; i < shown; ++i, y += line) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(sliceColor(i, count));
        // Each swatch uses the same colour index as its slice, so legend line i matches slice i.
        painter.drawRect(QRectF(x, y + 3, line - 6, line - 6));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + line, y, legendWidth - line, line), Qt::AlignLeft | Qt::AlignVCenter,
                         shortLabel(m_series.labels.value(i)) + QStringLiteral("  ") + valueText(m_series.values[i]));
    }
}

} // namespace kv
