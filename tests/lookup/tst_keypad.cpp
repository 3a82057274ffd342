/*
 * Checks the on-screen keypad. checkKeypadEntry gives the verdicts for limits and bounds, and
 * keypadTyped and keypadDeleted replace or shorten a selected entry. TFrmKeyboard is driven by
 * clicking its keys by caption. showKeypad runs through scripts queued on the session's runner.
 */
#include "framework/lookup/KeypadEntry.h"
#include "framework/lookup/LookupDialogs.h"
#include "framework/lookup/UFrmKeyboard.h"

#include "client/ClientTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::lookup;
using namespace kv::test;

namespace {

// Dereferences the parse result without checking it, so it is given only valid literals.
Money amount(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace

// A positive limit is a minimum, and a negative one is a maximum by its absolute value: with -3,
// both 3 and -2 pass, but 3.0001 fails. With 0 only the bound of 99999 applies. The bound is
// checked in amount mode even with a limit, so 99999999999 with limit 1 gives PastBound. An empty
// entry is ignored in both modes.
TEST(KeypadEntry, LimitsHoldInAmountModeOnly)
{
    struct Row {
        const char* entry;
        bool amountMode;
        const char* limit;
        KeypadVerdict verdict;
    };
    const Row rows[] = {
        {"", true, "0", KeypadVerdict::Ignore},
        {"", false, "0", KeypadVerdict::Ignore},
        // a minimum
        {"0.5", true, "1", KeypadVerdict::OutsideLimit},
        {"1", true, "1", KeypadVerdict::Accept},
        {"100", true, "1", KeypadVerdict::Accept},
        // a maximum
        {"4", true, "-3", KeypadVerdict::OutsideLimit},
        {"3.0001", true, "-3", KeypadVerdict::OutsideLimit},
        {"3", true, "-3", KeypadVerdict::Accept},
        {"0", true, "-3", KeypadVerdict::Accept},
        {"-2", true, "-3", KeypadVerdict::Accept},
        // none but the bound of a quantity
        {"99999", true, "0", KeypadVerdict::Accept},
        {"-5", true, "0", KeypadVerdict::Accept},
        {"99999.0001", true, "0", KeypadVerdict::PastBound},
        {"99999999999", true, "1", KeypadVerdict::PastBound},
        {"99999999999", false, "0", KeypadVerdict::Accept},
        // not numbers
        {"1.2.3", true, "0", KeypadVerdict::NotANumber},
        {".", true, "1", KeypadVerdict::NotANumber},
        {"AB", true, "0", KeypadVerdict::NotANumber},
        // letters and digits are not checked outside amount mode
        {"AB 1.2.3", false, "1", KeypadVerdict::Accept},
        {"0.5", false, "1", KeypadVerdict::Accept},
    };
    for (const Row& row : rows)
        EXPECT_EQ(checkKeypadEntry(QString::fromLatin1(row.entry), row.amountMode, amount(row.limit)), row.verdict)
            << row.entry << " limit " << row.limit;
}

TEST(KeypadEntry, KeysReplaceASelectedEntry)
{
    // When the entry is selected, typed text replaces it and a delete clears it. Deleting from an
    // empty entry leaves it empty.
    EXPECT_EQ(keypadTyped(QStringLiteral("12"), false, QStringLiteral("3")), QStringLiteral("123"));
    EXPECT_EQ(keypadTyped(QStringLiteral("12"), true, QStringLiteral("00")), QStringLiteral("00"));
    EXPECT_EQ(keypadDeleted(QStringLiteral("123"), false), QStringLiteral("12"));
    EXPECT_EQ(keypadDeleted(QStringLiteral("123"), true), QString());
    EXPECT_EQ(keypadDeleted(QString(), false), QString());
}

class KeypadWindow : public ::testing::Test {
protected:
    void click(const char* caption)
    {
        // The test fails at once when no key has this caption, so that a later check never acts on
        // a missing key.
        QPushButton* key = keypad.key(QString::fromUtf8(caption));
        ASSERT_NE(key, nullptr) << caption;
        key->click();
    }

    ClientSession s;
    // Built after s because it takes s.session; members are constructed in declaration order.
    TFrmKeyboard keypad{s.session};
};

TEST_F(KeypadWindow, QuickAmountReplacesTheEntry)
{
    keypad.setAmountMode(true);
    click("1");
    click("2");
    EXPECT_EQ(keypad.entry()->text(), QStringLiteral("12"));
    // The 20 key replaces the entry instead of appending to it, while 00, the point and digits
    // append: 20 becomes 2000, then 2000.5.
    click("20");
    EXPECT_EQ(keypad.entry()->text(), QStringLiteral("20"));
    click("00");
    click(".");
    click("5");
    EXPECT_EQ(keypad.entry()->text(), QStringLiteral("2000.5"));
    keypad.entry()->selectAll();
    // With the entry selected, 7 replaces it. The delete key then removes its one character, and
    // clear-all empties the entry even after a new digit.
    click("7");
    EXPECT_EQ(keypad.entry()->text(), QStringLiteral("7"));
    click("删除");
    EXPECT_EQ(keypad.entry()->text(), QString());
    click("3");
    click("清除全部");
    EXPECT_EQ(keypad.entry()->text(), QString());
}

TEST_F(KeypadWindow, RefusesAnAmountBelowTheMinimumAndStaysOpen)
{
    keypad.setAmountMode(true);
    keypad.Limit = Money::fromWhole(1);
    keypad.show();
    click("0");
    click(".");
    click("5");
    click("确定");
    // 0.5 is below the minimum of 1, so message 2070 is shown and the keypad stays open
    // unconfirmed. Return on the entry confirms as the OK key does.
    EXPECT_EQ(s.ui.prompter->texts(), QStringList{s.session.GetMessageText(QStringLiteral("china"), QStringLiteral("2070"))});
    EXPECT_FALSE(keypad.Confirmed);
    EXPECT_TRUE(keypad.isVisible());
    click("清除全部");
    click("1");
    QTest::keyClick(keypad.entry(), Qt::Key_Return);
    EXPECT_TRUE(keypad.Confirmed);
    EXPECT_EQ(keypad.ResultText, QStringLiteral("1"));
    EXPECT_FALSE(keypad.isVisible());
}

TEST_F(KeypadWindow, ClearsAnEntryThatIsNoNumber)
{
    keypad.setAmountMode(true);
    keypad.entry()->setText(QStringLiteral("1.2.3"));
    click("确定");
    // An entry that is not a number is cleared without any message.
    EXPECT_EQ(keypad.entry()->text(), QString());
    EXPECT_FALSE(keypad.Confirmed);
    EXPECT_TRUE(s.ui.prompter->texts().isEmpty());
    click("确定");   // an empty entry does nothing
    EXPECT_FALSE(keypad.Confirmed);
}

TEST_F(KeypadWindow, LetterModeReturnsTheTextAsTyped)
{
    auto* pages = keypad.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isTabVisible(1));
    // The letter keys a and b give capitals in the result. The dots are kept because entries
    // outside amount mode are not checked. Page 1 is shown only outside amount mode.
    click("a");
    click("b");
    click("空格");
    click("1");
    click(".");
    click("2");
    click(".");
    click("3");
    click("确定");
    EXPECT_TRUE(keypad.Confirmed);
    EXPECT_EQ(keypad.ResultText, QStringLiteral("AB 1.2.3"));
    keypad.setAmountMode(true);
    EXPECT_FALSE(pages->isTabVisible(1));
}

TEST(KeypadDialog, ReturnsTheEntryOrNothing)
{
    ClientSession s;
    s.ui.runner->scripts.append([](QDialog& dialog) {
        auto& keypad = static_cast<TFrmKeyboard&>(dialog);
        keypad.entry()->setText(QStringLiteral("3"));
        keypad.confirm();
    });
    // A limit of -3 is a maximum of 3, so 3 is accepted and returned.
    EXPECT_EQ(showKeypad(s.session, true, Money::fromWhole(-3)), QStringLiteral("3"));
    s.ui.runner->scripts.append([](QDialog& dialog) {
        auto& keypad = static_cast<TFrmKeyboard&>(dialog);
        keypad.entry()->setText(QStringLiteral("4"));
        keypad.confirm();
        // 4 is over the maximum, so confirm refuses it; after the reject, showKeypad returns an
        // empty string.
        dialog.reject();
    });
    EXPECT_EQ(showKeypad(s.session, true, Money::fromWhole(-3)), QString());
    EXPECT_EQ(s.ui.runner->shown, QStringList({QStringLiteral("FrmKeyboard"), QStringLiteral("FrmKeyboard")}));
}
