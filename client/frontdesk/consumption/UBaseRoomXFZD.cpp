/*
 * A dialog that takes a target room and, unless WholeRoom is set, an amount of the bill's current
 * line. confirm checks them in a fixed order, each failure shows its own message and keeps the
 * dialog open. On success it fills Target and MoveAmount and sets Saved for the caller, which
 * performs the move. The only call it makes on the bill is the lookup of the target's open bill.
 */
#include "frontdesk/consumption/UBaseRoomXFZD.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/EditorBounds.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv {

TFrmBaseRoomXFZD::TFrmBaseRoomXFZD(TCanYinPublic& session, ConsumptionBill& bill, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_bill(bill)
{
    setObjectName(QStringLiteral("FrmBaseRoomXFZD"));
    setWindowTitle(QStringLiteral("转单"));
    m_room = named(new DataLabel(this), "lblRID");
    m_goods = named(new DataLabel(this), "lblGName");
    m_total = named(new DataLabel(this), "lblTotal");
    m_amount = named(new QLineEdit(this), "edtAmount");
    m_targetRoom = named(new QLineEdit(this), "edtRID");
    m_amount->setValidator(moneyValidator(m_amount));
    boundText(*m_targetRoom, 50, QStringLiteral("转入手牌(房号)"));
    auto* fields = new QFormLayout;
    fields->addRow(named(new QLabel(QStringLiteral("手牌(房号):"), this), "Label1"), m_room);
    fields->addRow(named(new QLabel(QStringLiteral("消费项目:"), this), "Label2"), m_goods);
    fields->addRow(named(new QLabel(QStringLiteral("金额:"), this), "Label3"), m_total);
    fields->addRow(named(new QLabel(QStringLiteral("转出数量:"), this), "Label4"), m_amount);
    fields->addRow(named(new QLabel(QStringLiteral("转入手牌(房号):"), this), "Label5"), m_targetRoom);

    const DialogButtons buttons(*this, [this] { confirm(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row());
}

void TFrmBaseRoomXFZD::FormShow()
{
    TFrmBase::FormShow();
    m_room->setText(RoomID);
    // For a whole-room move the amount entry is disabled and the goods label says so; the total
    // and amount are left empty.
    m_amount->setEnabled(!WholeRoom);
    if (WholeRoom) {
        m_goods->setText(QStringLiteral("整单消费转单!!!"));
        return;
    }
    const ClientDataset& lines = m_bill.lines();
    // The line's amount is kept as the upper bound that confirm checks against.
    m_lineAmount = lines.field(QStringLiteral("Amount")).asMoney();
    m_goods->setText(lines.field(QStringLiteral("G_Name")).asString());
    m_total->setText(lines.field(QStringLiteral("Total")).asMoney().format(u"0.00"));
    m_amount->setText(m_lineAmount.toString());
}

void TFrmBaseRoomXFZD::confirm()
{
    const std::optional<Money> amount = Money::parse(m_amount->text());
    // Example: a line of 3 with 5 typed shows 2073 and resets the entry to 3. Text that does not
    // parse skips this check and is refused by 2074 below.
    if (!WholeRoom && amount && *amount > m_lineAmount) {
        m_session.ShowMessageCode(QStringLiteral("2073"));
        m_amount->setText(m_lineAmount.toString());
        return;
    }
    const QString room = m_targetRoom->text().trimmed();
    if (room.isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2071"));
        return;
    }
    // The room is looked up before the amount's lower bound is checked, so an empty or zero amount
    // is reported only once the room has exactly one open bill.
    const std::optional<MoveTarget> target = m_bill.findOpenBill(room);
    if (!target) {
        m_session.ShowMessageCode(QStringLiteral("2072"));
        return;
    }
    // A negative amount would raise the line here and put a negative line on the other bill.
    if (!WholeRoom && (!amount || *amount <= Money())) {
        m_session.ShowMessageCode(QStringLiteral("2074"));
        return;
    }
    Target = *target;
    // A whole-room move carries a zero MoveAmount, since no single line's amount applies.
    MoveAmount = WholeRoom ? Money() : *amount;
    Saved = true;
    accept();
}

} // namespace kv
