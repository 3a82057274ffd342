#pragma once
// The tiles of the technician board as plain values: what each says and where it sits in its box.
// Waiting services are yellow tiles four rows to a box's height, running ones light green, two
// rows; every tile is 190 pixels wide and a box holds as many columns as fit, at least one.
#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>

namespace kv::techboard {

inline constexpr int TileWidth = 190;
inline constexpr int WaitingRows = 4;
inline constexpr int RunningRows = 2;

// The colours in the desktop order the board has always stored them in (0x00BBGGRR).
inline constexpr int WaitingColorValue = 65535;        // yellow
inline constexpr int RunningColorValue = 8454016;      // light green
inline constexpr int ChosenItemColorValue = 8454143;   // light yellow, the item picker's current row

// One service line as a tile shows it.
struct ServiceLine {
    qint64 autId = 0;
    QString room;        // R_ID
    QString item;        // G_Name
    QString employeeId;  // EID
    QString employeeName;
    QDateTime begin;     // running services only
    int minutes = 0;     // UseTime
};

// "NO.【n】" and the room right-aligned in 25 characters; then the item, and when the line names a
// technician already, "[EID]  EName" below it.
QString waitingTileText(int number, const ServiceLine& line);
// Room, item, "[EID]  EName", and "HH:MM  ---  HH:MM" from the begin to the begin plus UseTime.
QString runningTileText(const ServiceLine& line);

// Columns of a box: (width + 10) div 190, at least 1.
int tileColumns(int boxWidth);
// (height - 5) div rows.
int tileHeight(int boxHeight, int rows);
// Tile index (from 0) at column index mod columns, row index div columns.
QRect tileRect(int index, int boxWidth, int boxHeight, int rows);
// The height the tiles of a box take, so that a box can scroll through them a page at a time.
int tilesHeight(int count, int boxWidth, int boxHeight, int rows);

} // namespace kv::techboard
