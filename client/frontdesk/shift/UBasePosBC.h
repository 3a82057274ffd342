#pragma once
// The cashier shift window (command 3008): opens a shift when this workstation has none, else
// shows the handover report of the open one, hands it over and prints it.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/shift/CashierShift.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kv::frontdesk {

class TFrmBasePosBC : public TFrmBase {
    Q_OBJECT
public:
    TFrmBasePosBC(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    CashierShift& shift() { return m_shift; }

    QComboBox* cbPOSBC = nullptr;       // shift name
    QLineEdit* edtBCMoney = nullptr;    // opening float
    QPlainTextEdit* Memo1 = nullptr;    // the handover report
    QPushButton* btnPrint = nullptr;

    // OK: opens the shift (open page) or hands it over (handover page).
    void confirm();
    void print();

protected:
    void FormShow() override;

private:
    QWidget* buildOpenPage();
    QWidget* buildHandoverPage();
    ShiftCaptions captions() const;

    TCanYinPublic& m_session;
    CashierShift m_shift;
    QStackedWidget* m_pages = nullptr;
    QMap<QString, QLabel*> m_values;      // shown values by column
    QMap<QString, QLabel*> m_captions;    // the handover page's labels by column
};

} // namespace kv::frontdesk
