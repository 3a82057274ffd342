/*
 * Presents the board's rooms as a grid of tiles. RoomTileModel maps each cell through a TileLayout
 * to an index in its room list, and RoomTileDelegate paints each cell that has a room, using the
 * model's roles and the view's state colours. setTiles replaces the rooms and the layout in one
 * model reset, so the row and column counts follow the layout that came with the list. The view
 * sizes its sections from the layout's tile size, hides both headers and allows one selected tile;
 * setStateColors repaints the viewport without touching the model.
 */
#include "frontdesk/board/RoomTileView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace kv {

namespace {

constexpr int PictureSize = 20;

// Dark fills (lightness under 110) get white text and lighter ones black; the status form's legend
// uses the same threshold.
QColor readableTextOn(const QColor& fill)
{
    return fill.lightness() < 110 ? Qt::white : Qt::black;
}

// Draws a tile: its state colour, the state's picture at (2, 3), the code at (25, 8) and the type
// at (25, 32).
class RoomTileDelegate : public QStyledItemDelegate {
public:
    explicit RoomTileDelegate(RoomTileView& view) : QStyledItemDelegate(&view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant state = index.data(RoomTileModel::StateRole);
        // A cell without a room has no StateRole, so it is left unpainted.
        if (!state.isValid())
            return;
        const int status = state.toInt();
        const QRect cell = option.rect;
        // A state outside 0..StateCount-1 paints white instead of indexing past the colour array,
        // and roomStatePicture gives it an empty transparent pixmap.
        const QColor fill = status >= 0 && status < room::StateCount ? m_view.stateColors().at(status) : QColor(Qt::white);
        painter->save();
        painter->fillRect(cell.adjusted(1, 1, -1, -1), fill);
        if (option.state & QStyle::State_Selected) {
            // The 3-pixel ring sits inside the filled rectangle, which itself leaves one pixel
            // unpainted on every side of the cell.
            painter->setPen(QPen(QColor(0x1f, 0x3a, 0x68), 3));
            painter->drawRect(cell.adjusted(2, 2, -3, -3));
        }
        painter->drawPixmap(cell.left() + 2, cell.top() + 3, roomStatePicture(status));
        painter->setPen(readableTextOn(fill));
        QFont code = option.font;
        code.setPointSize(12);
        code.setBold(true);
        painter->setFont(code);
        // Text starts at x+25, to the right of the 20-pixel picture drawn at x+2, and is clipped
        // to the cell width minus 27.
        painter->drawText(QRect(cell.left() + 25, cell.top() + 8, cell.width() - 27, 22), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
        QFont type = option.font;
        type.setPointSize(8);
        painter->setFont(type);
        painter->drawText(QRect(cell.left() + 25, cell.top() + 32, cell.width() - 27, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(RoomTileModel::TypeRole).toString());
        painter->restore();
    }

private:
    RoomTileView& m_view;
};

} // namespace

void RoomTileModel::setTiles(const QList<TRoomStatus>& rooms, const TileLayout& layout)
{
    // A full reset is needed because the number of rows and columns changes with the layout, which
    // dataChanged cannot express.
    beginResetModel();
    m_rooms = rooms;
    m_layout = layout;
    endResetModel();
}

int RoomTileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_layout.rows;
}

int RoomTileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_layout.columns;
}

const TRoomStatus* RoomTileModel::tileOf(const QModelIndex& index) const
{
    // A negative index from tileAt marks a cell past the last room; data and flags treat it as
    // blank.
    const int tile = m_layout.tileAt(index.row(), index.column(), roomCount());
    return tile < 0 ? nullptr : &m_rooms.at(tile);
}

QVariant RoomTileModel::data(const QModelIndex& index, int role) const
{
    const TRoomStatus* tile = tileOf(index);
    if (!tile)
        return {};
    switch (role) {
    case Qt::DisplayRole: return tile->R_ID;
    case StateRole: return tile->RStatus;
    case TypeRole: return tile->RType;
    default: return {};
    }
}

Qt::ItemFlags RoomTileModel::flags(const QModelIndex& index) const
{
    // Blank cells stay enabled but cannot be selected.
    return tileOf(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QPixmap roomStatePicture(int state)
{
    // Each picture is a 20x20 transparent pixmap holding a coloured disc inset by one pixel with a
    // white mark; an unknown state leaves it empty.
    QPixmap picture(PictureSize, PictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    const QRectF disc(1, 1, PictureSize - 2, PictureSize - 2);
    switch (state) {
    case room::Free:   // a tick: ready for a guest
        painter.setBrush(QColor(0x2e, 0x8b, 0x57));
        painter.drawEllipse(disc);
        painter.setPen(QPen(Qt::white, 2.2));
        painter.drawPolyline(QPolygonF{{5.5, 10.5}, {8.5, 13.5}, {14.5, 6.5}});
        break;
    case room::InUse: {   // a guest
        painter.setBrush(QColor(0xc0, 0x39, 0x2b));
        painter.drawEllipse(disc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(7, 4, 6, 6));
        QPainterPath body;
        body.moveTo(4.5, 16);
        body.cubicTo(5, 10.5, 15, 10.5, 15.5, 16);
        body.closeSubpath();
        painter.drawPath(body);
        break;
    }
    case room::Reserved:   // a clock
        painter.setBrush(QColor(0x2c, 0x6f, 0xbb));
        painter.drawEllipse(disc);
        painter.setPen(QPen(Qt::white, 1.8));
        painter.drawLine(QPointF(10, 10), QPointF(10, 5));
        painter.drawLine(QPointF(10, 10), QPointF(14, 12));
        break;
    case room::OutOfService:   // no entry
        painter.setBrush(QColor(0x55, 0x55, 0x55));
        painter.drawEllipse(disc);
        painter.setPen(QPen(Qt::white, 2.4));
        painter.drawLine(QPointF(5.5, 10), QPointF(14.5, 10));
        break;
    default: break;
    }
    return picture;
}

RoomTileView::RoomTileView(QWidget* parent)
    : QTableView(parent)
{
    setModel(&m_model);
    setItemDelegate(new RoomTileDelegate(*this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum of 1 lets the default section sizes from TileLayout take effect even when they are
    // below the style's minimum.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(TileLayout::ColumnWidth);
    verticalHeader()->setDefaultSectionSize(TileLayout::RowHeight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view then emits customContextMenuRequested, which the status form uses to select the
    // cell and show its menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
}

void RoomTileView::setStateColors(const RoomColors& colors)
{
    // Only the viewport repaints; the model is not reset, so the current cell survives a colour
    // change.
    m_colors = colors;
    viewport()->update();
}

} // namespace kv
