#pragma once
// The top-up of one stored-value card (command 3005): the voucher of the money paid and credited,
// the points a top-up earns and the card's new balance in one server transaction, from the open
// cashier shift of the operator; the voucher is printed (template 883005) after OK and by its
// button.
#include "framework/business/MemberLedger.h"
#include "members/MemberVoucherWindow.h"

namespace kv::members {

class TFrmBaseVIPMoney : public MemberVoucherWindow {
    Q_OBJECT
public:
    TFrmBaseVIPMoney(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // The voucher (as typed until it is saved, then as stored) and its points voucher.
    ClientDataset CDMoney;
    ClientDataset CDRecord;

    QLineEdit* paidBox() const { return edtPMoney; }
    QLineEdit* creditedBox() const { return edtSJMoney; }
    // The voucher's number once saved.
    QString voucherNo() const { return savedVoucherNo(); }

    // Template 883005 with the member, the points voucher and the voucher.
    void print();

protected:
    void clearInputs() override;
    bool book(MemberLedger& ledger) override;
    void afterSaved() override;

private:
    TopUpRequest request() const;
    // The voucher as the inputs give it, not saved, for printing before OK.
    void showTypedVoucher();

    QLineEdit* edtPMoney = nullptr;
    QLineEdit* edtSJMoney = nullptr;
    QString m_pointsVoucherNo;
};

} // namespace kv::members
