/*
 * Builds tile texts and tile geometry as plain values, with no widgets involved. Each tile is
 * TileWidth wide and a box's height is divided into a fixed number of rows.
 */
#include "techboard/BoardTiles.h"

#include <QStringBuilder>

#include <algorithm>

namespace kv::techboard {

namespace {

// "[EID]  EName"
QString technicianLine(const ServiceLine& line)
{
    return u'[' % line.employeeId % QStringLiteral("]  ") % line.employeeName;
}

// "HH:MM"; a board reload writes hundreds of them.
QString hourMinute(const QTime& time)
{
    if (!time.isValid())
        return {};
    // Builds the five characters from digits directly. For example, 9:05 gives
    // '0','9',':','0','5', that is "09:05".
    const char16_t text[] = {char16_t(u'0' + time.hour() / 10), char16_t(u'0' + time.hour() % 10), u':',
                             char16_t(u'0' + time.minute() / 10), char16_t(u'0' + time.minute() % 10)};
    return QString::fromUtf16(text, 5);
}

} // namespace

QString waitingTileText(int number, const ServiceLine& line)
{
    // The room is padded to 25 characters; room "101" gets 22 spaces. A longer room gets no
    // padding.
    const QString head = QStringLiteral("NO.【") % QString::number(number) % QStringLiteral("】")
        % QString(std::max<qsizetype>(0, 25 - line.room.size()), u' ') % line.room % QStringLiteral("\n\n") % line.item;
    if (!line.employeeName.isEmpty())
        return head % QStringLiteral("\n\n") % technicianLine(line);
    // Without a technician the text ends with a single newline after the item.
    return head % u'\n';
}

QString runningTileText(const ServiceLine& line)
{
    // QTime::addSecs wraps at midnight, so a 23:30 begin with 60 minutes ends at "00:30".
    return line.room % u'\n' % line.item % QStringLiteral("\n\n") % technicianLine(line) % u'\n'
        % hourMinute(line.begin.time()) % QStringLiteral("  ---  ")
        % hourMinute(line.begin.time().addSecs(line.minutes * 60));
}

int tileColumns(int boxWidth)
{
    // With 570 pixels, (570 + 10) / 190 gives 3 columns. With 100 pixels the result is raised to
    // 1.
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
    // Index 4 in 3 columns of height 100 sits at column 1, row 1, so x = 190 and y = 100.
    return {(index % columns) * TileWidth, (index / columns) * height, TileWidth, height};
}

int tilesHeight(int count, int boxWidth, int boxHeight, int rows)
{
    const int columns = tileColumns(boxWidth);
    // Rounds up to whole rows: 7 tiles in 3 columns are 3 rows, so 300 pixels at height 100.
    return ((count + columns - 1) / columns) * tileHeight(boxHeight, rows);
}

} // namespace kv::techboard
