#include "frontdesk/board/RoomBoard.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "dataset/DatasetErrors.h"
#include "dataset/FieldValue.h"
#include "schema/TypeKinds.h"
#include "ui/WaitCursor.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace kv {

namespace {

const QString AllTab = QStringLiteral("全部显示");
const QString TypeKindSection = QStringLiteral("FrmBTypebsSkinTabControl1");
const QString Statements = QStringLiteral("DPSQL");

} // namespace

int TileLayout::tileAt(int row, int column, int rooms) const
{
    if (row < 0 || column < 0 || column >= columns || row >= rows)
        return -1;
    const int index = row * columns + column;
    return index < rooms ? index : -1;
}

TileLayout layoutTiles(int gridWidth, int rooms)
{
    const int columns = gridWidth / TileLayout::Step;
    if (rooms <= 0 || columns <= 0)
        return {};
    return {columns, rooms / columns + (rooms % columns > 0 ? 1 : 0)};
}

TileMenu menuForState(int status)
{
    switch (status) {
    case room::Free: return {false, true, true, false};
    case room::InUse: return {true, true, false, false};
    case room::Reserved: return {false, true, true, true};
    case room::OutOfService: return {false, false, true, false};
    default: return {};
    }
}

RoomFilter RoomFilter::byCode(const QString& code)
{
    const QString trimmed = code.trimmed();
    return trimmed.isEmpty() ? all() : RoomFilter{Kind::Code, trimmed, 0};
}

QStringList reservationNumbersOfTile(const QString& tileBillNo)
{
    static const QRegularExpression roomSuffix(QStringLiteral("-\\d+$"));
    QStringList numbers{tileBillNo};
    QString base = tileBillNo;
    base.remove(roomSuffix);
    if (!base.isEmpty() && base != tileBillNo)
        numbers << base;
    return numbers;
}

RoomBoard::RoomBoard(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
    for (ClientDataset* rows : {&m_roomRows, &m_previewLines, &m_previewHeader, &m_previewRows})
        rows->setConnection(&dm.SocketCon());
    m_previewRows.setFilter([](const RowView& row) { return !row.field(QStringLiteral("R_ID")).isNull(); });
}

namespace {

// The rooms a filter lets through: the condition after "where" and its parameters.
std::pair<QString, QVariantList> roomCondition(const QString& branch, const RoomFilter& filter)
{
    QString condition = QStringLiteral("(EFD=?)");
    QVariantList params{branch};
    switch (filter.kind) {
    case RoomFilter::Kind::All: break;
    case RoomFilter::Kind::Type: condition += QStringLiteral(" and (RType=?)"); params << filter.text; break;
    case RoomFilter::Kind::Floor: condition += QStringLiteral(" and (RFloor=?)"); params << filter.text; break;
    case RoomFilter::Kind::State: condition += QStringLiteral(" and (RStatus=?)"); params << filter.state; break;
    case RoomFilter::Kind::Code: condition += QStringLiteral(" and (R_ID=?)"); params << filter.text; break;
    }
    return {condition, params};
}

// The preview's statements, bill being an SQL expression for the bill number. The header and its
// per-person rows come in one result, the header's fields on each of its rows (a bill without rows
// still has its header row); only what the preview shows, as a reply's field list costs more than
// these few values. The lines are entered under the bill's main room, whichever of its rooms the
// tile shows.
QString previewHeaderSql(const QString& bill)
{
    return QStringLiteral("Select m.BNo,m.XFBeginDate,m.JFType,m.R_ID as BillRoom,r.R_ID from D_XFMaster m "
                          "left join D_XFMasterRoom r on r.BNo=m.BNo where m.BNo=%1 order by r.Aut_ID")
        .arg(bill);
}

QString previewLinesSql(const QString& bill)
{
    return QStringLiteral("Select * from D_XFDetail where BNo=%1 and R_ID in (select R_ID from D_XFMaster where BNo=%1)").arg(bill);
}

// The bill of a tile as the preview reads it: none for a tile without one.
QVariant previewBill(const QString& billNo)
{
    return billNo.isEmpty() ? QVariant() : QVariant(billNo);
}

} // namespace

