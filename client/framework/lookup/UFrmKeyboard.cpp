/*
 * On-screen keypad with a digit page and a letter page of buttons. Every key routes through
 * typeKey, deleteOne, clearAll or quickAmount, and each of these rewrites the entry box through
 * setEntry. That keeps the cursor at the end and focus in the box. confirm lets checkKeypadEntry
 * judge the text against amount mode and Limit. The verdict decides whether the dialog ignores it,
 * clears it, shows message 2070, hands the number to acceptNumber, or accepts it into ResultText
 * and Confirmed. setAmountMode hides the letter page and must come before showing.
 */
#include "framework/lookup/UFrmKeyboard.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/lookup/KeypadEntry.h"
#include "framework/rules/NumberBounds.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// Dynamic property on each typing key holding the text it types; the caption can differ, as on the
// letter keys.
constexpr char TypedProperty[] = "typedText";
constexpr int KeySize = 56;

} // namespace

TFrmKeyboard::TFrmKeyboard(TCanYinPublic& session, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_entry(new QLineEdit(this))
    , m_pages(new QTabWidget(this))
{
    setObjectName(QStringLiteral("FrmKeyboard"));
    setWindowTitle(QStringLiteral("软键盘"));
    QFont large = m_entry->font();
    // Doubles the entry font so the number reads easily on a touch screen.
    large.setPointSize(large.pointSize() * 2);
    m_entry->setFont(large);
    m_entry->setObjectName(QStringLiteral("Edit1"));

    auto* digits = new QWidget;
    auto* digitGrid = new QGridLayout(digits);
    // Calculator order, three per row: 7 8 9, 4 5 6, 1 2 3, then 0, 00 and the point in row 3.
    const QStringList digitKeys = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                   QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                   QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                   QStringLiteral("0"), QStringLiteral("00"), QStringLiteral(".")};
    for (int i = 0; i < digitKeys.size(); ++i)
        digitGrid->addWidget(addKey(digits, digitKeys[i], digitKeys[i]), i / 3, i % 3);
    // The quick amounts sit in a fourth column, rows 0 to 2; they replace the entry instead of
    // appending to it.
    const QStringList quick = {QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("100")};
    for (int i = 0; i < quick.size(); ++i) {
        auto* button = new QPushButton(quick[i], digits);
        button->setMinimumSize(KeySize + 16, KeySize);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, amount = quick[i]] { quickAmount(amount); });
        m_keys.append(button);
        digitGrid->addWidget(button, i, 3);
    }
    m_pages->addTab(digits, QStringLiteral("数字"));

    auto* letters = new QWidget;
    auto* letterGrid = new QGridLayout(letters);
    // Seven letters per row: A is row 0, column 0 and Z (index 25) row 3, column 4, which leaves
    // columns 5 and 6 of row 3 for space and the point.
    for (char c = 'A'; c <= 'Z'; ++c) {
        const int i = c - 'A';
        // The caption is lower case but the key types the upper-case letter, so "a" finds the key
        // that types "A".
        letterGrid->addWidget(addKey(letters, QString(QLatin1Char(c)).toLower(), QString(QLatin1Char(c))), i / 7, i % 7);
    }
    letterGrid->addWidget(addKey(letters, QStringLiteral("空格"), QStringLiteral(" ")), 3, 5);
    letterGrid->addWidget(addKey(letters, QStringLiteral("."), QStringLiteral(".")), 3, 6);
    m_pages->addTab(letters, QStringLiteral("字母"));

    auto* commands = new QHBoxLayout;
    // Builds one command button in the bottom row; each is also listed in m_keys so key() finds it
    // by caption.
    const auto command = [&](const QString& caption, auto slot) {
        auto* button = new QPushButton(caption, this);
        button->setMinimumHeight(40);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, slot);
        m_keys.append(button);
        commands->addWidget(button);
        return button;
    };
    command(QStringLiteral("删除"), [this] { deleteOne(); });
    command(QStringLiteral("清除全部"), [this] { clearAll(); });
    command(QStringLiteral("确定"), [this] { confirm(); })->setObjectName(QStringLiteral("btnOK"));
    command(QStringLiteral("关闭"), [this] { reject(); })->setObjectName(QStringLiteral("btnClose"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_entry);
    layout->addWidget(m_pages);
    layout->addLayout(commands);
}

QPushButton* TFrmKeyboard::addKey(QWidget* page, const QString& caption, const QString& typed)
{
    auto* button = new QPushButton(caption, page);
    button->setProperty(TypedProperty, typed);
    button->setMinimumSize(KeySize, KeySize);
    // Keys never take focus, so the entry keeps its focus and its selection, which typeKey and
    // deleteOne test.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, typed] { typeKey(typed); });
    m_keys.append(button);
    return button;
}

void TFrmKeyboard::setAmountMode(bool amountMode)
{
    m_amountMode = amountMode;
    // Tab 1 is the letter page; amount mode hides it and switches to the digit page.
    m_pages->setTabVisible(1, !amountMode);
    if (amountMode)
        m_pages->setCurrentIndex(0);
}

// Matches on the caption, not the typed text, and returns the first match: "." exists on both
// pages and yields the digit-page key, which was added first.
QPushButton* TFrmKeyboard::key(const QString& text) const
{
    for (QPushButton* button : m_keys) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool TFrmKeyboard::wholeTextSelected() const
{
    // True only for a non-empty entry that is fully selected; typing or deleting then acts on the
    // whole text.
    return !m_entry->text().isEmpty() && m_entry->selectedText() == m_entry->text();
}

void TFrmKeyboard::setEntry(const QString& text)
{
    m_entry->setText(text);
    // The cursor goes to the end after every rewrite, so the next key appends.
    m_entry->setCursorPosition(int(text.size()));
    m_entry->setFocus();
}

void TFrmKeyboard::typeKey(const QString& text)
{
    setEntry(lookup::keypadTyped(m_entry->text(), wholeTextSelected(), text));
}

void TFrmKeyboard::quickAmount(const QString& amount)
{
    setEntry(amount);
}

void TFrmKeyboard::deleteOne()
{
    setEntry(lookup::keypadDeleted(m_entry->text(), wholeTextSelected()));
}

void TFrmKeyboard::clearAll()
{
    setEntry(QString());
}

void TFrmKeyboard::confirm()
{
    // Limit is read only here; with amount mode off the checker receives false and the Limit as it
    // stands.
    switch (lookup::checkKeypadEntry(m_entry->text(), m_amountMode, Limit)) {
    case lookup::KeypadVerdict::Ignore:
        return;
    case lookup::KeypadVerdict::NotANumber:
        clearAll();
        return;
    case lookup::KeypadVerdict::OutsideLimit:
        // Outside the limit the entry stays as typed, so the user can correct it.
        m_session.ShowMessageCode(QStringLiteral("2070"));
        return;
    case lookup::KeypadVerdict::PastBound:
        // Text that does not parse as Money passes a zero Money to acceptNumber.
        acceptNumber(m_session, NumberKind::Quantity, Money::parse(m_entry->text()).value_or(Money()));
        return;
    case lookup::KeypadVerdict::Accept:
        ResultText = m_entry->text();
        Confirmed = true;
        accept();
        return;
    }
}

bool TFrmKeyboard::enterPressed(QWidget* focus)
{
    if (focus == m_entry) {
        confirm();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

} // namespace kv
