/*
 * Moves a bill's guests from the tile's room to a room typed by the user. FormShow() fills the
 * old-room label from RoomID and focuses the input, so RoomID must be set before the dialog is
 * shown. confirm() passes the bill, the old room and the typed code to BillMoves::changeRoom, and
 * closes with Saved set only when it reports Done.
 */
#include "frontdesk/billmoves/UBaseRoomChange.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv::frontdesk {

TFrmBaseRoomChange::TFrmBaseRoomChange(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_moves(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomChange"));
    setWindowTitle(QStringLiteral("更换房间"));
    m_room = named(new DataLabel(this), "lblRID");
    edtRID = named(new QLineEdit(this), "edtRID");
    auto* fields = new QFormLayout;
    fields->addRow(named(new QLabel(QStringLiteral("原手牌(房号):"), this), "Label1"), m_room);
    fields->addRow(named(new QLabel(QStringLiteral("新手牌(房号):"), this), "Label2"), edtRID);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(DialogButtons(*this, [this] { confirm(); }, okText()).row());
}

void TFrmBaseRoomChange::FormShow()
{
    TFrmBase::FormShow();
    m_room->setText(RoomID);
    edtRID->setFocus();
}

void TFrmBaseRoomChange::confirm()
{
    // The typed text goes to changeRoom exactly as entered; nothing is trimmed or checked here.
    if (m_moves.changeRoom(BillNo, RoomID, edtRID->text()) != BillMoves::Outcome::Done)
        return;
    Saved = true;
    accept();
}

} // namespace kv::frontdesk