void RoomBoard::LoadRooms(const RoomFilter& filter, int columns)
{
    const auto [condition, params] = roomCondition(m_session.BranchID, filter);
    // The tiles' fields only: the board reads every room at each refresh, and a room row is wide.
    const QString roomsSql =
        QStringLiteral("Select R_ID,RType,R_Name,RStatus,BNo,MNum,MR_ID from B_XFRoom where %1 order by R_ID").arg(condition);
    // The view selects the remembered cell again after the load; the room it held is likely to be
    // there still, so its bill is read with the rooms, found on the server by the room's code in
    // the same state of the data as the rooms (an empty bill number is none, as a tile's is).
    const int again = cellTile(columns);
    const QString againRoom = again >= 0 ? m_rooms.at(again).R_ID : QString();
    m_previewTile = -1;
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    std::optional<PreviewPackets> preview;
    QList<remote::OpenRequest> requests{{m_roomRows.providerName(), roomsSql, params}};
    if (again >= 0) {
        const QString bill = QStringLiteral("(select BNo from B_XFRoom where %1 and R_ID=? and BNo<>'')").arg(condition);
        requests += previewRequests(bill, params + QVariantList{againRoom});
    } else if (!m_previewLines.isOpen()) {
        // The first load: the preview is empty until a tile is chosen, and read as such once.
        requests += previewRequests(QStringLiteral("?"), {QVariant()});
    }
    m_roomRows.close();
    m_roomRows.setCommandText(roomsSql);
    m_roomRows.setParams(params);
    QList<remote::DataPacket> results = requests.size() == 1
        ? QList<remote::DataPacket>{m_dm.SocketCon().open(m_roomRows.providerName(), roomsSql, params)}
        : m_dm.SocketCon().openAll(requests);
    if (results.size() == 3)
        preview = PreviewPackets{std::move(results[1]), std::move(results[2])};
    // The tile of the old list is gone; the view selects the remembered cell again.
    m_currentIndex = -1;
    readTiles(results[0]);
    m_roomRows.loadPacket(results[0]);
    m_tileRooms = std::move(results[0]);
    if (preview && again < 0) {
        loadPreview(std::move(*preview), QString());
    } else if (preview && again < RoomCount() && m_rooms.at(again).R_ID == againRoom
               && std::count_if(m_rooms.cbegin(), m_rooms.cend(), [&](const TRoomStatus& tile) { return tile.R_ID == againRoom; }) == 1) {
        // The cell holds the same room, and only it has the code: what was read is its bill.
        loadPreview(std::move(*preview), m_rooms.at(again).BNo);
        m_previewTile = again;
    }
    if (filter.kind == RoomFilter::Kind::All && !m_rooms.isEmpty())
        countRooms();
}

int RoomBoard::cellTile(int columns) const
{
    if (columns <= 0 || m_savedRow < 0 || m_savedColumn < 0 || m_savedColumn >= columns)
        return -1;
    const int index = m_savedRow * columns + m_savedColumn;
    return index < RoomCount() ? index : -1;
}

bool RoomBoard::takePreviewReadWithRooms()
{
    const bool read = m_previewTile >= 0 && m_previewTile == m_currentIndex;
    m_previewTile = -1;
    return read;
}

namespace {

// Whether a row holds the same value in two columns of one type.
bool sameValue(const remote::Column& now, const remote::Column& before, qsizetype row)
{
    if (now.isNull(row) || before.isNull(row))
        return now.isNull(row) && before.isNull(row);
    switch (now.type()) {
    case remote::FieldType::Text:
    case remote::FieldType::Memo:
        return now.bytesAt(row) == before.bytesAt(row);
    case remote::FieldType::Integer:
    case remote::FieldType::Money:
    case remote::FieldType::Boolean:
        return now.integerAt(row) == before.integerAt(row);
    default:
        return false;
    }
}

} // namespace

