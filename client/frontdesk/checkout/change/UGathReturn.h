#pragma once
// The change window: the cashier types what the guest handed over on a large keypad and sees the
// change; the cash drawer opens and the customer display shows due, tendered and change. The
// payment can go to the bank card terminal instead.
#include "frontdesk/checkout/bankpos/UBankPos.h"
#include "framework/widgets/UFrmBase.h"
#include "text/Money.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TCanYinPublic;

namespace frontdesk {

class TFrmGathReturn : public TFrmBase {
    Q_OBJECT
public:
    explicit TFrmGathReturn(TCanYinPublic& session, QWidget* parent = nullptr);

    Money DueAmount;
    bool bOK = false;
    QString PayWay;
    QString BankRef;

    QLabel* Label2 = nullptr;     // due
    QLineEdit* Edit1 = nullptr;   // tendered
    QLabel* Label1 = nullptr;     // change

    // The bank card terminal for an amount in fen; runBankPos unless a test replaces it.
    std::function<BankPosResult(const QString& amountFen)> bankTerminal;

    // The keys, by the text they type: "0".."9", "00", "."; quick amounts "20", "50", "100".
    QPushButton* key(const QString& hint) const;
    void typeKey(const QString& hint);
    void quickAmount(const QString& hint);
    void deleteKey();
    void confirm();
    void payByCard();

    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tenderedChanged();
    bool wholeTextSelected() const;
    void sendDisplay(const QString& caption, const QString& value1, const QString& value2);

    TCanYinPublic& m_session;
    QList<QPushButton*> m_keys;
};

} // namespace frontdesk
} // namespace kv
