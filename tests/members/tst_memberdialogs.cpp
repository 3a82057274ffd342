// The card swipe, the member lookup and the password entry: polling the reader, keyboard-wedge
// input, which members a swiped or typed text finds, and the keys of the input boxes.
#include "members/MemberTestSupport.h"

#include "members/UBaseVIPPWD.h"
#include "members/UBaseVIPSearch.h"

#include <QTimer>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// Each test starts with the swipe dialog already shown.
class SwipeTest : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        swipe = std::make_unique<TFrmBaseVIPCode>(session());
        swipe->show();
    }

    // Reader type 1 makes the dialog poll the device with this handle and chip type. A handle of 0
    // is the case of a reader that did not open.
    void useDevice(int handle)
    {
        session().CardReaderType = 1;
        session().CardReaderHandle = handle;
        session().CardChipType = 9;
    }

    std::unique_ptr<TFrmBaseVIPCode> swipe;
};

} // namespace

TEST_F(SwipeTest, TheReaderIsPolledUntilAReadOfThreeCharactersAndNeverAfter)
{
    useDevice(4);
    // The first two reads return no card or fewer than three characters. Only the third is taken.
    reader->scriptedReads = {QString(), QStringLiteral("ab"), QStringLiteral("abc")};
    const struct {
        int reads;
        bool taken;
    } ticks[] = {{1, false}, {2, false}, {3, true}, {3, true}};
    for (const auto& tick : ticks) {
        swipe->Timer1Timer();
        EXPECT_EQ(reader->reads.size(), tick.reads);
        EXPECT_EQ(swipe->bSwiped, tick.taken);
        EXPECT_EQ(swipe->isVisible(), !tick.taken);
        EXPECT_EQ(swipe->Timer1->isActive(), !tick.taken) << "the timer runs again only after a read without a card";
    }
    EXPECT_EQ(swipe->CardText, QStringLiteral("abc"));
    EXPECT_EQ(swipe->result(), QDialog::Accepted);
    const ScriptedCardReader::Call& read = reader->reads.first();
    EXPECT_EQ(read.handle, 4);
    EXPECT_EQ(read.chip, 9);
    // Every read passes the options 30 and 50 to the reader.
    EXPECT_EQ(read.option1, 30);
    EXPECT_EQ(read.option2, 50);
}

TEST_F(SwipeTest, AReaderThatDidNotOpenIsNotAskedAndTypedCardsStillCount)
{
    useDevice(0);
    swipe->Timer1Timer();
    EXPECT_TRUE(reader->reads.isEmpty());
    // The blanks around the number are kept in CardText, not trimmed.
    typeInto(swipe->Edit1, QStringLiteral(" 8001240305140709 "));
    EXPECT_TRUE(swipe->bSwiped);
    EXPECT_EQ(swipe->CardText, QStringLiteral(" 8001240305140709 ")) << "a card's text is taken as read";
}

TEST_F(SwipeTest, EnterOnAnEmptyBoxWaitsAndEscapeClearsBeforeItCloses)
{
    // Enter on an empty box is ignored, and the dialog stays open.
    typeInto(swipe->Edit1, QString());
    EXPECT_TRUE(swipe->isVisible());
    // Escape on a box with text only clears it. A second Escape on the empty box closes the dialog
    // without a swipe.
    typeInto(swipe->Edit1, QStringLiteral("12"), Qt::Key_Escape);
    EXPECT_TRUE(swipe->isVisible());
    EXPECT_TRUE(swipe->Edit1->text().isEmpty());
    QTest::keyClick(swipe->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(swipe->isVisible());
    EXPECT_FALSE(swipe->bSwiped);
}

// ---- the lookup -----------------------------------------------------------------------------------

namespace {

// Three members: 8001 is stopped and has a card code, 8002 is in use with a code and a mobile
// number, and 8003's mobile number is the text 8002.
class LookupTest : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        stopped = addMember(QStringLiteral("8001"), {{QStringLiteral("P_Code"), QStringLiteral("8001240305140709")},
                                                     {QStringLiteral("VIPStatus"), QStringLiteral("停止使用")}});
        inUse = addMember(QStringLiteral("8002"), {{QStringLiteral("P_Code"), QStringLiteral("8002240305140709")},
                                                   {QStringLiteral("VIPMobile"), QStringLiteral("13900000002")}});
        // Member 8003's mobile number is member 8002's number.
        addMember(QStringLiteral("8003"), {{QStringLiteral("VIPMobile"), QStringLiteral("8002")}});
    }

    // The lookup, shown; with CardInputMode 1 it waits for typing.
    std::unique_ptr<TFrmBaseVIPSearch> lookup(int inputMode)
    {
        // The input mode is set before the dialog is built and shown.
        session().CardInputMode = inputMode;
        auto dialog = std::make_unique<TFrmBaseVIPSearch>(session(), client.dm);
        dialog->show();
        return dialog;
    }

    qint64 stopped = 0;
    qint64 inUse = 0;
};

} // namespace

