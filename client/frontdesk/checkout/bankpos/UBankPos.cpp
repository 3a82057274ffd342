/*
 * Drives a bank card terminal on a serial port for one sale or one void. For a sale the amount
 * arrives already in fen and is sent once after the dialog opens; for a void the cashier types the
 * amount in yuan on an on-screen keypad and sends it with the void button. The terminal's reply,
 * handled by replied, sets CardRef, AmountText and bOK and closes the dialog, and done closes the
 * line on every exit. Ctrl+F2 toggles a port picker whose choice is saved for later openings;
 * runBankPos wraps one modal run.
 */
#include "frontdesk/checkout/bankpos/UBankPos.h"

#include "devices/DevicePorts.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/EditorBounds.h"
#include "framework/lookup/KeypadEntry.h"
#include "text/IniFile.h"
#include "text/LogWriter.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

const QString SettingsFile = QStringLiteral("BankPos.ini");
const QString Section = QStringLiteral("Pos");
// An amount in fen must have fewer digits than this, so at most nine: "123456789" passes,
// "1234567890" is refused.
constexpr int FenDigitLimit = 10;

} // namespace

TFrmBankPos::TFrmBankPos(TCanYinPublic& session, QWidget* parent) : TFrmBase(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmBankPos"));
    setWindowTitle(QStringLiteral("银联刷卡   (Ctrl+F2 设置端口)"));
    auto* layout = new QVBoxLayout(this);
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    QFont large = lblPrompt->font();
    large.setPointSize(large.pointSize() * 2);
    lblPrompt->setFont(large);
    lblPrompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblPrompt);

    pnlKeypad = new QWidget(this);
    pnlKeypad->setObjectName(QStringLiteral("pnlKeypad"));
    auto* keys = new QGridLayout(pnlKeypad);
    edtAmount = new QLineEdit(pnlKeypad);
    edtAmount->setObjectName(QStringLiteral("edtAmount"));
    edtAmount->setValidator(moneyValidator(edtAmount));
    edtAmount->setFont(large);
    keys->addWidget(edtAmount, 0, 0, 1, 3);
    const QStringList digits = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("00"), QStringLiteral(".")};
    for (int i = 0; i < digits.size(); ++i) {
        auto* key = new QPushButton(digits[i], pnlKeypad);
        // Keys never take focus, so the amount edit keeps its selection, which typeKey checks.
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, this, [this, text = digits[i]] { typeKey(text); });
        keys->addWidget(key, 1 + i / 3, i % 3);
    }
    auto* back = new QPushButton(QStringLiteral("←"), pnlKeypad);
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QPushButton::clicked, this, &TFrmBankPos::deleteKey);
    keys->addWidget(back, 5, 0);
    auto* voidButton = new QPushButton(QStringLiteral("撤销刷卡"), pnlKeypad);
    voidButton->setObjectName(QStringLiteral("btnVoid"));
    connect(voidButton, &QPushButton::clicked, this, &TFrmBankPos::sendVoid);
    keys->addWidget(voidButton, 5, 1, 1, 2);
    layout->addWidget(pnlKeypad);
    pnlKeypad->hide();

    pnlPort = new QWidget(this);
    auto* portRow = new QHBoxLayout(pnlPort);
    portRow->addWidget(new QLabel(QStringLiteral("设置银联POS机端口"), pnlPort));
    cmbPort = new QComboBox(pnlPort);
    cmbPort->setObjectName(QStringLiteral("cmbPort"));
    for (int n = 1; n <= 10; ++n)
        cmbPort->addItem(QStringLiteral("COM%1").arg(n));
    portRow->addWidget(cmbPort);
    auto* save = new QPushButton(QStringLiteral("保存设置"), pnlPort);
    save->setObjectName(QStringLiteral("btnSavePort"));
    connect(save, &QPushButton::clicked, this, &TFrmBankPos::savePort);
    portRow->addWidget(save);
    layout->addWidget(pnlPort);
    pnlPort->hide();

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);

    auto* portSetting = new QAction(this);
    portSetting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    connect(portSetting, &QAction::triggered, this, &TFrmBankPos::togglePortSetting);
    addAction(portSetting);

    // Each tick blinks the prompt; in a sale the first tick also sends the request.
    m_sendTimer.setInterval(500);
    connect(&m_sendTimer, &QTimer::timeout, this, &TFrmBankPos::tick);
    connect(&m_line, &devices::BankTerminalLine::replied, this, &TFrmBankPos::replied);
    resize(420, 211);
}

TFrmBankPos::~TFrmBankPos() = default;

QString TFrmBankPos::portName()
{
    return m_session.ReadIniText(SettingsFile, Section, QStringLiteral("Port"));
}

void TFrmBankPos::prompt(const QString& text)
{
    lblPrompt->setText(text);
    // Re-enabled because tick toggles the label's enabled state to blink it; a new prompt always
    // starts in its enabled look.
    lblPrompt->setEnabled(true);
}

void TFrmBankPos::logLine(const QString& text)
{
    appendLogEntry(m_session.iniPath(QStringLiteral("errorlog.ini")), QStringLiteral("PSetALog"), text,
                   m_session.now());
}

