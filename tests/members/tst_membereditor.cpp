// The member editor's save: the checks, the initial stored value booked with its voucher in the
// same transaction and only into an open shift of the operator, the next entry, and the member's
// password.
#include "members/MemberTestSupport.h"

#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPPWD.h"
#include "scramble/Scramble.h"
#include "text/JetDate.h"

#include <QStackedWidget>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// Each test builds its own editor through open(), and the database and the session come from the
// MemberTest fixture, so a test can reopen the editor and still see the rows saved before.
class EditorTest : public MemberTest {
protected:
    // The editor on a member (-1: a new one), shown.
    TFrmBaseVIPEdit& open(qint64 autId = -1, bool readOnly = false)
    {
        // Assigning a new pointer destroys the editor opened before, so shownText, shownChoice and
        // the direct calls on editor always work on the one opened last.
        editor = std::make_unique<TFrmBaseVIPEdit>(session(), client.dm);
        // The member id and the read-only flag are both set before show(), so the editor is shown
        // already on that member and in that mode.
        editor->setEditAutId(autId);
        editor->bReadOnly = readOnly;
        editor->show();
        return *editor;
    }

    // A new member typed in: number, name and an initial amount, of the first card type (储值卡).
    TFrmBaseVIPEdit& typeNewMember(const QString& number, const QString& amount = QString())
    {
        // No amount typed leaves the amount box as the editor fills it, so such a member is saved
        // without any initial amount from the test.
        open();
        setText(*editor, "edtP_VIP", number);
        setText(*editor, "edtVIPName", QStringLiteral("张三"));
        if (!amount.isEmpty())
            setText(*editor, "edtVIPMoney", amount);
        return *editor;
    }

    // Both helpers find a widget by object name in the current editor and read what it shows now,
    // not what is stored.
    QString shownText(const char* name) { return child<QLineEdit>(*editor, name).text(); }
    QString shownChoice(const char* name) { return child<QComboBox>(*editor, name).currentText(); }

    // The password dialog's next showing gets text typed and Enter.
    void typePasswordNext(const QString& text)
    {
        // The script is queued on the runner and used by the next dialog it shows, so it must be
        // queued before the call that opens the password dialog. The text is captured by value
        // because the lambda runs after this call returns, and the reference dynamic_cast throws
        // std::bad_cast if that dialog is not a TFrmBaseVIPPWD.
        runner().scripts << [text](QDialog& dialog) { typeInto(dynamic_cast<TFrmBaseVIPPWD&>(dialog).Edit1, text); };
    }

    std::unique_ptr<TFrmBaseVIPEdit> editor;
};

} // namespace

TEST_F(EditorTest, ANewStoredValueCardIsSavedWithItsInitialVoucherInOneTransaction)
{
    typeNewMember(QStringLiteral("8001"), QStringLiteral("500")).ok();

    EXPECT_EQ(messages(), messagesOf({"1029"}));
    // The generated Aut_ID is read back by card number so that the voucher can be matched to the
    // member it was made for.
    const qint64 memberId = member("Aut_ID", QStringLiteral("8001")).toLongLong();
    EXPECT_EQ(member("VIPMoney", QStringLiteral("8001")).toDouble(), 500);
    EXPECT_EQ(member("VIPType", QStringLiteral("8001")).toString(), QStringLiteral("储值卡"));
    // An ASSERT rather than an EXPECT, because the voucher lambda selects without a where clause
    // and only means something when there is exactly one row.
    ASSERT_EQ(count("P_VIPMoney"), 1);
    auto voucher = [this](const char* column) {
        return serverValue(QStringLiteral("select %1 from P_VIPMoney").arg(QString::fromLatin1(column)));
    };
    EXPECT_EQ(voucher("PAut_ID").toLongLong(), memberId) << "the voucher names the member it was made for";
    // 7 is the same number that the later tests give session().ShiftAutID for an open shift.
    EXPECT_EQ(voucher("BCAut_ID").toInt(), 7);
    EXPECT_EQ(voucher("P_VIP").toString(), QStringLiteral("8001"));
    // For a new card the voucher's VIPMoney column is 0, while P_Money and SJMoney both carry the
    // typed 500.
    EXPECT_EQ(voucher("VIPMoney").toDouble(), 0);
    EXPECT_EQ(voucher("P_Money").toDouble(), 500);
    EXPECT_EQ(voucher("SJMoney").toDouble(), 500);
    EXPECT_TRUE(voucher("TotalMoney").isNull());
    EXPECT_EQ(voucher("PRemark").toString(), QStringLiteral("制卡初始金额"));
    EXPECT_EQ(voucher("Operator").toString(), QStringLiteral("前台收银"));
    EXPECT_EQ(voucher("EFD").toString(), QStringLiteral("总店"));
    // Only the JH prefix of PYID is fixed, so only the prefix is checked, and the whole id is
    // printed if the check fails.
    EXPECT_TRUE(voucher("PYID").toString().startsWith(QStringLiteral("JH"))) << voucher("PYID").toString().toStdString();
    // P_Date is stored as a Jet day number and is turned back into a date-time to compare with the
    // fixed clock FixedNow.
    EXPECT_EQ(fromJetDays(voucher("P_Date").toDouble()), FixedNow);
}

