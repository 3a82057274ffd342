/*
 * Splits a joint bill's amount into cash, voucher, bank card and stored-value parts, or books it
 * to a hotel account, keeping the figures in a JointSplit that the line edits mirror. Each
 * checkbox click and the confirm button first read the edits into the split (readAmounts), let the
 * split adjust or judge them, then write the parts back (showAmounts). FormShow must run before
 * the dialog is used: it seeds the split with LHTotal and, for a stored-value member, the card
 * balance. On success the JointPayment and HotelAccount are left for the caller, with bOK set.
 */
#include "frontdesk/checkout/UBaseRoomGathLH.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/EditorBounds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kv::frontdesk {

namespace {

// Text that Money::parse refuses, such as an empty edit, counts as a default-constructed Money
// instead of failing.
Money amountOf(const QLineEdit* edit)
{
    return Money::parse(edit->text()).value_or(Money());
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

TFrmBaseRoomGathLH::TFrmBaseRoomGathLH(TCanYinPublic& session, remote::Connection& server, QWidget* parent)
    : TFrmBase(parent), m_session(session), m_server(server)
{
    setObjectName(QStringLiteral("FrmBaseRoomGathLH"));
    setWindowTitle(QStringLiteral("联合结账"));
    auto* grid = new QGridLayout(this);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    bsSkinNumericEdit1 = lineEdit(this, "bsSkinNumericEdit1");
    grid->addWidget(new QLabel(QStringLiteral("应收金额:"), this), 0, 0);
    grid->addWidget(lblTotal, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("结账金额:"), this), 0, 2);
    grid->addWidget(bsSkinNumericEdit1, 0, 3);

    // Caption order fixes the checkbox indices: box 0 is the hotel account, and boxes 1 to 4 are
    // the payment parts that checkBoxClicked maps to JointSplit::Part(box - 1).
    const QString captions[] = {QStringLiteral("挂酒店账"), QStringLiteral("现金"), QStringLiteral("代金券"),
                                QStringLiteral("银行卡"), QStringLiteral("储值卡")};
    for (int box = 0; box < 5; ++box) {
        CheckBox[box] = new QCheckBox(captions[box], this);
        CheckBox[box]->setObjectName(QStringLiteral("CheckBox%1").arg(box + 1));
        connect(CheckBox[box], &QCheckBox::clicked, this, [this, box] { checkBoxClicked(box); });
        grid->addWidget(CheckBox[box], box + 1, 0);
    }
    EdtHotelID = lineEdit(this, "EdtHotelID");
    EdtHotelID->setPlaceholderText(QStringLiteral("酒店账号"));
    NumCash = lineEdit(this, "NumCash");
    NumTicket = lineEdit(this, "NumTicket");
    edtCashNo = lineEdit(this, "edtCashNo");
    edtCashNo->setPlaceholderText(QStringLiteral("代金券号"));
    NumCried = lineEdit(this, "NumCried");
    edtTicketNo = lineEdit(this, "edtTicketNo");
    edtTicketNo->setPlaceholderText(QStringLiteral("银行卡号"));
    NumVIP = lineEdit(this, "NumVIP");
    edtVIPNo = lineEdit(this, "edtVIPNo");
    edtVIPNo->setReadOnly(true);
    for (QLineEdit* amount : {bsSkinNumericEdit1, NumCash, NumTicket, NumCried, NumVIP})
        amount->setValidator(moneyValidator(amount));
    // The bill's HotelID, TicketNo and BankCardNo hold 50 characters.
    for (QLineEdit* number : {EdtHotelID, edtCashNo, edtTicketNo})
        boundText(*number, 50, number->placeholderText());
    grid->addWidget(EdtHotelID, 1, 1, 1, 3);
    // Each payment amount gets its own row from row 2 on, with its card or voucher number beside
    // it; cash has no number field.
    const QList<QPair<QLineEdit*, QLineEdit*>> rows = {
        {NumCash, nullptr}, {NumTicket, edtCashNo}, {NumCried, edtTicketNo}, {NumVIP, edtVIPNo}};
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(rows[row].first, row + 2, 1);
        if (rows[row].second)
            grid->addWidget(rows[row].second, row + 2, 2, 1, 2);
    }
    grid->addLayout(DialogButtons(*this, [this] { confirm(); }).row(), 6, 0, 1, 4);
}

QLineEdit* TFrmBaseRoomGathLH::amountEdit(JointSplit::Part part) const
{
    // The part's value indexes this array, so its order must stay that of checkboxes 1 to 4: cash,
    // voucher, bank card, stored value.
    QLineEdit* const edits[] = {NumCash, NumTicket, NumCried, NumVIP};
    return edits[part];
}

