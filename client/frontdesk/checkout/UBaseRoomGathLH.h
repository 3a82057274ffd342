#pragma once
// The joint payment dialog: splits an amount into cash, voucher, bank card and stored value, or
// books it onto a hotel account.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/checkout/SignOffAndSplit.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kv {

class TCanYinPublic;
namespace remote {
class Connection;
}

namespace frontdesk {

class TFrmBaseRoomGathLH : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomGathLH(TCanYinPublic& session, remote::Connection& server, QWidget* parent = nullptr);

    Money LHTotal;
    qint64 LHVIPAut_ID = 0;
    QString HotelAccount;
    bool bOK = false;
    JointPayment payment() const { return m_payment; }

    QCheckBox* CheckBox[5] = {};   // hotel account, cash, voucher, bank card, stored value
    QLineEdit* EdtHotelID = nullptr;
    QLineEdit* NumCash = nullptr;
    QLineEdit* NumTicket = nullptr;
    QLineEdit* edtCashNo = nullptr;      // voucher number
    QLineEdit* NumCried = nullptr;       // bank card amount
    QLineEdit* edtTicketNo = nullptr;    // bank card number
    QLineEdit* NumVIP = nullptr;
    QLineEdit* edtVIPNo = nullptr;
    QLineEdit* bsSkinNumericEdit1 = nullptr;
    QLabel* lblTotal = nullptr;

    void confirm();

protected:
    void FormShow() override;

private:
    void checkBoxClicked(int box);
    void enableParts();
    void readAmounts();
    void showAmounts();
    QLineEdit* amountEdit(JointSplit::Part part) const;

    TCanYinPublic& m_session;
    remote::Connection& m_server;
    JointSplit m_split;
    JointPayment m_payment;
};

} // namespace frontdesk
} // namespace kv
