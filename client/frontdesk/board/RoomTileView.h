#pragma once
// The board's grid of room tiles: each cell is one room, filled with the colour of its state,
// with the state's picture, the room code in 12-point bold and the room type in 8 points. The
// tiles are drawn from the board's room list, not from the dataset.
#include "frontdesk/board/RoomBoard.h"
#include "frontdesk/board/RoomColors.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QTableView>

namespace kv {

// The tiles of a room list in a layout, as a table model.
class RoomTileModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { StateRole = Qt::UserRole + 1, TypeRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setTiles(const QList<TRoomStatus>& rooms, const TileLayout& layout);
    const TileLayout& layout() const { return m_layout; }
    int roomCount() const { return int(m_rooms.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the room code; StateRole: RStatus; TypeRole: the room type. Blank cells have
    // no data.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TRoomStatus* tileOf(const QModelIndex& index) const;

    QList<TRoomStatus> m_rooms;
    TileLayout m_layout;
};

// The picture of a state, one per state.
QPixmap roomStatePicture(int state);

class RoomTileView : public QTableView {
    Q_OBJECT
public:
    explicit RoomTileView(QWidget* parent = nullptr);

    RoomTileModel& tiles() { return m_model; }
    // The colours the tiles are filled with (taken from the legend at each load).
    void setStateColors(const RoomColors& colors);
    const RoomColors& stateColors() const { return m_colors; }

private:
    RoomTileModel m_model;
    RoomColors m_colors = defaultRoomColors();
};

} // namespace kv
