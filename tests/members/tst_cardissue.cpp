// Issuing a member's card: the text written at a fixed time and read back through the swipe, the
// reader's failures, a card that is not the one written, and codes that belong to one member.
#include "members/MemberTestSupport.h"

#include "members/UBaseVIPEdit.h"

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// The text memberCardText gives for member 8001 at FixedNow, as the first card test asserts.
const QString Written = QStringLiteral("8001240305140709");

class CardIssueTest : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        memberId = addMember(QStringLiteral("8001"));
        // A second member already holds TAKEN-CARD, so that code can be shown to be in use.
        addMember(QStringLiteral("8002"), {{QStringLiteral("P_Code"), QStringLiteral("TAKEN-CARD")}});
    }

    // Each call opens a new editor on member 8001 and issues its card; readOnly lets a test issue
    // from a read-only editor.
    void issue(bool readOnly = false)
    {
        TFrmBaseVIPEdit editor(session(), client.dm);
        editor.setEditAutId(memberId);
        editor.bReadOnly = readOnly;
        editor.show();
        editor.issueCard();
    }

    // Sets reader type 1 with the given handle; the tests treat handle 0 as a reader that is not
    // open. The write is expected to carry chip type 9.
    void useDevice(int handle)
    {
        session().CardReaderType = 1;
        session().CardReaderHandle = handle;
        session().CardChipType = 9;
    }

    QVariant cardCode() { return member("P_Code", QStringLiteral("8001")); }

    qint64 memberId = 0;
};

} // namespace

TEST_F(CardIssueTest, TheReaderWritesTheNumberWithTheTimeAndTheReadBackIsRegistered)
{
    EXPECT_EQ(memberCardText(QStringLiteral("8001"), FixedNow), Written);
    useDevice(3);
    // The swipe dialog's next showing reads the device once, picking up the text the write just
    // put on the scripted card.
    readNext();
    issue();
    ASSERT_EQ(reader->writes.size(), 1);
    const ScriptedCardReader::Call& write = reader->writes.first();
    EXPECT_EQ(write.text, Written);
    EXPECT_EQ(write.handle, 3);
    EXPECT_EQ(write.chip, 9);
    // The write passes 30 and 50 as its two options; the test pins both values.
    EXPECT_EQ(write.option1, 30);
    EXPECT_EQ(write.option2, 50);
    EXPECT_EQ(cardCode().toString(), Written);
    EXPECT_EQ(messages(), messagesOf({"1029"}));
}

TEST_F(CardIssueTest, TheCardCodeChangesOnlyWhenTheCardWasWrittenAndReadBack)
{
    // Each row gives the handle, the write result, what the swipe returns, the one message
    // expected, and whether the swipe dialog appears at all. In no row does the card code change.
    const struct {
        const char* what;
        int handle;
        int writeResult;
        std::optional<QString> readBack;   // nullopt: the swipe was closed
        const char* shown;
        bool swipeShown;
    } cases[] = {
        {"the reader is not open", 0, 0, Written, "0013", false},
        {"the write fails", 3, -1, Written, "0014", false},
        {"another card is read back", 3, 0, QStringLiteral("OTHER-CARD-0001"), "9250", true},
        {"the swipe is closed", 3, 0, std::nullopt, "9250", true},
    };
    for (const auto& row : cases) {
        client.ui.prompter->prompts.clear();
        runner().shown.clear();
        useDevice(row.handle);
        reader->writeResult = row.writeResult;
        swipeNext(row.readBack);
        issue();
        // Scripts a row did not use are dropped, so they cannot answer the next row's swipe.
        runner().scripts.clear();
        EXPECT_EQ(messages(), messagesOf({row.shown})) << row.what;
        EXPECT_EQ(runner().shown.contains(QStringLiteral("FrmBaseVIPCode")), row.swipeShown) << row.what;
        EXPECT_TRUE(cardCode().toString().isEmpty()) << row.what;
    }
}