TEST_F(EditorTest, AnInitialAmountNeedsAnOpenShiftOfTheOperatorAndNothingIsWrittenWithout)
{
    // The shift -1 means no shift is open. Shift 7 with shift user 2 is open but belongs to
    // another operator, because the same shift with user 1 lets the save through below.
    const struct {
        const char* what;
        int shift;
        int shiftUser;
        const char* code;
    } cases[] = {{"no open shift", -1, -1, "2060"}, {"another operator's shift", 7, 2, "2061"}};
    for (const auto& row : cases) {
        // The prompts are cleared on each pass, so messages() holds only the current row's code.
        client.ui.prompter->prompts.clear();
        session().ShiftAutID = row.shift;
        session().ShiftUserAutID = row.shiftUser;
        typeNewMember(QStringLiteral("8001"), QStringLiteral("500")).ok();
        EXPECT_EQ(messages(), messagesOf({row.code})) << row.what;
        // Neither the member nor the voucher is written, so the shift is checked before anything
        // is inserted.
        EXPECT_EQ(count("P_VIP"), 0) << row.what;
        EXPECT_EQ(count("P_VIPMoney"), 0) << row.what;
    }
    // The shift opened, the same entry is saved by the next OK.
    session().ShiftAutID = 7;
    session().ShiftUserAutID = 1;
    // OK is pressed again on the editor left from the last row, which shows that a refused save
    // keeps the typed number and amount.
    editor->ok();
    EXPECT_EQ(count("P_VIP"), 1);
    EXPECT_EQ(count("P_VIPMoney"), 1);
}

TEST_F(EditorTest, AVoucherThatCannotBeSavedTakesTheMemberBackAndTheEntryStaysForAnotherTry)
{
    // The trigger aborts every insert into P_VIPMoney, so the voucher fails after the member row
    // was sent in the same save.
    serverSql(QStringLiteral("create trigger refuse_voucher before insert on P_VIPMoney begin select raise(abort, 'refused'); end"));
    typeNewMember(QStringLiteral("8001"), QStringLiteral("500")).ok();
    EXPECT_EQ(messages(), messagesOf({"1039"}));
    // No member row remains, so the member insert went back with the failed voucher.
    EXPECT_EQ(count("P_VIP"), 0);
    EXPECT_EQ(shownText("edtP_VIP"), QStringLiteral("8001"));

    // After the trigger is dropped, the same editor saves on the next OK. The voucher's PAut_ID
    // then equals the member's new Aut_ID, so it is taken from the member saved by this attempt.
    serverSql(QStringLiteral("drop trigger refuse_voucher"));
    editor->ok();
    EXPECT_EQ(count("P_VIP"), 1);
    EXPECT_EQ(count("P_VIPMoney"), 1);
    EXPECT_EQ(serverValue(QStringLiteral("select PAut_ID from P_VIPMoney")), member("Aut_ID", QStringLiteral("8001")));
}

TEST_F(EditorTest, OnlyANewStoredValueCardTakesAnInitialAmount)
{
    // With no open shift, any save that needed one would show 2060. The 1029 below therefore also
    // shows that a count card with a typed amount needs no shift.
    session().ShiftAutID = -1;   // no balance, no shift needed
    typeNewMember(QStringLiteral("8001"), QStringLiteral("500"));
    chooseText(*editor, "cbVIPType", QStringLiteral("计次卡"));
    // typeChanged() is called after the choice so that the editor's reaction to the new type runs
    // before the page and the amount box are checked.
    editor->typeChanged();
    // The value page is index 1 for the count card and index 0 for a stored-value card, as the
    // check on the saved member shows.
    EXPECT_EQ(editor->valuePages()->currentIndex(), 1);
    EXPECT_FALSE(child<QLineEdit>(*editor, "edtVIPMoney").isEnabled());
    editor->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    // The typed 500 is dropped: the balance is 0 and no voucher is written.
    EXPECT_EQ(member("VIPMoney", QStringLiteral("8001")).toDouble(), 0);
    EXPECT_EQ(count("P_VIPMoney"), 0);

    // An existing stored-value card changes its balance only through a top-up.
    const qint64 saved = addMember(QStringLiteral("8101"), {{QStringLiteral("VIPMoney"), 80}});
    open(saved);
    EXPECT_EQ(editor->valuePages()->currentIndex(), 0);
    EXPECT_FALSE(child<QLineEdit>(*editor, "edtVIPMoney").isEnabled());
    EXPECT_TRUE(child<QPushButton>(*editor, "btnTopUp").isEnabled());
}

