#pragma once
// Sets a room free, reserved or out of service by hand. A room in use keeps its state: its open
// bill would otherwise vanish from the board and never be settled.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"

class QLabel;

namespace kv {

class TCanYinPublic;
class TDM;

namespace remote {
class Connection;
}

// Gives the room of the branch the state (0, 2 or 3) with no bill or reservation number, unless it
// is in use; false when no room changed.
bool setRoomStateByHand(remote::Connection& server, const QString& branch, const QString& roomId, int state);

class TFrmBaseRoomChangeStatus : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomChangeStatus(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // The buttons' work: state 0 free, 2 reserved, 3 out of service. Message 9172 when the room
    // is in use; the dialog closes either way.
    void changeState(int state);

protected:
    void FormShow() override;

private:
    TCanYinPublic& m_session;
    TDM& m_dm;
    QLabel* m_room = nullptr;
};

} // namespace kv