// The rooms read straight from the reply's columns, fields found once. This runs for every room
// at each refresh, and rooms seldom change between two: a text that is the same as in the last
// refresh's row is the tile's text from then, so only what changed becomes a new string.
void RoomBoard::readTiles(const remote::DataPacket& rooms)
{
    const QList<TRoomStatus> before = std::exchange(m_rooms, {});
    const bool sameFields = m_tileRooms.fields == rooms.fields;
    const auto fieldOf = [&rooms](const char* name) {
        for (int field = 0; field < rooms.fields.size(); ++field) {
            if (rooms.fields[field].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return field;
        }
        throw UnknownFieldError(QString::fromLatin1(name));
    };
    const int code = fieldOf("R_ID"), type = fieldOf("RType"), name = fieldOf("R_Name"), state = fieldOf("RStatus"),
              bill = fieldOf("BNo"), persons = fieldOf("MNum"), mainRoom = fieldOf("MR_ID");
    m_rooms.reserve(rooms.rowCount());
    for (qsizetype row = 0; row < rooms.rowCount(); ++row) {
        const bool known = sameFields && row < before.size() && row < m_tileRooms.rowCount();
        const auto text = [&](int field, QString TRoomStatus::*member) {
            const remote::Column& column = rooms.column(field);
            if (known && sameValue(column, m_tileRooms.column(field), row))
                return before[row].*member;
            return columnValueAsString(column, row, rooms.fields[field]);
        };
        const remote::Column& states = rooms.column(state);
        const int roomState = states.type() == remote::FieldType::Integer
            ? (states.isNull(row) ? 0 : int(states.integerAt(row)))
            : int(valueAsInteger(states.valueAt(row), rooms.fields[state]));
        m_rooms.append({text(code, &TRoomStatus::R_ID), text(type, &TRoomStatus::RType), text(name, &TRoomStatus::R_Name),
                        roomState, text(bill, &TRoomStatus::BNo), text(persons, &TRoomStatus::MNum),
                        text(mainRoom, &TRoomStatus::MR_ID)});
    }
}

void RoomBoard::countRooms()
{
    m_counters = {};
    m_counters.total = RoomCount();
    for (const TRoomStatus& tile : m_rooms) {
        switch (tile.RStatus) {
        case room::Free: ++m_counters.free; break;
        case room::InUse: ++m_counters.inUse; break;
        case room::Reserved: ++m_counters.reserved; break;
        case room::OutOfService: ++m_counters.outOfService; break;
        default: break;
        }
    }
}

bool RoomBoard::selectCell(const TileLayout& layout, int row, int column)
{
    const int index = layout.tileAt(row, column, RoomCount());
    if (index < 0) {
        ResetSelection();
        return false;
    }
    m_currentIndex = index;
    if (!m_loading) {
        m_savedColumn = column;
        m_savedRow = row;
    }
    return true;
}

const TRoomStatus* RoomBoard::current() const
{
    return m_currentIndex >= 0 && m_currentIndex < RoomCount() ? &m_rooms.at(m_currentIndex) : nullptr;
}

void RoomBoard::ResetSelection()
{
    m_currentIndex = -1;
    m_savedColumn = -1;
    m_savedRow = -1;
}

std::optional<std::pair<int, int>> RoomBoard::savedCell(const TileLayout& layout) const
{
    if (m_savedRow < 0 || m_savedColumn < 0 || m_savedRow > layout.rows || m_savedColumn > layout.columns)
        return std::nullopt;
    return std::pair{m_savedRow, m_savedColumn};
}

QStringList RoomBoard::tabNames(bool byFloor)
{
    const schema::TypeKind kind = byFloor ? schema::TypeKind::Floor : schema::TypeKind::RoomType;
    const QString caption =
        m_session.ReadIniText(m_session.files().captions, TypeKindSection, schema::typeKindCaptionKey(kind));
    m_dm.CDB_BaseType().reload();
    return QStringList{AllTab} + m_dm.CDB_BaseType().typeNames(caption);
}

// The preview's statements with the bill given by an SQL expression and its parameters.
QList<remote::OpenRequest> RoomBoard::previewRequests(const QString& bill, const QVariantList& billParams) const
{
    return {{Statements, previewHeaderSql(bill), billParams},
            {m_previewLines.providerName(), previewLinesSql(bill), billParams + billParams}};
}

// The datasets keep the statement of the tile's own bill, as a preview read alone leaves them.
void RoomBoard::loadPreview(PreviewPackets&& packets, const QString& billNo)
{
    const QVariant bill = previewBill(billNo);
    m_previewHeader.loadPacket(packets.header);
    m_previewRows.loadPacket(std::move(packets.header));
    m_previewLines.setCommandText(previewLinesSql(QStringLiteral("?")));
    m_previewLines.setParams({bill, bill});
    m_previewLines.loadPacket(std::move(packets.lines));
}

void RoomBoard::ShowBillPreview(const QString& billNo)
{
    WaitCursor busy;
    // A free tile has no bill: NULL matches nothing, so the lists come back empty.
    QList<remote::DataPacket> preview = m_dm.SocketCon().openAll(previewRequests(QStringLiteral("?"), {previewBill(billNo)}));
    loadPreview({std::move(preview[0]), std::move(preview[1])}, billNo);
}

std::optional<qint64> RoomBoard::roomAutId(const QString& roomId)
{
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    rows.open(QStringLiteral("Select Aut_ID from B_XFRoom where (EFD=?) and R_ID=?"), {m_session.BranchID, roomId});
    if (rows.recordCount() != 1)
        return std::nullopt;
    return rows.field(QStringLiteral("Aut_ID")).asInteger();
}

std::optional<qint64> RoomBoard::reservationAutId(const QString& tileBillNo)
{
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    for (const QString& number : reservationNumbersOfTile(tileBillNo)) {
        rows.open(QStringLiteral("Select Aut_ID from D_XFOrder where ONO=?"), {number});
        if (rows.recordCount() == 1)
            return rows.field(QStringLiteral("Aut_ID")).asInteger();
        if (!rows.isEmpty())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kv