TEST_F(LookupTest, ASwipeOpensAtOnceOnlyWhenLookupsStartWithOne)
{
    auto swipeFirst = lookup(0);
    // The script presses Escape in the swipe dialog that the first tick opens.
    runner().scripts << [](QDialog& swipe) { QTest::keyClick(&swipe, Qt::Key_Escape); };
    swipeFirst->Timer1Timer();
    EXPECT_EQ(runner().shown, QStringList{QStringLiteral("FrmBaseVIPCode")});
    EXPECT_TRUE(swipeFirst->isVisible()) << "closing the swipe leaves the lookup open for typing";
    EXPECT_FALSE(swipeFirst->bFound);

    auto typingFirst = lookup(1);
    typingFirst->Timer1Timer();
    // In mode 1 the tick opens no swipe, so the list of shown dialogs keeps its one entry.
    EXPECT_EQ(runner().shown.size(), 1);
}

TEST_F(LookupTest, FindsExactlyOneMemberInUse)
{
    const struct {
        const char* what;
        const char* text;
        bool swiped;
        qint64 found;        // 0: nobody
        const char* shown;   // the message, "" for none
        bool closes;
    } cases[] = {
        {"a swiped card in use", "8002240305140709", true, inUse, "", true},
        {"a swiped stopped card", "8001240305140709", true, 0, "2051", true},
        {"a swiped unknown card", "9999240305140709", true, 0, "", true},
        {"a swiped text with a trailing blank", "8002240305140709 ", true, 0, "", true},
        {"a typed mobile number", "13900000002", false, inUse, "", true},
        {"a typed stopped member", "8001", false, 0, "2051", false},
        {"a number that is another member's mobile", "8002", false, 0, "", false},
        {"a quote in the typed text", "8001' or '1'='1", false, 0, "", false},
    };
    for (const auto& row : cases) {
        client.ui.prompter->prompts.clear();
        auto dialog = lookup(1);
        if (row.swiped) {
            swipeNext(QString::fromUtf8(row.text));
            dialog->F5Execute();
        } else {
            typeInto(dialog->Edit1, QString::fromUtf8(row.text));
        }
        EXPECT_EQ(dialog->bFound, row.found != 0) << row.what;
        if (row.found) {
            EXPECT_EQ(dialog->FoundAut_ID, row.found) << row.what;
        }
        EXPECT_EQ(messages(), *row.shown ? QStringList{message(row.shown)} : QStringList()) << row.what;
        EXPECT_EQ(dialog->isVisible(), !row.closes) << row.what;
        if (!row.closes) {
            EXPECT_TRUE(dialog->Edit1->text().isEmpty()) << row.what << ": the box is cleared for another try";
        }
    }
    // Still three members after the text with quotes, so no case changed the member table.
    EXPECT_EQ(count("P_VIP"), 3);
}

TEST_F(LookupTest, TheInstalledLookupAnswersTheChosenMember)
{
    session().CardInputMode = 0;
    // The first call's script makes the lookup open the swipe, which reads the queued card. The
    // second call has no script, so the lookup closes without a member.
    runner().scripts << [](QDialog& dialog) { dynamic_cast<TFrmBaseVIPSearch&>(dialog).Timer1Timer(); };
    swipeNext(QStringLiteral("8002240305140709"));
    EXPECT_EQ(session().FindMember(), inUse);
    EXPECT_EQ(session().FindMember(), 0) << "closed without a member";
}

// ---- the password entry ---------------------------------------------------------------------------

TEST_F(MemberTest, PasswordEntryTakesOnlyATypedText)
{
    TFrmBaseVIPPWD dialog(session());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("输入密码"));
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    // Enter on an empty box keeps the dialog open, and Escape on text clears the box without
    // closing.
    typeInto(dialog.Edit1, QString());
    EXPECT_TRUE(dialog.isVisible());
    typeInto(dialog.Edit1, QStringLiteral("12"), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    typeInto(dialog.Edit1, QStringLiteral("1234"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.bOK);
    EXPECT_EQ(dialog.PWD, QStringLiteral("1234"));

    // The dialog is closed with its close button instead of a typed password, and
    // AskMemberPassword reports false for that.
    runner().scripts << [](QDialog& shown) { click(shown, "btnClose"); };
    EXPECT_FALSE(session().AskMemberPassword());
}