TEST_F(EditorTest, NumberAndIdentityDocumentBelongToOneMember)
{
    // 8001 holds a document number and 8002 an empty one, so the empty document in the last row
    // would clash with 8002 if an empty value counted as taken.
    addMember(QStringLiteral("8001"), {{QStringLiteral("VIPCardNo"), QStringLiteral("110101199001011234")}});
    addMember(QStringLiteral("8002"), {{QStringLiteral("VIPCardNo"), QString()}});
    // A blank number or one of spaces only shows 2030, a number already used shows 2031, and a
    // document number already used shows 2032. Only the last row is saved.
    const struct {
        const char* number;
        const char* document;
        const char* shown;
    } cases[] = {
        {"", "", "2030"},
        {"  ", "", "2030"},
        {"8001", "", "2031"},
        {"8003", "110101199001011234", "2032"},
        {"8003", "", "1029"},   // an empty document number is nobody's
    };
    for (const auto& row : cases) {
        client.ui.prompter->prompts.clear();
        // No amount is typed, so these saves book no voucher.
        typeNewMember(QString::fromLatin1(row.number));
        setText(*editor, "edtVIPCardNo", QString::fromLatin1(row.document));
        editor->ok();
        EXPECT_EQ(messages(), messagesOf({row.shown})) << row.number << "/" << row.document;
    }
    // Three rows: the two members added above and the one saved by the last row. No refused row
    // left anything behind.
    EXPECT_EQ(count("P_VIP"), 3);
}

TEST_F(EditorTest, AfterASaveTheNextEntryHasTheNextNumberAndTheSameClassification)
{
    const struct {
        const char* number;
        const char* next;
    } cases[] = {{"8001", "8002"}, {"V0099", "V0100"}, {"VIP", ""}};
    for (const auto& row : cases) {
        typeNewMember(QString::fromLatin1(row.number));
        chooseText(*editor, "cbVIPType", QStringLiteral("计次卡"));
        chooseText(*editor, "cbVIPStatus", QStringLiteral("停止使用"));
        chooseText(*editor, "cbVIPUpgrad", QStringLiteral("自动升级"));
        chooseText(*editor, "cbVIPSex", QStringLiteral("女"));
        chooseText(*editor, "cbVIPCardType", QStringLiteral("护照"));
        editor->ok();
        // After each save the form shows a fresh entry with the next number and an empty name. The
        // chosen classification, the untouched cbEFD and the first page are kept.
        EXPECT_EQ(shownText("edtP_VIP"), QString::fromLatin1(row.next)) << row.number;
        EXPECT_TRUE(shownText("edtVIPName").isEmpty()) << row.number;
        EXPECT_EQ(shownChoice("cbVIPType"), QStringLiteral("计次卡"));
        EXPECT_EQ(shownChoice("cbVIPStatus"), QStringLiteral("停止使用"));
        EXPECT_EQ(shownChoice("cbVIPUpgrad"), QStringLiteral("自动升级"));
        EXPECT_EQ(shownChoice("cbEFD"), QStringLiteral("总店"));
        EXPECT_EQ(shownChoice("cbVIPSex"), QStringLiteral("女"));
        EXPECT_EQ(shownChoice("cbVIPCardType"), QStringLiteral("护照"));
        EXPECT_EQ(editor->pages()->currentIndex(), 0);
    }
}

TEST_F(EditorTest, TheUntouchedNextEntryIsNotSavedByAnotherOk)
{
    // The first OK saves 8001 and leaves the untouched entry for 8002. The two OKs after it write
    // nothing, so the count stays at 1.
    typeNewMember(QStringLiteral("8001")).ok();
    editor->ok();
    editor->ok();
    EXPECT_EQ(count("P_VIP"), 1);
    // Typing a name changes the entry, and the next OK saves it as 8002.
    setText(*editor, "edtVIPName", QStringLiteral("李四"));
    editor->ok();
    EXPECT_EQ(count("P_VIP"), 2);
    EXPECT_EQ(member("VIPName", QStringLiteral("8002")).toString(), QStringLiteral("李四"));
    // A member saved without these fields starts with a balance of 0 and a Discount of 1.
    EXPECT_EQ(member("VIPMoney", QStringLiteral("8002")).toDouble(), 0) << "balances start at nothing";
    EXPECT_EQ(member("Discount", QStringLiteral("8002")).toDouble(), 1);
}

