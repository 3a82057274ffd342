// KVTech's dialogs: the card swipe polling the reader with Enter as the dialog's shortcut, the
// technician lookup by card or code, and the item picker stepping through a room's services.
#include "members/MemberTestSupport.h"
#include "members/UBaseVIPCode.h"
#include "members/UBaseVIPSearch.h"
#include "techboard/TechTestSupport.h"
#include "techboard/TechnicianDialogs.h"
#include "techboard/UBaseJSOpe.h"

#include <QTest>

using namespace kv;
using namespace kv::test;
using namespace kv::techboard;

namespace {

// J001 is on 上钟 with a card; J009 of the other branch and J010 share CARD-TWICE; E001 is no
// technician.
class TechDialogTest : public TechTest {
protected:
    void SetUp() override
    {
        TechTest::SetUp();
        session().devices().cardReader = reader;
        addTechnician(QStringLiteral("J001"), QStringLiteral("上钟"), TechBranch, true, QStringLiteral("EID241212140509"));
        addTechnician(QStringLiteral("J009"), QStringLiteral("空闲"), QStringLiteral("一分店"), true, QStringLiteral("CARD-TWICE"));
        addTechnician(QStringLiteral("J010"), QStringLiteral("空闲"), TechBranch, true, QStringLiteral("CARD-TWICE"));
        addTechnician(QStringLiteral("E001"), QStringLiteral("空闲"), TechBranch, false);
    }

    // Each script queued here acts on the next modal dialog, and shown records the dialogs' names
    // in order.
    ScriptedModalRunner& runner() { return *client.ui.runner; }

    std::shared_ptr<ScriptedCardReader> reader = std::make_shared<ScriptedCardReader>();
};

// Enter wherever the focus is: the dialogs' own shortcut.
void pressEnter(QDialog& dialog)
{
    // Calls the dialog's Enter handling with the focused widget, as the dialogs' own shortcut
    // does.
    static_cast<TFrmBase&>(dialog).enterPressed(dialog.focusWidget());
}

void typeAndEnter(QDialog& dialog, const QString& text)
{
    // dynamic_cast on a reference throws if the dialog is not an input box, so a wrong dialog
    // fails the test loudly.
    dynamic_cast<members::InputBoxDialog&>(dialog).Edit1->setText(text);
    pressEnter(dialog);
}

} // namespace

TEST_F(TechDialogTest, TheSwipePollsTheReaderUntilACardAndEnterClosesIt)
{
    // Reader type 1 with an open handle makes the swipe poll the reader on its timer.
    session().CardReaderType = 1;
    session().CardReaderHandle = 3;
    // Four reads are scripted, but polling stops at "abc", so "late" is never read.
    reader->scriptedReads = {QString(), QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("late")};
    runner().scripts << [](QDialog& dialog) {
        auto& swipe = dynamic_cast<members::TFrmBaseVIPCode&>(dialog);
        for (int tick = 0; tick < 4; ++tick)
            swipe.Timer1Timer();
    };
    EXPECT_EQ(swipeTechnicianCard(session()), QStringLiteral("abc"));
    EXPECT_EQ(reader->reads.size(), 3) << "no read after the card";

    // With type 0 the swipe is a box to type in: the typed text is returned, and Enter on an empty
    // box closes it with no card.
    session().CardReaderType = 0;
    runner().scripts << [](QDialog& dialog) { typeAndEnter(dialog, QStringLiteral("EID241212140509")); }
                     << [](QDialog& dialog) {
                            pressEnter(dialog);
                            EXPECT_FALSE(dialog.isVisible()) << "Enter on an empty box closes the dialog";
                        };
    EXPECT_EQ(swipeTechnicianCard(session()), QStringLiteral("EID241212140509"));
    EXPECT_EQ(swipeTechnicianCard(session()), std::nullopt);
}

