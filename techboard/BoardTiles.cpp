#include "techboard/BoardTiles.h"

#include <algorithm>

namespace kv::techboard {

namespace {

QString technicianLine(const ServiceLine& line)
{
    return u'[' + line.employeeId + QStringLiteral("]  ") + line.employeeName;
}

} // namespace

QString waitingTileText(int number, const ServiceLine& line)
{
    QString text = QStringLiteral("NO.【%1】%2").arg(number).arg(line.room, 25);
    if (!line.employeeName.isEmpty())
        return text + QStringLiteral("\n\n") + line.item + QStringLiteral("\n\n") + technicianLine(line);
    return text + QStringLiteral("\n\n") + line.item + u'\n';
}

QString runningTileText(const ServiceLine& line)
{
    const QString format = QStringLiteral("HH:mm");
    return line.room + u'\n' + line.item + QStringLiteral("\n\n") + technicianLine(line) + u'\n'
        + line.begin.toString(format) + QStringLiteral("  ---  ") + line.begin.addSecs(qint64(line.minutes) * 60).toString(format);
}

int tileColumns(int boxWidth)
{
    return std::max(1, (boxWidth + 10) / TileWidth);
}

int tileHeight(int boxHeight, int rows)
{
    return std::max(1, (boxHeight - 5) / rows);
}

QRect tileRect(int index, int boxWidth, int boxHeight, int rows)
{
    const int columns = tileColumns(boxWidth);
    const int height = tileHeight(boxHeight, rows);
    return {(index % columns) * TileWidth, (index / columns) * height, TileWidth, height};
}

int tilesHeight(int count, int boxWidth, int boxHeight, int rows)
{
    const int columns = tileColumns(boxWidth);
    return ((count + columns - 1) / columns) * tileHeight(boxHeight, rows);
}

} // namespace kv::techboard