void TFrmBankPos::FormShow()
{
    TFrmBase::FormShow();
    // Cleared so a result from an earlier run of the same window never carries into this one.
    bOK = false;
    m_sendTimer.stop();
    // Any PosMode other than VoidTyped is treated as a sale.
    const bool sale = PosMode != VoidTyped;
    if (sale) {
        const std::optional<Money> amount = Money::parse(AmountFen);
        if (!amount || amount->sign() <= 0) {
            prompt(QStringLiteral("金额不对!"));
            return;
        }
    }
    // Software flow control is on unless the setting reads None in any letter case; a missing
    // setting also turns it on.
    const bool xonXoff = IniFile(m_session.iniPath(SettingsFile))
                             .readString(Section, QStringLiteral("FlowControl"))
                             .compare(QStringLiteral("None"), Qt::CaseInsensitive) != 0;
    if (!m_line.open(devices::devicePath(portName()), xonXoff)) {
        prompt(QStringLiteral("连接失败!!!"));
        return;
    }
    if (!sale) {
        pnlKeypad->show();
        resize(width(), 505);
    }
    // The timer starts in void mode too, where it only blinks the prompt; there the request waits
    // for the void button.
    if (AmountFen.size() < FenDigitLimit) {
        prompt(sale ? QStringLiteral("消费,请刷卡...") : QStringLiteral("撤销,请刷卡..."));
        SendTicks = 0;
        m_sendTimer.start();
    } else {
        prompt(QStringLiteral("金额超过9位!"));
    }
}

void TFrmBankPos::tick()
{
    lblPrompt->setEnabled(!lblPrompt->isEnabled());
    // The request goes out once per start, on the first tick, half a second after the dialog
    // opened; the counter keeps rising but later ticks only blink.
    if (SendTicks++ == 0 && PosMode != VoidTyped)
        m_line.send(devices::bankRequestFrame(devices::BankTransaction::Sale, AmountFen.toLongLong()));
}

void TFrmBankPos::typeKey(const QString& key)
{
    const bool allSelected = edtAmount->hasSelectedText() && edtAmount->selectedText() == edtAmount->text();
    edtAmount->setText(lookup::keypadTyped(edtAmount->text(), allSelected, key));
}

void TFrmBankPos::deleteKey()
{
    edtAmount->setText(lookup::keypadDeleted(edtAmount->text(), false));
}

void TFrmBankPos::sendVoid()
{
    const std::optional<Money> amount = Money::parse(edtAmount->text());
    if (!amount || amount->sign() <= 0) {
        prompt(QStringLiteral("金额不对!"));
        return;
    }
    // Rounds to two decimals and converts to fen; the factor of 100 between Money units and fen is
    // the same one replied uses to turn AmountFen back into an amount.
    const QString fen = QString::number(amount->rounded(2).units() / 100);
    if (fen.size() >= FenDigitLimit) {
        prompt(QStringLiteral("金额超过9位!"));
        return;
    }
    // AmountFen is replaced so that replied reports the amount actually voided, not the one passed
    // in.
    AmountFen = fen;
    pnlPort->hide();
    pnlKeypad->hide();
    resize(width(), 211);
    move(x(), y() + 150);
    m_line.send(devices::bankRequestFrame(devices::BankTransaction::Void, AmountFen.toLongLong()));
}

void TFrmBankPos::replied(const QByteArray& bytes)
{
    const devices::BankReply reply = devices::parseBankReply(bytes);
    // A checksum failure is only logged; the parsed status is still acted on.
    if (reply.checkFailed)
        logLine(QStringLiteral("银联POS机应答校验错误: %1").arg(QString::fromLatin1(bytes.toHex(' '))));
    switch (reply.status) {
    case devices::BankReply::Status::Approved:
        CardRef = reply.reference;
        AmountText = (Money::fromUnits(AmountFen.toLongLong() * 100)).toString();
        bOK = true;
        logLine(QStringLiteral("银联刷卡成功 金额:%1 参考号:%2").arg(AmountText, CardRef));
        break;
    case devices::BankReply::Status::Declined:
        m_session.prompter().warn(QStringLiteral("提示"), QStringLiteral("刷卡没有成功，POS机返回码：%1").arg(reply.responseCode));
        break;
    case devices::BankReply::Status::NoValidReply:
        logLine(QStringLiteral("银联POS机应答无效: %1").arg(QString::fromLatin1(bytes.toHex(' '))));
        m_session.prompter().warn(QStringLiteral("提示"), QStringLiteral("POS机没有有效应答，请核对POS机上的交易结果！"));
        break;
    }
    // Every reply closes the dialog; only an approval sets bOK, so a declined or invalid reply
    // returns with bOK false.
    accept();
}

void TFrmBankPos::done(int result)
{
    // Every way of closing, including the accept in replied, the close button and savePort, comes
    // through here, so the timer stops and the line closes on each exit.
    m_sendTimer.stop();
    if (m_line.awaitingReply()) {
        // An approval may still come after the window is gone: the cashier must check the terminal.
        logLine(QStringLiteral("银联POS机未应答即关闭 金额(分):%1").arg(AmountFen));
        m_session.ShowMessageCode(QStringLiteral("9195"));
    }
    m_line.close();
    TFrmBase::done(result);
}

void TFrmBankPos::togglePortSetting()
{
    pnlKeypad->hide();
    // Which panel is open is read from the height: 290 with the port picker and 505 with the
    // keypad both exceed 279, so either collapses to 211, and only a press at 211 opens the
    // picker.
    if (height() > 279) {
        pnlPort->hide();
        resize(width(), 211);
        return;
    }
    cmbPort->setCurrentText(portName());
    pnlPort->show();
    resize(width(), 290);
}

void TFrmBankPos::savePort()
{
    m_session.WriteIniText(SettingsFile, Section, QStringLiteral("Port"), cmbPort->currentText());
    // Saving closes the dialog without a result; the new port is read on the next FormShow.
    reject();
}

BankPosResult runBankPos(TCanYinPublic& session, const QString& amountFen, int mode, QWidget* parent)
{
    // The window lives on the stack for one modal run, and its result fields are copied out after
    // it closes.
    TFrmBankPos window(session, parent);
    window.AmountFen = amountFen;
    window.PosMode = mode;
    session.runModal(window);
    return {window.bOK, window.CardRef, window.AmountText};
}

} // namespace kv::frontdesk