void TFrmBaseRoomGathLH::FormShow()
{
    TFrmBase::FormShow();
    lblTotal->setText(LHTotal.format(u"0.00"));
    bsSkinNumericEdit1->setText(LHTotal.toString());
    m_split = JointSplit();
    m_split.amount = LHTotal;
    // Stored value is offered only when the member found by LHVIPAut_ID holds a card of the
    // stored-value type; otherwise its box stays disabled and the split's balance stays as the
    // reset above left it.
    CheckBox[4]->setEnabled(false);
    if (LHVIPAut_ID > 0) {
        ClientDataset member;
        member.loadPacket(m_server.open(QStringLiteral("DPSQL"),
                                        QStringLiteral("Select P_VIP,VIPType,VIPMoney from P_VIP where Aut_ID=?"),
                                        {LHVIPAut_ID}));
        if (!member.isEmpty() && member.field(QStringLiteral("VIPType")).asString() == QStringLiteral("储值卡")) {
            CheckBox[4]->setEnabled(true);
            edtVIPNo->setText(member.field(QStringLiteral("P_VIP")).asString());
            m_split.balance = member.field(QStringLiteral("VIPMoney")).asMoney();
        }
    }
    // Checkbox states are not reset here, so enableParts re-applies whatever was left checked from
    // an earlier showing.
    HotelAccount.clear();
    enableParts();
    showAmounts();
}

void TFrmBaseRoomGathLH::readAmounts()
{
    m_split.amount = amountOf(bsSkinNumericEdit1);
    for (int part = JointSplit::Cash; part <= JointSplit::StoredValue; ++part)
        m_split.parts[part] = amountOf(amountEdit(JointSplit::Part(part)));
}

void TFrmBaseRoomGathLH::showAmounts()
{
    for (int part = JointSplit::Cash; part <= JointSplit::StoredValue; ++part)
        amountEdit(JointSplit::Part(part))->setText(m_split.parts[part].toString());
}

void TFrmBaseRoomGathLH::enableParts()
{
    EdtHotelID->setEnabled(CheckBox[0]->isChecked());
    NumCash->setEnabled(CheckBox[1]->isChecked());
    NumTicket->setEnabled(CheckBox[2]->isChecked());
    edtCashNo->setEnabled(CheckBox[2]->isChecked());
    NumCried->setEnabled(CheckBox[3]->isChecked());
    edtTicketNo->setEnabled(CheckBox[3]->isChecked());
    NumVIP->setEnabled(CheckBox[4]->isChecked());
    // Unchecking a kind empties its number field so a stale number is not carried into the
    // payment; the amounts themselves are left to the split.
    if (!CheckBox[0]->isChecked())
        EdtHotelID->clear();
    if (!CheckBox[2]->isChecked())
        edtCashNo->clear();
    if (!CheckBox[3]->isChecked())
        edtTicketNo->clear();
}

void TFrmBaseRoomGathLH::checkBoxClicked(int box)
{
    // Reading first lets the split judge the figures as currently typed, not the ones it last
    // showed.
    readAmounts();
    // The hotel-account box only enables or clears its own field; it does not go through the
    // split.
    if (box > 0) {
        const QString message = m_split.setChecked(JointSplit::Part(box - 1), CheckBox[box]->isChecked());
        // The adjusted figures are shown before any message, so the cashier sees them while
        // reading it.
        showAmounts();
        if (!message.isEmpty())
            m_session.ShowMessageCode(message);
    }
    enableParts();
}

void TFrmBaseRoomGathLH::confirm()
{
    readAmounts();
    m_split.toHotel = CheckBox[0]->isChecked();
    m_split.hotelAccount = EdtHotelID->text();
    const QString refusal = m_split.verdict();
    // A refusal keeps the dialog open with the typed figures untouched.
    if (!refusal.isEmpty()) {
        m_session.ShowMessageCode(refusal);
        return;
    }
    m_payment = m_split.payment();
    m_payment.voucherNo = edtCashNo->text().trimmed();
    m_payment.bankCardNo = edtTicketNo->text().trimmed();
    // The stored-value card number is passed on only when some stored value is actually paid, even
    // if its box is checked.
    m_payment.storedValueCardNo = m_payment.storedValue.isZero() ? QString() : edtVIPNo->text();
    HotelAccount = m_payment.hotelAccount;
    bOK = true;
    accept();
}

} // namespace kv::frontdesk
