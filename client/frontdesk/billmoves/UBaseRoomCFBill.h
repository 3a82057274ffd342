#pragma once
// Splitting rooms of a bill off into a new bill: the rooms on the right leave with their guests
// and lines.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/billmoves/BillMoves.h"

class QLabel;
class QListWidget;

namespace kv::frontdesk {

class TFrmBaseRoomCFBill : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomCFBill(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    bool prepare() override;

    QListWidget* ListBox1 = nullptr;   // rooms that stay
    QListWidget* ListBox2 = nullptr;   // rooms that split off

    // Moves the current room of one list to the other.
    void splitOff();
    void keep();
    // OK with rooms on the right: the split (after 2089); closes once it was saved.
    void confirm();

private:
    BillMoves m_moves;
    QLabel* m_title = nullptr;
};

} // namespace kv::frontdesk