TEST_F(CardIssueTest, AKeyboardReaderRegistersTheSwipedTextAsItCame)
{
    // No device is set, so nothing is written, and the swiped text becomes the code exactly as
    // typed, spaces included.
    swipeNext(QStringLiteral(" card-7 "));
    issue();
    EXPECT_TRUE(reader->writes.isEmpty());
    EXPECT_EQ(cardCode().toString(), QStringLiteral(" card-7 "));

    // The member's own card again, and another member's card: the code is in use either way.
    for (const QString& card : {QStringLiteral(" card-7 "), QStringLiteral("TAKEN-CARD")}) {
        // Answers yes when asked whether to replace the issued card, so the swipe is reached.
        client.ui.prompter->answers = {true};
        client.ui.prompter->prompts.clear();
        swipeNext(card);
        issue();
        // The member's own code and another member's code are both refused after the question, and
        // the member keeps " card-7 ".
        EXPECT_EQ(client.ui.prompter->questions(), messagesOf({"2056"}));
        EXPECT_EQ(messages(), messagesOf({"2057"})) << card.toStdString();
        EXPECT_EQ(cardCode().toString(), QStringLiteral(" card-7 "));
    }
}

TEST_F(CardIssueTest, ACardAlreadyIssuedIsReplacedOnlyWhenTheOperatorSaysSo)
{
    serverSql(QStringLiteral("update P_VIP set P_Code='OLD-CARD' where P_VIP='8001'"));
    // Answering no keeps the old card, and the swipe dialog is never shown.
    client.ui.prompter->answers = {false};
    issue();
    EXPECT_TRUE(runner().shown.isEmpty() || !runner().shown.contains(QStringLiteral("FrmBaseVIPCode")));
    EXPECT_EQ(cardCode().toString(), QStringLiteral("OLD-CARD"));

    client.ui.prompter->answers = {true};
    swipeNext(QStringLiteral("NEW-CARD"));
    issue(true);
    EXPECT_EQ(cardCode().toString(), QStringLiteral("NEW-CARD")) << "a read-only editor may issue the card";
}

TEST_F(CardIssueTest, TheDatabaseKeepsNumbersAndIssuedCodesToOneMember)
{
    // The server refuses a second member with the same number, or with an issued code already in
    // use.
    EXPECT_THROW(serverSql(QStringLiteral("insert into P_VIP(P_VIP) values('8001')")), std::exception);
    EXPECT_THROW(serverSql(QStringLiteral("insert into P_VIP(P_VIP,P_Code) values('8003','TAKEN-CARD')")), std::exception);
    // Two empty codes are accepted, so with the two members from SetUp there are four rows.
    serverSql(QStringLiteral("insert into P_VIP(P_VIP,P_Code) values('8004','')"));
    serverSql(QStringLiteral("insert into P_VIP(P_VIP,P_Code) values('8005','')"));
    EXPECT_EQ(count("P_VIP"), 4) << "cards not issued yet share the empty code";
}

TEST_F(CardIssueTest, ANewMemberIsSavedWholeBeforeItsCardIsIssued)
{
    TFrmBaseVIPEdit editor(session(), client.dm);
    // -1 opens the editor on a new member. Issuing saves it first, money included, so the card
    // text is built from the new number 8009 and ends as Written does.
    editor.setEditAutId(-1);
    editor.show();
    setText(editor, "edtP_VIP", QStringLiteral("8009"));
    setText(editor, "edtVIPMoney", QStringLiteral("300"));
    useDevice(3);
    readNext();
    editor.issueCard();
    EXPECT_EQ(member("P_Code", QStringLiteral("8009")).toString(), QStringLiteral("8009240305140709"));
    EXPECT_EQ(member("VIPMoney", QStringLiteral("8009")).toDouble(), 300);
    // The opening money is also booked as a P_VIPMoney row for the new member.
    EXPECT_EQ(serverValue(QStringLiteral("select P_Money from P_VIPMoney where P_VIP='8009'")).toDouble(), 300);
}

TEST_F(CardIssueTest, ACardWrittenForAMemberThatCouldNotBeSavedIsToBeIssuedAgain)
{
    TFrmBaseVIPEdit editor(session(), client.dm);
    editor.setEditAutId(memberId);
    editor.show();
    useDevice(3);
    // The member is deleted at another workstation while the card is in the reader.
    runner().scripts << [this](QDialog& swipe) {
        serverSql(QStringLiteral("delete from P_VIP where P_VIP='8001'"));
        dynamic_cast<TFrmBaseVIPCode&>(swipe).Timer1Timer();
    };
    editor.issueCard();
    // The card stays written even though the member could not be saved, and both messages are
    // shown, in that order.
    EXPECT_EQ(reader->card, Written);
    EXPECT_EQ(messages(), messagesOf({"1030", "9250"}));
}
