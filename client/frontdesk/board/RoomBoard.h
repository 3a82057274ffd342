#pragma once
// What the room board knows without a window: the rooms of this branch as tiles, how they are
// laid out in the grid, which commands a tile's state allows, the counters, the selection kept
// across reloads, and the queries behind the tabs, the bill preview and the lookups of the
// commands. Every typed code and stored value reaches the server as a bound parameter.
#include "dataset/ClientDataset.h"
#include "remote/Protocol.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

class TCanYinPublic;
class TDM;

// One loaded room, in the order of the query (by R_ID).
struct TRoomStatus {
    QString R_ID;
    QString RType;
    QString R_Name;
    int RStatus = 0;   // 0 free, 1 in use, 2 reserved, 3 out of service
    QString BNo;       // the open bill (in use) or the reservation number (reserved)
    QString MNum;
    QString MR_ID;
};

namespace room {
inline constexpr int Free = 0;
inline constexpr int InUse = 1;
inline constexpr int Reserved = 2;
inline constexpr int OutOfService = 3;
inline constexpr int StateCount = 4;
} // namespace room

// The grid of tiles: columns = grid width div 98 (measured before the column width of 101 is
// set, so ten columns of a 980-pixel grid overhang a little), rows enough for every room.
struct TileLayout {
    static constexpr int Step = 98;
    static constexpr int ColumnWidth = 101;
    static constexpr int RowHeight = 60;

    int columns = 0;
    int rows = 0;

    // The tile of a cell, or -1 for a cell outside the grid or beyond the last room.
    int tileAt(int row, int column, int rooms) const;
};

// Nothing to show (no columns) when the grid is narrower than one step or there are no rooms.
TileLayout layoutTiles(int gridWidth, int rooms);

// The context menu entries a tile's state enables; room data is always enabled.
struct TileMenu {
    bool billCommands = false;      // checkout, edit bill, change room, bill change, merge, split
    bool open = false;
    bool roomState = false;
    bool reservationInformation = false;
};

TileMenu menuForState(int status);

// How the grid is narrowed; the counters are kept from the last load of all rooms.
struct RoomFilter {
    enum class Kind { All, Type, Floor, State, Code };
    Kind kind = Kind::All;
    QString text;   // the type, floor or room code
    int state = 0;  // for Kind::State

    static RoomFilter all() { return {}; }
    static RoomFilter byType(const QString& type) { return {Kind::Type, type, 0}; }
    static RoomFilter byFloor(const QString& floor) { return {Kind::Floor, floor, 0}; }
    static RoomFilter byState(int state) { return {Kind::State, {}, state}; }
    // An empty code loads every room.
    static RoomFilter byCode(const QString& code);
};

struct RoomCounters {
    int total = 0;
    int inUse = 0;
    int reserved = 0;
    int outOfService = 0;
    int free = 0;
};

// The reservation numbers a reserved tile may belong to, the likeliest first: rooms after the
// first of a reservation carry its number followed by "-2", "-3", ..., and a number rule may put a
// "-" into the number itself, so the tile's own number comes first and the one without the "-n"
// after it.
QStringList reservationNumbersOfTile(const QString& tileBillNo);

class RoomBoard {
public:
    RoomBoard(TCanYinPublic& session, TDM& dm);

    // Reads the rooms of this branch that the filter lets through. The counters change only on
    // a load of all rooms that found some; a query without rows leaves no tiles. Given the columns
    // of the grid the tiles will fill, the preview of the tile in the remembered cell comes in the
    // same round trip when that cell still holds the same room (takePreviewReadWithRooms), and
    // the first load reads the empty preview with the rooms.
    void LoadRooms(const RoomFilter& filter = RoomFilter::all(), int columns = 0);
    const QList<TRoomStatus>& RoomList() const { return m_rooms; }
    int RoomCount() const { return int(m_rooms.size()); }
    const RoomCounters& counters() const { return m_counters; }
    // The rooms dataset (a test's or the benchmark's view of the last query).
    const ClientDataset& roomRows() const { return m_roomRows; }

    // ---- selection ------------------------------------------------------------------------------
    // Selects the tile of a cell of the layout; false (and the selection reset) for a blank cell.
    bool selectCell(const TileLayout& layout, int row, int column);
    // The tile the commands act on, or null when none is selected.
    const TRoomStatus* current() const;
    int currentIndex() const { return m_currentIndex; }
    void ResetSelection();
    // The cell to select again after a reload, when it still lies inside the layout.
    std::optional<std::pair<int, int>> savedCell(const TileLayout& layout) const;

    // ---- reads of the tabs, the preview and the commands ---------------------------------------------
    // "全部显示" followed by the room types or the floors of the type dictionary.
    QStringList tabNames(bool byFloor);
    // The open bill of a tile: its lines (of the bill's main room), header (BNo, XFBeginDate,
    // JFType, BillRoom) and per-person rows (R_ID), in one round trip; all empty for a tile without
    // a bill.
    void ShowBillPreview(const QString& billNo);
    // True, once, when the last LoadRooms read the preview of the tile now selected: the view's
    // selection after a load needs no read of its own then.
    bool takePreviewReadWithRooms();
    ClientDataset& previewLines() { return m_previewLines; }
    ClientDataset& previewHeader() { return m_previewHeader; }
    ClientDataset& previewRows() { return m_previewRows; }
    // Aut_ID of the room of this branch, when exactly one has the code.
    std::optional<qint64> roomAutId(const QString& roomId);
    // Aut_ID of the reservation of a reserved tile, when exactly one reservation has its number.
    std::optional<qint64> reservationAutId(const QString& tileBillNo);

private:
    struct PreviewPackets {
        remote::DataPacket header;
        remote::DataPacket lines;
    };

    void countRooms();
    void readTiles(const remote::DataPacket& rooms);
    // The tile of the old list in the remembered cell of a grid of that many columns, or -1.
    int cellTile(int columns) const;
    QList<remote::OpenRequest> previewRequests(const QString& bill, const QVariantList& billParams) const;
    void loadPreview(PreviewPackets&& packets, const QString& billNo);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_roomRows;
    remote::DataPacket m_tileRooms;   // the rooms the tiles were read from
    ClientDataset m_previewLines;
    ClientDataset m_previewHeader;
    ClientDataset m_previewRows;
    QList<TRoomStatus> m_rooms;
    RoomCounters m_counters;
    int m_currentIndex = -1;
    int m_savedColumn = -1;
    int m_savedRow = -1;
    int m_previewTile = -1;   // the tile whose bill the last load read into the preview
    bool m_loading = false;
};

} // namespace kv
