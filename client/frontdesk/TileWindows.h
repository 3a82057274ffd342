#pragma once
// The windows the room board opens for a tile (opening a bill, consumption, checkout, bill
// information, change room, merge, ...), by window class. Each library registers its own from
// the program's main; a window that is not registered yet tells the operator so (9101).
#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace kv {

class TCanYinPublic;
class TFrmBase;

// What every window opened from a tile has: the tile's room and bill in, a change reported out.
class TileWindow {
public:
    virtual ~TileWindow() = default;

    // Reads what the window shows, with RoomID and BillNo set; false (after telling the operator
    // why) when there is nothing to show, and the window is not shown.
    virtual bool prepare() { return true; }

    QString RoomID;
    QString BillNo;
    // Set once the window has changed rooms or bills, so that the board reloads.
    bool Saved = false;
};

// What the board hands the window it opens.
struct TileRequest {
    QString roomId;
    QString billNo;
    bool editMode = false;       // the bill opening window edits the bill that is open
    qint64 recordAutId = -1;     // the record an editor shows (room data, reservation information)
};

// The window classes the board opens.
namespace tile {
inline const QString OpenBill = QStringLiteral("TFrmBaseRoomOpenBill");
inline const QString Consumption = QStringLiteral("TFrmBaseRoomXF");
inline const QString Checkout = QStringLiteral("TFrmBaseRoomGath");
inline const QString BillInformation = QStringLiteral("TFrmBaseRoomBillInf");
inline const QString ChangeRoom = QStringLiteral("TFrmBaseRoomChange");
inline const QString BillChange = QStringLiteral("TFrmBaseRoomBillChange");
inline const QString MergeBills = QStringLiteral("TFrmBaseRoomHBBill");
inline const QString SplitBill = QStringLiteral("TFrmBaseRoomCFBill");
inline const QString RoomState = QStringLiteral("TFrmBaseRoomChangeStatus");
inline const QString RoomEditor = QStringLiteral("TFrmBaseRoomEdit");
inline const QString ReservationEditor = QStringLiteral("TFrmBaseRoomOrderEdit");
} // namespace tile

class TileWindows {
public:
    // Creates the window for the request; the window must derive from TileWindow.
    using Factory = std::function<TFrmBase*(QWidget* owner, const TileRequest& request)>;

    explicit TileWindows(TCanYinPublic& session) : m_session(session) {}

    // A window that opens and runs itself (checkout), for the tile's room and bill; true when it
    // changed rooms or bills.
    using Runner = std::function<bool(QWidget* owner, const TileRequest& request)>;

    void add(const QString& windowClass, Factory factory);
    void addRunner(const QString& windowClass, Runner runner);
    bool has(const QString& windowClass) const
    {
        return m_factories.contains(windowClass) || m_runners.contains(windowClass);
    }

    // Creates the window with the tile's room and bill, prepares it, runs it modally and releases
    // it. True when the window reported a change (Saved); message 9101 and false when the class is
    // not registered.
    bool run(const QString& windowClass, QWidget* owner, const TileRequest& request);

private:
    TCanYinPublic& m_session;
    QHash<QString, Factory> m_factories;
    QHash<QString, Runner> m_runners;
};

} // namespace kv
