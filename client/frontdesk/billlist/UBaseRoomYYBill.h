#pragma once
// The business bill list (command 3011): the branch's bills by the time they were opened or
// settled, coloured by settlement kind; a row opens in the checkout window, the list prints with
// its template and exports to Excel, and a settled bill without a member card is reopened after a
// manager signs off, to be settled again from here.
#include "framework/grids/ListWindow.h"
#include "frontdesk/billlist/BillList.h"

class QRadioButton;
class QTimeEdit;

namespace kv::frontdesk {

class TFrmBaseRoomYYBill : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseRoomYYBill(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // The checkout window for a row's room and bill; true when it saved a settlement.
    std::function<bool(const QString& roomId, const QString& billNo)> openCheckout;
    std::function<std::optional<ManagerSignature>()> signOff;

    DateEdit* DateBegin = nullptr;
    DateEdit* DateEnd = nullptr;
    QTimeEdit* TimeBegin = nullptr;
    QTimeEdit* TimeEnd = nullptr;
    QRadioButton* RBOpen = nullptr;
    QRadioButton* RBDD = nullptr;
    QAction* PMGathBJ = nullptr;

    // The row's bill in the checkout window; the list is read again after a settlement.
    void openCurrent() override;
    // Template 8830093 over the list's rows.
    void print() override;
    // Reopens the current settled row's bill.
    void reopenCurrent();

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant&) override { return nullptr; }
    QString fixedCondition() const override;
    void FormShow() override;

private:
    QWidget* buildPeriodBar();
    void adjustGridMenu();
    void choosePeriodRange(Period period);
    bool currentIsSettled() const;

    bool m_firstLoad = true;
};

} // namespace kv::frontdesk
