/*
 * Paints a board tile by hand: a filled box that turns 15% darker while pressed, a grey one-pixel
 * border, and black text left-aligned inside a 4-pixel padding.
 */
#include "techboard/TileButton.h"

#include <QPainter>

namespace kv::techboard {

namespace {

constexpr int Padding = 4;

} // namespace

TileButton::TileButton(const QString& text, const QColor& colour, QWidget* parent)
    : QAbstractButton(parent)
    , m_colour(colour)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);

}

void TileButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rect is shrunk by one pixel on the right and bottom so that drawRect's outline falls
    // inside the widget.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(box, isDown() ? m_colour.darker(115) : m_colour);
    painter.setPen(QColor(0x7a, 0x7a, 0x7a));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box.adjusted(Padding, Padding, -Padding, -Padding), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace kv::techboard
