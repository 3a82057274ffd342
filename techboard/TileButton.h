#pragma once
// A tile of the board: a button that paints its own coloured box and its text left-aligned, so
// that a reload can make hundreds of them without a style sheet polishing each one.
#include <QAbstractButton>
#include <QColor>

namespace kv::techboard {

class TileButton : public QAbstractButton {
    Q_OBJECT
public:
    TileButton(const QString& text, const QColor& colour, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

} // namespace kv::techboard
