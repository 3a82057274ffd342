/*
 * Builds and runs the change window: a grid of due, tendered and change, a keypad and three
 * command buttons. Every change to Edit1, whether from keys, quick amounts or the keyboard, goes
 * through tenderedChanged, which recomputes the change label with changeFor. FormShow resets the
 * state on each showing, opens the cash drawer and puts the due on the customer display, so
 * DueAmount must be set before the window is shown. confirm (OK or Enter) and payByCard are the
 * only paths that set bOK and accept. The caller then reads PayWay, and BankRef for a card
 * payment.
 */
#include "frontdesk/checkout/change/UGathReturn.h"

#include "devices/CustomerDisplay.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/EditorBounds.h"
#include "framework/lookup/KeypadEntry.h"
#include "frontdesk/checkout/change/ChangeEntry.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

const QString Greeting = QStringLiteral("欢迎光临");
const QString CashWay = QStringLiteral("现金");
const QString BankCardWay = QStringLiteral("银联刷卡");
// Height of a keypad key; its minimum width is 16 pixels more.
constexpr int KeySize = 64;

// Enlarges the font by pointFactor, makes it bold and right-aligns the text; the object name lets
// the label be found by name.
QLabel* amountLabel(QWidget* parent, const char* name, int pointFactor)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSize(font.pointSize() * pointFactor);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TFrmGathReturn::TFrmGathReturn(TCanYinPublic& session, QWidget* parent) : TFrmBase(parent), m_session(session)
{
    setObjectName(QStringLiteral("FrmGathReturn"));
    setWindowTitle(QStringLiteral("收款找零"));
    // The default terminal call runs the bank window modally for a sale, with this window as its
    // parent; replacing the function replaces only this call.
    bankTerminal = [this](const QString& fen) { return runBankPos(m_session, fen, TFrmBankPos::Sale, this); };

    auto* layout = new QVBoxLayout(this);
    auto* amounts = new QGridLayout;
    Label2 = amountLabel(this, "Label2", 3);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Keyboard input into the box goes through this validator.
    Edit1->setValidator(moneyValidator(Edit1));
    QFont large = Edit1->font();
    large.setPointSize(large.pointSize() * 3);
    Edit1->setFont(large);
    Edit1->setAlignment(Qt::AlignRight);
    Label1 = amountLabel(this, "Label1", 3);
    Label1->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Captions and value widgets pair by index, one row each, and the captions take Label2's
    // enlarged font.
    const QString captions[] = {QStringLiteral("应收金额:"), QStringLiteral("实收金额:"), QStringLiteral("找零金额:")};
    QWidget* values[] = {Label2, Edit1, Label1};
    for (int row = 0; row < 3; ++row) {
        auto* caption = new QLabel(captions[row], this);
        caption->setFont(Label2->font());
        amounts->addWidget(caption, row, 0);
        amounts->addWidget(values[row], row, 1);
    }
    layout->addLayout(amounts);

    auto* keys = new QGridLayout;
    // The tooltip holds the text the key types and is what key() searches. NoFocus keeps the
    // focus, selection and cursor in Edit1 when a key is clicked, which wholeTextSelected relies
    // on.
    auto addKey = [&](const QString& caption, const QString& hint, int row, int column, auto slot) {
        auto* button = new QPushButton(caption, this);
        button->setToolTip(hint);
        button->setMinimumSize(KeySize + 16, KeySize);
        button->setFocusPolicy(Qt::NoFocus);
        QFont font = button->font();
        font.setPointSize(font.pointSize() * 2);
        button->setFont(font);
        connect(button, &QPushButton::clicked, this, slot);
        keys->addWidget(button, row, column);
        m_keys.append(button);
        return button;
    };
    const QStringList digits = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                                QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("00"), QStringLiteral(".")};
    // Keys fill three columns row by row: i=10 ("00") lands at row 3, column 1, so 7-8-9 is the
    // top row and 0, 00, . the bottom row.
    for (int i = 0; i < digits.size(); ++i)
        addKey(digits[i], digits[i], i / 3, i % 3, [this, hint = digits[i]] { typeKey(hint); });
    const QStringList quick = {QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("100")};
    // Quick amounts fill column 3 in rows 0 to 2, and delete takes row 3 of that column.
    for (int i = 0; i < quick.size(); ++i)
        addKey(QStringLiteral("￥") + quick[i], quick[i], i, 3, [this, hint = quick[i]] { quickAmount(hint); });
    addKey(QStringLiteral("删除"), QString(), 3, 3, [this] { deleteKey(); });
    layout->addLayout(keys);

    auto* commands = new QHBoxLayout;
    // Command buttons get object names and take no focus, like the keypad keys.
    auto command = [&](const QString& caption, const char* name, auto slot) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumHeight(48);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, slot);
        commands->addWidget(button);
    };
    command(QStringLiteral("银联刷卡"), "sbtCard", [this] { payByCard(); });
    command(QStringLiteral("确定"), "btnOK", [this] { confirm(); });
    command(QStringLiteral("关闭"), "btnClose", [this] { reject(); });
    layout->addLayout(commands);

    // Connected last, after all widgets exist; setText from the keypad also emits textChanged, so
    // the change label always follows the box.
    connect(Edit1, &QLineEdit::textChanged, this, &TFrmGathReturn::tenderedChanged);
}

