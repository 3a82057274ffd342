#pragma once
// Points of one member redeemed (command 3003) for a gift (the first kind, "积分换赠品") or for
// stored value (the second kind): the redemption voucher and the member's points and balance in
// one server transaction.
#include "members/MemberVoucherWindow.h"

class QStackedWidget;

namespace kv::members {

class TFrmBaseVIPDHRecord : public MemberVoucherWindow {
    Q_OBJECT
public:
    TFrmBaseVIPDHRecord(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QLineEdit* pointsBox() const { return edtPRecord; }
    QComboBox* goodsBox() const { return cbGoods; }
    QLineEdit* quantityBox() const { return edtAmount; }
    QLineEdit* creditedBox() const { return edtSJMoney; }
    // 0 the gift page, 1 the stored-value page, 2 neither.
    int shownPage() const;

    // The goods finder; the goods chosen there are chosen in the goods box.
    void findGoods();
    // The page of the chosen kind.
    void kindChosen();

protected:
    void FormShow() override;
    void clearInputs() override;
    bool book(MemberLedger& ledger) override;

private:
    QLineEdit* edtPRecord = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox* cbGoods = nullptr;
    QLineEdit* edtAmount = nullptr;
    QLineEdit* edtSJMoney = nullptr;
};

} // namespace kv::members
