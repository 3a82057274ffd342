#pragma once
// Merging another open bill of the branch into this one: its deposit, room charge, rooms and
// lines come here and it is closed.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/billmoves/BillMoves.h"

class QLabel;
class QListWidget;

namespace kv::frontdesk {

class TFrmBaseRoomHBBill : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomHBBill(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    bool prepare() override;

    QListWidget* ListBox1 = nullptr;   // this bill's room rows
    QListWidget* ListBox2 = nullptr;   // the other open bills
    QListWidget* ListBox3 = nullptr;   // the room rows of the chosen bill

    // OK with a chosen bill: the merge (after 2088); closes once it was saved.
    void confirm();

private:
    void candidateChosen();

    BillMoves m_moves;
    QList<OpenBillEntry> m_candidates;
    QLabel* m_title = nullptr;
};

} // namespace kv::frontdesk
