// Technician cards: the system operator's login once per run, the reader, the text written, the
// code read back and stored, and the codes refused.
#include "members/MemberTestSupport.h"
#include "techboard/TechTestSupport.h"
#include "techboard/TechnicianCards.h"

using namespace kv;
using namespace kv::test;
using namespace kv::techboard;

namespace {

// The write time the clock is set to, giving a card text known in advance.
const QDateTime Written(QDate(2026, 12, 12), QTime(14, 5, 9));

// J001 has no card, while J002 already holds one; the reader is type 1 with handle 5 and chip 9,
// and login and swipe are scripted.
class CardTest : public TechTest {
protected:
    void SetUp() override
    {
        TechTest::SetUp();
        now = Written;
        addTechnician(QStringLiteral("J001"));
        addTechnician(QStringLiteral("J002"), QStringLiteral("空闲"), TechBranch, true, QStringLiteral("EID240101090000"));
        session().devices().cardReader = reader;
        session().CardReaderType = 1;
        session().CardReaderHandle = 5;
        session().CardChipType = 9;
        // Counts the system operator's logins and answers as loginAccepted says.
        cards.dialogs().systemLogin = [this] {
            ++logins;
            return loginAccepted;
        };
        // The swipe reads what the reader holds, as the card in it says.
        cards.dialogs().swipeCard = [this]() -> std::optional<QString> {
            // Counts swipes; swipeGivesNothing models a swipe closed without a card.
            ++swipes;
            if (swipeGivesNothing)
                return std::nullopt;
            return reader->card;
        };
    }

    // Reads the card code stored in P_Code for the employee.
    QString cardCode(const QString& employee)
    {
        return serverValue(QStringLiteral("select P_Code from B_Emp where EID=?"), {employee}).toString();
    }

    std::shared_ptr<ScriptedCardReader> reader = std::make_shared<ScriptedCardReader>();
    TechnicianCards cards{client.session, client.dm};
    int logins = 0;
    bool loginAccepted = true;
    int swipes = 0;
    bool swipeGivesNothing = false;
};

} // namespace

TEST(TechnicianCardText, EidAndTheTimeOfWriting)
{
    // The text is EID followed by two digits each of year, month, day, hour, minute and second:
    // 2026-12-12 14:05:09 gives EID261212140509.
    EXPECT_EQ(technicianCardText(Written), QStringLiteral("EID261212140509"));
}

TEST_F(CardTest, ACardIsWrittenReadBackAndItsCodeStored)
{
    // J001 holds no card, so no question is asked: the text is written with the session's handle 5
    // and chip 9, stored as J001's code, and message 1029 is shown.
    EXPECT_TRUE(cards.writeCard(QStringLiteral("J001")));
    ASSERT_EQ(reader->writes.size(), 1);
    EXPECT_EQ(reader->writes.first().text, QStringLiteral("EID261212140509"));
    EXPECT_EQ(reader->writes.first().handle, 5);
    EXPECT_EQ(reader->writes.first().chip, 9);
    EXPECT_EQ(reader->writes.first().option1, 30);
    EXPECT_EQ(reader->writes.first().option2, 50);
    EXPECT_EQ(cardCode(QStringLiteral("J001")), QStringLiteral("EID261212140509"));
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_TRUE(questions().isEmpty());

    // The first write logged in and set bCardLogin, so the second write needs no login.
    EXPECT_TRUE(cards.bCardLogin);
    now = Written.addSecs(1);
    // The card is cleared and every P_Code nulled, so the second write, a second later, starts
    // like the first.
    reader->card.clear();
    serverSql(QStringLiteral("update B_Emp set P_Code=NULL"));
    EXPECT_TRUE(cards.writeCard(QStringLiteral("J001")));
    EXPECT_EQ(logins, 1) << "one login for the whole run";
}

TEST_F(CardTest, RefusalsLeaveTheCodeAsItWas)
{
    // Each row arranges one refusal; writeCard must return false, show exactly the listed codes,
    // and leave both stored codes as they were.
    const struct {
        const char* intent;
        std::function<void()> arrange;
        const char* employee;
        QStringList shown;   // message codes shown or asked, in order
        int writes;
    } rows[] = {
        {"the login refused", [this] { loginAccepted = false; }, "J001", {}, 0},
        {"no technician chosen", [] {}, "", {}, 0},
        {"the reader is not open", [this] { session().CardReaderHandle = 0; }, "J001", {"0013"}, 0},
        {"the write fails", [this] { reader->writeResult = -1; }, "J001", {"0014"}, 1},
        {"a technician with a card is not asked for a new one", [this] { client.ui.prompter->answers = {false}; }, "J002",
         {"2056"}, 0},
        {"a code the technician holds already",
         [this] {
             // A keyboard reader (type 0) registers the swiped code instead of writing: J002
             // agrees to a new card but swipes the code it already holds, so 2057 follows 2056.
             session().CardReaderType = 0;
             client.ui.prompter->answers = {true};
             reader->card = QStringLiteral("EID240101090000");
         },
         "J002", {"2056", "2057"}, 0},
        {"a code another technician holds",
         [this] {
             // J001 holds no card, so nothing is asked; the swiped code belongs to J002 and is
             // refused with 2057.
             session().CardReaderType = 0;
             reader->card = QStringLiteral("EID240101090000");
         },
         "J001", {"2057"}, 0},
        {"the swipe closed without a card", [this] { swipeGivesNothing = true; }, "J001", {}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.intent);
        // Every row starts from the fixture's state; bCardLogin is cleared so each row passes
        // through the login again.
        loginAccepted = true;
        cards.bCardLogin = false;
        swipeGivesNothing = false;
        reader->writeResult = 0;
        reader->writes.clear();
        reader->card.clear();
        session().CardReaderType = 1;
        session().CardReaderHandle = 5;
        client.ui.prompter->prompts.clear();
        row.arrange();

        EXPECT_FALSE(cards.writeCard(QString::fromLatin1(row.employee)));

        QStringList expected;
        for (const QString& code : row.shown)
            expected << message(code.toLatin1().constData());
        // The prompter's texts hold both messages and questions, in the order they were shown.
        EXPECT_EQ(client.ui.prompter->texts(), expected);
        EXPECT_EQ(reader->writes.size(), row.writes);
        // J001 never gets a code, and J002 keeps its own.
        EXPECT_EQ(cardCode(QStringLiteral("J001")), QString());
        EXPECT_EQ(cardCode(QStringLiteral("J002")), QStringLiteral("EID240101090000"));
    }
}

TEST_F(CardTest, AKeyboardReaderRegistersTheSwipedCardWithoutWriting)
{
    // Type 0 makes the reader a keyboard device: the swiped text is the code, and nothing is
    // written to the card.
    session().CardReaderType = 0;
    reader->card = QStringLiteral("0012345678");
    client.ui.prompter->answers = {true};
    EXPECT_TRUE(cards.writeCard(QStringLiteral("J002")));
    EXPECT_TRUE(reader->writes.isEmpty());
    // J002 already holds a card, so it is asked 2056 first; the yes answer lets the swiped code
    // replace the old one.
    EXPECT_EQ(questions(), QStringList{message("2056")});
    EXPECT_EQ(cardCode(QStringLiteral("J002")), QStringLiteral("0012345678"));
}