// Linear search by tooltip; the delete key's hint is empty, and an unknown hint gives nullptr.
QPushButton* TFrmGathReturn::key(const QString& hint) const
{
    for (QPushButton* button : m_keys) {
        if (button->toolTip() == hint)
            return button;
    }
    return nullptr;
}

// Runs on every showing: the pay way falls back to cash, the change label is reset, and the drawer
// opens before anything is tendered.
void TFrmGathReturn::FormShow()
{
    TFrmBase::FormShow();
    PayWay = CashWay;
    Label2->setText(changeWindowText(DueAmount));
    Label1->setText(QStringLiteral("0.00"));
    bOK = false;
    m_session.OpenCashDrawer();
    sendDisplay(QStringLiteral("合计:"), Label2->text(), Edit1->text());
    Edit1->setFocus();
}

void TFrmGathReturn::sendDisplay(const QString& caption, const QString& value1, const QString& value2)
{
    // Nothing is sent unless the display is open and has a non-negative type.
    if (m_session.CustDisplayOpen && m_session.CustDisplayType >= 0)
        m_session.customerDisplay().SendCom(m_session.CustDisplayPort, m_session.CustDisplayType, caption, value1,
                                            value2, Greeting);
}

// True only when the selection covers all of the text; the keypad helpers receive this flag.
bool TFrmGathReturn::wholeTextSelected() const
{
    return Edit1->hasSelectedText() && Edit1->selectedText() == Edit1->text();
}

void TFrmGathReturn::typeKey(const QString& hint)
{
    Edit1->setText(lookup::keypadTyped(Edit1->text(), wholeTextSelected(), hint));
    // The cursor goes to the end so keyboard typing continues after the keypad's text.
    Edit1->setCursorPosition(int(Edit1->text().size()));
}

void TFrmGathReturn::quickAmount(const QString& hint)
{
    // A quick amount replaces the tendered text instead of adding digits to it.
    Edit1->setText(hint);
}

void TFrmGathReturn::deleteKey()
{
    Edit1->setText(lookup::keypadDeleted(Edit1->text(), wholeTextSelected()));
}

void TFrmGathReturn::tenderedChanged()
{
    // An empty box leaves the change label alone. Clearing the box below re-enters here with empty
    // text, which ends the recursion.
    if (Edit1->text().isEmpty())
        return;
    const std::optional<QString> change = changeFor(DueAmount, Edit1->text());
    if (!change) {
        Edit1->clear();
        Label1->setText(QStringLiteral("0.00"));
        return;
    }
    Label1->setText(*change);
}

void TFrmGathReturn::confirm()
{
    // Text that does not parse is cleared. Text that parses but is short of the due leaves the
    // window open with its text unchanged.
    if (!changeFor(DueAmount, Edit1->text())) {
        Edit1->clear();
        Label1->setText(QStringLiteral("0.00"));
        return;
    }
    if (!coversDue(DueAmount, Edit1->text()))
        return;
    // The display shows change and tendered, and bOK is set before accept so the caller can read
    // it once exec returns.
    sendDisplay(QStringLiteral("找赎:"), Label1->text(), Edit1->text());
    bOK = true;
    accept();
}

void TFrmGathReturn::payByCard()
{
    const QString fen = QString::number(DueAmount.rounded(2).units() / 100);
    const BankPosResult result = bankTerminal(fen);
    // A declined or cancelled card payment leaves the window open, with the pay way still cash.
    if (!result.approved)
        return;
    BankRef = result.reference;
    PayWay = BankCardWay;
    // Setting the tendered text to the shown due runs tenderedChanged, so Label1 holds the zero
    // change before it goes to the display.
    Edit1->setText(DueAmount.rounded(2).toString());
    sendDisplay(QStringLiteral("找赎:"), Label1->text(), Edit1->text());
    bOK = true;
    accept();
}

bool TFrmGathReturn::enterPressed(QWidget* focus)
{
    // Enter in the tendered box acts as OK and reports the key as handled; Enter elsewhere goes to
    // the base form.
    if (focus == Edit1) {
        confirm();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

void TFrmGathReturn::keyPressEvent(QKeyEvent* event)
{
    // Escape with text in the box only clears it and resets the change; with an empty box the base
    // form handles Escape.
    if (event->key() == Qt::Key_Escape && !Edit1->text().isEmpty()) {
        Edit1->clear();
        Label1->setText(QStringLiteral("0.00"));
        event->accept();
        return;
    }
    TFrmBase::keyPressEvent(event);
}

} // namespace kv::frontdesk
