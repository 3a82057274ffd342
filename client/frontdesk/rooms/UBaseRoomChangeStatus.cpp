/*
 * Lets the user set one room, RoomID, of the session's branch to free, reserved or out of service.
 * setRoomStateByHand does the work with a single update that clears BNo and sets RStatus. The
 * dialog marks Saved only when a row changed, and otherwise shows message 9172. It closes after
 * any state button.
 */
#include "frontdesk/rooms/UBaseRoomChangeStatus.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kv {

bool setRoomStateByHand(remote::Connection& server, const QString& branch, const QString& roomId, int state)
{
    // The parameters bind in order: state to RStatus, branch to EFD, roomId to R_ID. A room with
    // RStatus 1 matches no row, so execute returns 0 and the result is false.
    return server.execute(QStringLiteral("DPSQL"),
                          QStringLiteral("update B_XFRoom set BNo='',RStatus=? where (EFD=?) and R_ID=? and RStatus<>1"),
                          {state, branch, roomId})
           > 0;
}

TFrmBaseRoomChangeStatus::TFrmBaseRoomChangeStatus(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomChangeStatus"));
    setWindowTitle(QStringLiteral("房态设置"));
    m_room = named(new DataLabel(this), "lblRID");
    QFont big = m_room->font();
    big.setPointSize(14);
    big.setBold(true);
    m_room->setFont(big);
    auto* room = new QHBoxLayout;
    room->addWidget(named(new QLabel(QStringLiteral("手牌(房号):"), this), "Label1"));
    room->addWidget(m_room, 1);

    auto* buttons = new QHBoxLayout;
    // states and tags are parallel arrays: btnFree gives 0, btnOrder gives 2 and btnStop gives 3.
    // No button offers state 1. Both arrays must keep three entries to match the loop.
    const std::pair<const char*, QString> states[] = {{"btnFree", QStringLiteral("空闲")},
                                                      {"btnOrder", QStringLiteral("预订")},
                                                      {"btnStop", QStringLiteral("停用")}};
    const int tags[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = namedButton(states[i].first, states[i].second, this);
        button->setMinimumHeight(40);
        const int state = tags[i];
        // state is captured by value, so each button keeps its own tag.
        connect(button, &QPushButton::clicked, this, [this, state] { changeState(state); });
        buttons->addWidget(button);
    }
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    // Close rejects and leaves Saved false.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(room);
    layout->addLayout(buttons);
    layout->addWidget(close, 0, Qt::AlignRight);
}

void TFrmBaseRoomChangeStatus::FormShow()
{
    TFrmBase::FormShow();
    m_room->setText(RoomID);
}

void TFrmBaseRoomChangeStatus::changeState(int state)
{
    // Saved is set only when a row changed. accept() runs either way, so callers must read Saved,
    // not the dialog result, to learn whether the state changed.
    if (setRoomStateByHand(m_dm.SocketCon(), m_session.BranchID, RoomID, state))
        Saved = true;
    else
        m_session.ShowMessageCode(QStringLiteral("9172"));
    accept();
}

} // namespace kv