TEST_F(EditorTest, AnExistingMemberIsSavedWithItsChanges)
{
    const qint64 saved = addMember(QStringLiteral("8001"));
    open(saved);
    setText(*editor, "edtVIPName", QStringLiteral("王五"));
    setText(*editor, "edtVIPNBirthDate", QStringLiteral("1990-01-01"));
    editor->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_EQ(member("VIPName", QStringLiteral("8001")).toString(), QStringLiteral("王五"));
    // A save of an existing member also moves the form on to the next number, 8001 to 8002.
    EXPECT_EQ(shownText("edtP_VIP"), QStringLiteral("8002"));
}

TEST_F(EditorTest, ATopUpMadeWhileTheEditorWasOpenIsKept)
{
    const qint64 saved = addMember(QStringLiteral("8001"), {{QStringLiteral("VIPMoney"), 50}});
    open(saved);
    // The balance is changed on the server after the editor loaded 50, giving 150.
    serverSql(QStringLiteral("update P_VIP set VIPMoney=VIPMoney+100 where P_VIP='8001'"));
    setText(*editor, "edtVIPName", QStringLiteral("王五"));
    editor->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_EQ(member("VIPName", QStringLiteral("8001")).toString(), QStringLiteral("王五"));
    // The result of 150 shows that the save does not write the loaded 50 back over the newer
    // balance.
    EXPECT_EQ(member("VIPMoney", QStringLiteral("8001")).toDouble(), 150);
}

// The balance box is typed with at most nine characters; a stored balance longer than that is shown
// whole and saved untouched with the member's other changes.
TEST_F(EditorTest, ABalanceLongerThanTheBoxIsShownWholeAndKept)
{
    // Each balance has ten characters, one more than the box takes when typed.
    for (const char* balance : {"19989.1408", "1234567.89"}) {
        // The table is emptied on each pass so that 8001 can be added again.
        serverSql(QStringLiteral("delete from P_VIP"));
        client.ui.prompter->prompts.clear();
        const qint64 saved = addMember(QStringLiteral("8001"), {{QStringLiteral("VIPMoney"), QString::fromLatin1(balance).toDouble()}});
        open(saved);
        EXPECT_EQ(shownText("edtVIPMoney"), QLatin1String(balance));
        setText(*editor, "edtVIPName", QStringLiteral("王五"));
        editor->ok();
        EXPECT_EQ(messages(), messagesOf({"1029"})) << balance;
        // The stored balance is compared through money() rather than as a double, so the
        // four-decimal value must come back exactly.
        EXPECT_EQ(serverMoney(QStringLiteral("select VIPMoney from P_VIP where Aut_ID=?"), {saved}), money(balance)) << balance;
    }
}

// ---- the password ---------------------------------------------------------------------------------

TEST_F(EditorTest, APasswordIsStoredScrambledAndReadsBackAsTyped)
{
    const qint64 saved = addMember(QStringLiteral("8001"));
    open(saved);
    // The script goes on the queue before setPassword(), which opens the dialog that uses it.
    typePasswordNext(QStringLiteral("6688"));
    editor->setPassword();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    const QString stored = member("VIPPWD", QStringLiteral("8001")).toString();
    // The stored text differs from what was typed, yet unscramblePassword() gives back the typed
    // text.
    EXPECT_NE(stored, QStringLiteral("6688"));
    EXPECT_EQ(unscramblePassword(stored), QStringLiteral("6688"));

    client.ui.prompter->prompts.clear();
    // The text mixes Chinese characters with an emoji outside the Basic Multilingual Plane, which
    // takes two UTF-16 units. It is refused with 9105 and the stored password is left as it was.
    typePasswordNext(QStringLiteral("密码\U0001F600"));
    editor->setPassword();
    EXPECT_EQ(messages(), messagesOf({"9105"}));
    EXPECT_EQ(member("VIPPWD", QStringLiteral("8001")).toString(), stored);
}

