#pragma once
// Points added to or taken from one member by hand (command 3004): a points voucher with the
// points before and after, and the member's earned and redeemable points, in one server
// transaction.
#include "members/MemberVoucherWindow.h"

namespace kv::members {

class TFrmBaseVIPRecord : public MemberVoucherWindow {
    Q_OBJECT
public:
    TFrmBaseVIPRecord(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QLineEdit* pointsBox() const { return edtPRecord; }

protected:
    void clearInputs() override;
    bool book(MemberLedger& ledger) override;

private:
    QLineEdit* edtPRecord = nullptr;
};

} // namespace kv::members
