#pragma once
// The bank card terminal window: sends one sale or void request to the terminal on the serial
// port of BankPos.ini ([Pos] Port; FlowControl "None" turns XON/XOFF off) and reports whether
// the terminal approved it, with its reference. Ctrl+F2 chooses and saves the port.
#include "devices/BankTerminal.h"
#include "framework/widgets/UFrmBase.h"

#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kv {

class TCanYinPublic;

namespace frontdesk {

// What a caller gets back from the terminal.
struct BankPosResult {
    bool approved = false;
    QString reference;    // CardRef
    QString amountText;   // the approved amount in yuan
};

class TFrmBankPos : public TFrmBase {
    Q_OBJECT
public:
    enum Mode { Sale = 1, VoidTyped = 3 };

    explicit TFrmBankPos(TCanYinPublic& session, QWidget* parent = nullptr);
    ~TFrmBankPos() override;

    int PosMode = Sale;
    QString AmountFen;
    bool bOK = false;
    QString CardRef;
    QString AmountText;
    int SendTicks = 0;

    QLabel* lblPrompt = nullptr;
    QLineEdit* edtAmount = nullptr;
    QWidget* pnlKeypad = nullptr;
    QWidget* pnlPort = nullptr;
    QComboBox* cmbPort = nullptr;

    void typeKey(const QString& key);
    void deleteKey();
    // "撤销刷卡": sends the void of the typed amount.
    void sendVoid();
    // Ctrl+F2.
    void togglePortSetting();
    void savePort();

protected:
    void FormShow() override;
    void done(int result) override;

private:
    void tick();
    void replied(const QByteArray& bytes);
    void prompt(const QString& text);
    void logLine(const QString& text);
    QString portName();

    TCanYinPublic& m_session;
    devices::BankTerminalLine m_line;
    QTimer m_sendTimer;
};

// Runs the terminal window modally for an amount in fen (mode Sale or VoidTyped, "0" for a
// void whose amount is typed in the window).
BankPosResult runBankPos(TCanYinPublic& session, const QString& amountFen, int mode, QWidget* parent = nullptr);

} // namespace frontdesk
} // namespace kv