TEST_F(EditorTest, APasswordForANewMemberSavesTheMemberWholeFirst)
{
    // setPassword() on an unsaved member with an amount first saves the member. With no shift that
    // save fails with 2060, and the password dialog is never shown.
    session().ShiftAutID = -1;
    typeNewMember(QStringLiteral("8001"), QStringLiteral("500"));
    editor->setPassword();
    EXPECT_EQ(messages(), messagesOf({"2060"}));
    EXPECT_FALSE(runner().shown.contains(QStringLiteral("FrmBaseVIPPWD")));
    EXPECT_EQ(count("P_VIP"), 0);

    client.ui.prompter->prompts.clear();
    session().ShiftAutID = 7;
    typePasswordNext(QStringLiteral("1234"));
    editor->setPassword();
    // The first 1029 is for the member's save and the second for the password.
    EXPECT_EQ(messages(), messagesOf({"1029", "1029"}));
    EXPECT_EQ(member("VIPMoney", QStringLiteral("8001")).toDouble(), 500);
    EXPECT_EQ(count("P_VIPMoney"), 1) << "the balance came with its voucher";
    EXPECT_EQ(unscramblePassword(member("VIPPWD", QStringLiteral("8001")).toString()), QStringLiteral("1234"));
    // Unlike OK, setting the password keeps the editor on the member instead of moving to the next
    // number.
    EXPECT_EQ(shownText("edtP_VIP"), QStringLiteral("8001")) << "the editor stays on the member";
}

TEST_F(EditorTest, AReadOnlyEditorStoresThePasswordAndNothingElse)
{
    const qint64 saved = addMember(QStringLiteral("8001"));
    open(saved, true);
    // The read-only mode hides btnOK and disables the PTitle widget and the photo button.
    EXPECT_FALSE(child<QPushButton>(*editor, "btnOK").isVisible());
    EXPECT_FALSE(child<QWidget>(*editor, "PTitle").isEnabled());
    EXPECT_FALSE(child<QPushButton>(*editor, "btnPhotoFile").isEnabled());
    setText(*editor, "edtVIPName", QStringLiteral("改过的名字"));
    typePasswordNext(QStringLiteral("1234"));
    editor->setPassword();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_EQ(unscramblePassword(member("VIPPWD", QStringLiteral("8001")).toString()), QStringLiteral("1234"));
    // The name typed into the read-only editor is neither saved with the password nor kept on
    // screen, since the form shows the member as it is stored.
    EXPECT_EQ(member("VIPName", QStringLiteral("8001")).toString(), QStringLiteral("会员8001"));
    EXPECT_EQ(shownText("edtVIPName"), QStringLiteral("会员8001")) << "the editor shows the member as stored";
}

// ---- member actions -------------------------------------------------------------------------------

TEST_F(EditorTest, MemberActionsNeedASavedMemberAndTheirRights)
{
    QList<qint64> toppedUp;
    QList<qint64> histories;
    // The stubs record the ids they are called with. The top-up stub also adds 100 on the server,
    // so a reread of the member can be seen.
    session().dialogs().memberActions.topUp = [&](qint64 id) {
        toppedUp << id;
        serverSql(QStringLiteral("update P_VIP set VIPMoney=VIPMoney+100 where Aut_ID=?"), {id});
    };
    session().dialogs().memberActions.showHistory = [&](qint64 id) { histories << id; };
    // Operator 1 is an ordinary operator without rights rows: member commands are refused.
    const qint64 saved = addMember(QStringLiteral("8001"), {{QStringLiteral("VIPMoney"), 50}});

    // On an unsaved member neither action runs, and it shows no message either, since later only
    // 0011 is expected.
    open();
    editor->topUp();
    editor->showHistory();
    EXPECT_TRUE(toppedUp.isEmpty() && histories.isEmpty()) << "nothing for a member not saved yet";

    open(saved);
    editor->topUp();
    editor->showHistory();
    // A top-up without rights is refused with 0011, while the history opens without any rights
    // row.
    EXPECT_EQ(messages(), messagesOf({"0011"}));
    EXPECT_TRUE(toppedUp.isEmpty());
    EXPECT_EQ(histories, QList<qint64>{saved});

    // The rights row is added while the same editor stays open, so the rights are read when
    // topUp() is called, not when the editor opens.
    serverSql(QStringLiteral("insert into B_UserRight(UserAut_ID,M_ID,MTag,isUse) values(1,'3005','3005',true)"));
    editor->topUp();
    EXPECT_EQ(toppedUp, QList<qint64>{saved});
    // The balance reads 150 after the top-up: the stored 50 plus the stub's 100.
    EXPECT_EQ(shownText("edtVIPMoney"), QStringLiteral("150")) << "the member is read again afterwards";
}