TEST_F(TechDialogTest, TheLookupFindsOneEmployeeByCodeOrCard)
{
    // The lookup searches employees by code without checking branch or technician flag, so E001
    // and J009 are found too.
    session().CardInputMode = 1;   // the lookup opens on the code box
    const struct {
        const char* intent;
        QString typed;
        std::optional<QString> found;   // EID
    } rows[] = {
        {"a technician of this branch", QStringLiteral("J001"), QStringLiteral("J001")},
        {"a code in other letter case", QStringLiteral("j001"), QStringLiteral("J001")},
        {"an employee who is no technician", QStringLiteral("E001"), QStringLiteral("E001")},
        {"another branch's technician", QStringLiteral("J009"), QStringLiteral("J009")},
        {"a code with a quote", QStringLiteral("J001' or '1'='1"), std::nullopt},
    };
    for (const auto& row : rows) {
        // The row is captured by reference; it outlives the lookup, which runs the script before
        // the loop moves on.
        runner().scripts << [&row](QDialog& dialog) {
            typeAndEnter(dialog, row.typed);
            if (dialog.isVisible())
                pressEnter(dialog);   // nobody found: the box is empty, Enter closes
        };
        const std::optional<FoundTechnician> found = findTechnician(session(), client.dm);
        EXPECT_EQ(found ? std::optional<QString>(found->employeeId) : std::nullopt, row.found) << row.intent;
        if (found) {
            EXPECT_EQ(found->employeeName, QStringLiteral("技师") + *row.found) << row.intent;
        }
    }
    // All five lookups opened only the search dialog.
    EXPECT_EQ(runner().shown, QStringList(5, QStringLiteral("FrmBaseVIPSearch"))) << "no swipe was opened";
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TechDialogTest, ATypedCodeThatFindsNobodyKeepsTheLookupOpenAndASwipeClosesIt)
{
    // With mode 0 the lookup's one-shot timer opens the swipe dialog at once.
    session().CardInputMode = 0;   // the lookup starts with the swipe
    bool stayedOpen = false;
    // The one-shot timer opens the swipe; a card that two employees hold finds nobody and ends
    // the lookup.
    runner().scripts << [](QDialog& dialog) { dynamic_cast<members::TFrmBaseVIPSearch&>(dialog).Timer1Timer(); }
                     << [](QDialog& dialog) { typeAndEnter(dialog, QStringLiteral("CARD-TWICE")); };
    // CARD-TWICE belongs to both J009 and J010, so nobody is found and the lookup ends without a
    // search by code.
    EXPECT_EQ(findTechnician(session(), client.dm), std::nullopt);
    EXPECT_EQ(runner().shown, (QStringList{"FrmBaseVIPSearch", "FrmBaseVIPCode"}));

    runner().scripts << [&stayedOpen](QDialog& dialog) {
        // J404 does not exist; the dialog stays open, and the next code, J001, is found.
        typeAndEnter(dialog, QStringLiteral("J404"));
        stayedOpen = dialog.isVisible();
        typeAndEnter(dialog, QStringLiteral("J001"));
    };
    const std::optional<FoundTechnician> found = findTechnician(session(), client.dm);
    EXPECT_TRUE(stayedOpen);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->employeeId, QStringLiteral("J001"));

    // The swipe again, this time with J001's card, finds J001.
    runner().scripts << [](QDialog& dialog) { dynamic_cast<members::TFrmBaseVIPSearch&>(dialog).Timer1Timer(); }
                     << [](QDialog& dialog) { typeAndEnter(dialog, QStringLiteral("EID241212140509")); };
    EXPECT_EQ(findTechnician(session(), client.dm)->employeeId, QStringLiteral("J001")) << "found by the card";
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TechDialogTest, ThePickersPlusStepsToTheEndThenBackToTheFirstRow)
{
    openBill(QStringLiteral("XF0001"), QStringLiteral("101"));
    // Three waiting services make rows 0 to 2 in Aut_ID order.
    for (const char* item : {"足疗", "按摩", "采耳"})
        addService(QStringLiteral("XF0001"), QStringLiteral("101"), QString::fromUtf8(item));
    ClientDataset items;
    items.setConnection(&client.dm.SocketCon());
    items.open(QStringLiteral("select * from D_XFDetail order by Aut_ID"));

    TFrmBaseJSOpe picker(items);
    picker.show();
    const struct {
        int row;
        bool atEnd;
    } steps[] = {{1, false}, {2, false}, {2, true}, {0, false}, {1, false}};
    for (const auto& step : steps) {
        QTest::keyClick(&picker, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(items.currentRow(), step.row);
        EXPECT_EQ(items.eof(), step.atEnd);
    }
    // Enter closes the picker on row 1, which is 按摩.
    pressEnter(picker);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(items.field(QStringLiteral("G_Name")).asString(), QStringLiteral("按摩")) << "the current row is the choice";
}

TEST_F(TechDialogTest, ThePickerShowsFourRowsAndFollowsTheCurrentOne)
{
    openBill(QStringLiteral("XF0001"), QStringLiteral("101"));
    for (int i = 1; i <= 6; ++i)
        addService(QStringLiteral("XF0001"), QStringLiteral("101"), QStringLiteral("项目%1").arg(i));
    ClientDataset items;
    items.setConnection(&client.dm.SocketCon());
    items.open(QStringLiteral("select * from D_XFDetail order by Aut_ID"));
    TFrmBaseJSOpe picker(items);
    picker.show();
    // The picker shows four rows, so with six items the top row moves only when the current row
    // passes the fourth.
    EXPECT_EQ(picker.topRow(), 0);
    for (int i = 0; i < 5; ++i)
        picker.nextItem();
    EXPECT_EQ(items.currentRow(), 5);
    // Current row 5 is the last of six, so rows 2 to 5 are shown.
    EXPECT_EQ(picker.topRow(), 2);
    picker.nextItem();
    // The first step sets eof at row 5, and the second returns to row 0 and the top.
    picker.nextItem();
    EXPECT_EQ(items.currentRow(), 0);
    EXPECT_EQ(picker.topRow(), 0);
}
