#pragma once
// The chart page of the report viewer: the result's rows as a vertical bar, horizontal bar or pie
// chart, one bar or slice per row, labelled by one column and sized by another. The series is
// taken from the rows already loaded, so switching kinds or columns never runs the query again.
#include <QList>
#include <QStringList>
#include <QWidget>

namespace kv {

class ClientDataset;

enum class ChartKind { VerticalBar, HorizontalBar, Pie };

struct ChartSeries {
    QStringList labels;
    QList<double> values;
    bool isEmpty() const { return values.isEmpty(); }
};

// One point per visible row: the label field's text and the value field's number (NULL and text
// that is no number count 0). Empty when either field is missing or not set.
ChartSeries chartSeriesFrom(const ClientDataset& rows, const QString& labelField, const QString& valueField);

class ReportChart : public QWidget {
    Q_OBJECT
public:
    explicit ReportChart(QWidget* parent = nullptr);

    void setSeries(ChartSeries series);
    const ChartSeries& series() const { return m_series; }
    void setKind(ChartKind kind);
    ChartKind kind() const { return m_kind; }
    void setTitle(const QString& title);

    QSize sizeHint() const override { return {640, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBars(class QPainter& painter, const QRectF& area) const;
    void paintPie(class QPainter& painter, const QRectF& area) const;

    ChartSeries m_series;
    ChartKind m_kind = ChartKind::VerticalBar;
    QString m_title;
};

} // namespace kv
