#pragma once
// The checkout window: one open bill with its lines and log, the member card, discounts, the
// amount due and the five settlement kinds; a settled bill is shown read-only. The work is done by
// CheckoutBill; the window binds it to its widgets and keys.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/checkout/CheckoutBill.h"

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kv {

class DataGrid;
class TCanYinPublic;
class TDM;

namespace frontdesk {

class TFrmBaseRoomGath : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomGath(TCanYinPublic& session, TDM& dm, CheckoutDialogs dialogs, QWidget* parent = nullptr);
    ~TFrmBaseRoomGath() override;

    QString RoomID;
    QString BillNo;
    bool Saved() const { return m_bill.Saved; }
    CheckoutBill& bill() { return m_bill; }

    QLineEdit* edtNo = nullptr;
    QLineEdit* GTotalEdit = nullptr;
    // Grids whose columns follow the workstation's settings under the form's name followed by the
    // grid's; the settled rooms share the rooms grid's settings.
    DataGrid* lines = nullptr;
    DataGrid* logGrid = nullptr;
    DataGrid* roomGrid = nullptr;         // on a page that is not shown
    DataGrid* settledRoomGrid = nullptr;  // likewise
    QWidget* paymentPanel = nullptr;
    // The bill's room codes as tiles, six to a row, under the title.
    QWidget* roomTiles = nullptr;

    void settle(SettlementKind kind);
    // The column editor of a grid; the grid follows the settings when they were saved.
    void editColumns(DataGrid& grid);
    QString gridKey(const DataGrid& grid) const;

protected:
    void FormShow() override;
    void done(int result) override;
    bool enterPressed(QWidget* focus) override;

private:
    void buildHeader(QWidget* area);
    void buildButtons(QWidget* area);
    void showBill();
    void showRoomTiles();
    void setReadOnly(bool settled);
    // The amount due as typed; false (its message shown once) when it was refused.
    bool overtypeDue();
    void buildGridMenus();
    void applyGridSettings();
    void discountLine();

    TCanYinPublic& m_session;
    CheckoutBill m_bill;
    QMap<QString, QLabel*> m_values;   // header and payment panel values by column name
    QLabel* m_title = nullptr;
    QLabel* m_kindText = nullptr;
    QLabel* m_change = nullptr;        // of a settled cash bill
    QLabel* m_settledMark = nullptr;
    QList<QWidget*> m_openOnly;        // disabled once the bill is settled
    QAction* m_lineDiscount = nullptr; // likewise
    bool m_gridSettingsApplied = false;
    bool m_checkingDue = false;
};

} // namespace frontdesk
} // namespace kv
