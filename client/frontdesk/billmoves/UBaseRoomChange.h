#pragma once
// Change room: the guests of a bill move from the tile's room to a free room of this branch.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/billmoves/BillMoves.h"

class QLabel;
class QLineEdit;

namespace kv::frontdesk {

class TFrmBaseRoomChange : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomChange(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QLineEdit* edtRID = nullptr;   // the new room's code
    // OK: the move; closes once it was saved.
    void confirm();

protected:
    void FormShow() override;

private:
    BillMoves m_moves;
    QLabel* m_room = nullptr;
};

} // namespace kv::frontdesk
