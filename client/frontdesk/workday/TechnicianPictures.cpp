#include "frontdesk/workday/TechnicianPictures.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace kv {

QIcon statePicture(int picture)
{
    static const QColor colors[] = {QColor(0x2e, 0x9d, 0x4f), QColor(0xd6, 0x3a, 0x2f), QColor(0xe0, 0x8e, 0x1b),
                                    QColor(0x80, 0x80, 0x80), QColor(0x3a, 0x6e, 0xc8)};
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors[std::clamp(picture, 0, 4)]);
    painter.drawEllipse(QRect(14, 4, 20, 20));        // head
    painter.drawRoundedRect(QRect(6, 26, 36, 20), 8, 8);   // shoulders
    return QIcon(pixmap);
}

} // namespace kv
