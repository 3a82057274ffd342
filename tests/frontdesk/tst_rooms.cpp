// The rooms master: the editor's checks and the next room it proposes, the charging kinds, the
// list's groupings, and the editor the board opens only to look.
#include "frontdesk/FrontDeskTestSupport.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/rooms/UBaseRoom.h"
#include "frontdesk/rooms/UBaseRoomEdit.h"
#include "schema/TypeKinds.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Fixture for the rooms master. Each type kind gets its names in the order shown, under the
// caption typeKindCaption gives, so 包厢 is the first room type a new room's box offers.
class RoomsTest : public FrontDeskTest {
protected:
    void SetUp() override
    {
        FrontDeskTest::SetUp();
        for (const auto& [kind, names] : {std::pair{schema::TypeKind::RoomType, QStringList{"包厢", "大厅"}},
                                          std::pair{schema::TypeKind::Floor, QStringList{"二楼", "一楼"}},
                                          std::pair{schema::TypeKind::Branch, QStringList{"一分店"}}}) {
            for (const QString& name : names)
                serverSql(QStringLiteral("insert into B_BaseType(BType,TName) values(?,?)"),
                          {schema::typeKindCaption(kind), name});
        }
    }

    // Opens the editor on a room's Aut_ID, or on a new room with the default -1.
    std::unique_ptr<TFrmBaseRoomEdit> editor(qint64 autId = -1)
    {
        auto window = std::make_unique<TFrmBaseRoomEdit>(session(), client.dm);
        window->setEditAutId(autId);
        window->show();
        return window;
    }

    // Sets a line edit's whole text at once by object name. The width test types key by key with
    // QTest::keyClicks instead.
    static void type(TFrmBaseRoomEdit& window, const char* name, const QString& text)
    {
        window.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
    }

    static QString text(TFrmBaseRoomEdit& window, const char* name)
    {
        return window.findChild<QLineEdit*>(QLatin1String(name))->text();
    }

    // findText gives -1 for a missing text, and setCurrentIndex turns that into no selection. The
    // ASSERT then fails naming the text, but as a fatal assertion in a void helper it only returns
    // from the helper, and the test goes on.
    static void choose(QComboBox* combo, const QString& text)
    {
        combo->setCurrentIndex(combo->findText(text));
        ASSERT_GE(combo->currentIndex(), 0) << text.toStdString();
    }

    // Returns the Aut_ID of the room with this code in the given branch, using Branch when none is
    // given.
    qint64 roomAutId(const QString& code, const QString& branch = Branch)
    {
        return serverValue(QStringLiteral("select Aut_ID from B_XFRoom where R_ID=? and EFD=?"), {code, branch}).toLongLong();
    }
};

// A new room starts on 包厢 and 按次消费. After A09 is saved as 大厅, per hour, in branch 一分店 at 88.5 with
// RStatus 0, the editor proposes A10, the code with its number raised by one. It keeps type,
// charging kind and branch for the next room.
TEST_F(RoomsTest, SavingARoomProposesTheNextCodeWithTheSameClassification)
{
    std::unique_ptr<TFrmBaseRoomEdit> window = editor();
    EXPECT_EQ(window->roomType()->currentText(), QStringLiteral("包厢")) << "a new room takes the first entry of each box";
    EXPECT_EQ(window->chargingKind()->currentText(), QStringLiteral("按次消费"));
    choose(window->roomType(), QStringLiteral("大厅"));
    choose(window->chargingKind(), QStringLiteral("按时消费"));
    // The test calls the charging-kind handler itself after choosing.
    window->chargingKindChanged();
    choose(window->branch(), QStringLiteral("一分店"));
    type(*window, "edtR_ID", QStringLiteral("A09"));
    type(*window, "edtTPrice", QStringLiteral("88.5"));
    window->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(column(QStringLiteral("select RType||'/'||JFType||'/'||EFD||'/'||TPrice||'/'||RStatus from B_XFRoom "
                                    "where R_ID='A09'")),
              QStringList{QStringLiteral("大厅/按时消费/一分店/88.5/0")});
    EXPECT_EQ(text(*window, "edtR_ID"), QStringLiteral("A10"));
    EXPECT_EQ(window->roomType()->currentText(), QStringLiteral("大厅"));
    EXPECT_EQ(window->chargingKind()->currentText(), QStringLiteral("按时消费"));
    EXPECT_EQ(window->branch()->currentText(), QStringLiteral("一分店"));
    EXPECT_TRUE(window->isVisible()) << "the editor stays open for the next room";
}

// A room code longer than its column would be drawn on the board; the editor takes 50 characters.
TEST_F(RoomsTest, TheCodeTakesNoMoreThanItsColumnsWidth)
{
    std::unique_ptr<TFrmBaseRoomEdit> window = editor();
    auto& code = child<QLineEdit>(*window, "edtR_ID");
    code.clear();
    QTest::keyClicks(&code, QString(60, u'9'));
    EXPECT_EQ(code.text(), QString(50, u'9'));
}

// Three cases. An empty code is refused with 2067. a01 is refused with 3001, as it matches A01 of
// the same branch regardless of case. A01 in 一分店 saves with 1029, so in the end A01 exists twice,
// once per branch.
TEST_F(RoomsTest, ACodeIsRequiredAndUniqueWithinItsBranchOnly)
{
    addRoom(QStringLiteral("A01"));
    const struct {
        const char* intent;
        QString code;
        QString branch;
        const char* message;
    } cases[] = {
        {"empty code", QString(), Branch, "2067"},
        {"code of another room of the branch", QStringLiteral("a01"), Branch, "3001"},
        {"the same code in another branch", QStringLiteral("A01"), QStringLiteral("一分店"), "1029"},
    };
    for (const auto& row : cases) {
        // Messages pile up over the cases, so mid(before) keeps only those this case raised.
        const qsizetype before = messages().size();
        std::unique_ptr<TFrmBaseRoomEdit> window = editor();
        type(*window, "edtR_ID", row.code);
        choose(window->branch(), row.branch);
        window->ok();
        EXPECT_EQ(messages().mid(before), QStringList{message(row.message)}) << row.intent;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_XFRoom where R_ID='A01'")), 2);
}

// Per hour (按时) uses TPrice with MPrice disabled; per time (按次) takes MPrice and RTime. Each
// switch zeroes the other kind's prices: to 按次, TPrice becomes 0 and disabled; back to 按时, MPrice
// and RTime become 0. Saving A01 under its own Aut_ID passes the uniqueness check.
TEST_F(RoomsTest, EditingARoomKeepsItsOwnCodeAndTheChargingKindClearsTheOtherPrices)
{
    addRoom(QStringLiteral("A01"));   // charged per hour
    std::unique_ptr<TFrmBaseRoomEdit> window = editor(roomAutId(QStringLiteral("A01")));
    EXPECT_EQ(text(*window, "edtR_ID"), QStringLiteral("A01"));
    EXPECT_FALSE(window->findChild<QLineEdit*>(QStringLiteral("edtMPrice"))->isEnabled());

    choose(window->chargingKind(), QStringLiteral("按次消费"));
    window->chargingKindChanged();
    EXPECT_EQ(text(*window, "edtTPrice"), QStringLiteral("0"));
    EXPECT_FALSE(window->findChild<QLineEdit*>(QStringLiteral("edtTPrice"))->isEnabled());
    type(*window, "edtMPrice", QStringLiteral("38"));
    type(*window, "edtRTime", QStringLiteral("120"));
    choose(window->chargingKind(), QStringLiteral("按时消费"));
    window->chargingKindChanged();
    EXPECT_EQ(text(*window, "edtMPrice"), QStringLiteral("0"));
    EXPECT_EQ(text(*window, "edtRTime"), QStringLiteral("0"));
    type(*window, "edtTPrice", QStringLiteral("66"));
    window->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")}) << "its own code is not taken by another room";
    EXPECT_EQ(column(QStringLiteral("select JFType||'/'||TPrice||'/'||MPrice||'/'||RTime from B_XFRoom where R_ID='A01'")),
              QStringList{QStringLiteral("按时消费/66.0/0.0/0.0")});
}

// The room editor tile is replaced by one that builds the editor with ViewOnly set. The script
// checks that the dialog is that editor, that btnOK is hidden and that the code is A01, then fires
// Ctrl+Enter.
TEST_F(RoomsTest, TheBoardOpensTheEditorOnlyToLook)
{
    addRoom(QStringLiteral("A01"));
    TileWindows tiles(session());
    auto* shown = static_cast<TFrmBaseRoomEdit*>(nullptr);
    tiles.add(tile::RoomEditor, [&](QWidget* owner, const TileRequest& request) -> TFrmBase* {
        shown = new TFrmBaseRoomEdit(session(), client.dm, owner);
        shown->setEditAutId(request.recordAutId);
        shown->ViewOnly = true;
        return shown;
    });
    client.ui.runner->scripts << [&](QDialog& dialog) {
        EXPECT_EQ(&dialog, shown);
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->isVisible());
        EXPECT_EQ(text(*shown, "edtR_ID"), QStringLiteral("A01"));
        shown->ctrlEnter()->trigger();
    };
    // The request carries room code A01, an empty second field, false and the room's Aut_ID, which
    // the factory passes to setEditAutId. run returns false here.
    EXPECT_FALSE(tiles.run(tile::RoomEditor, nullptr, {QStringLiteral("A01"), {}, false, roomAutId(QStringLiteral("A01"))}));
    EXPECT_TRUE(messages().isEmpty()) << "Ctrl+Enter saves nothing in a look-only editor";
}

// The rooms are B01 大厅 on 一楼, A02 with defaults, and A01 包厢 in 一分店. The list shows all three,
// ordered by code across branches. On 大厅, only B01 is left. Grouping 1 on 二楼 leaves A01 and A02.
// Grouping 2 on 按次消费 leaves none, and on 按时消费 all three.
TEST_F(RoomsTest, TheListShowsEveryBranchInCodeOrderAndGroupsByTypeFloorAndChargingKind)
{
    addRoom(QStringLiteral("B01"), QStringLiteral("大厅"), 0, {}, Branch, QStringLiteral("一楼"));
    addRoom(QStringLiteral("A02"));
    addRoom(QStringLiteral("A01"), QStringLiteral("包厢"), 0, {}, QStringLiteral("一分店"));
    TFrmBaseRoom list(session(), client.dm);
    list.show();
    // Reads the list afresh on each call, as code@branch, since choosing a node changes the rows.
    const auto codes = [&list] {
        QStringList shown;
        for (list.TCD().first(); !list.TCD().eof(); list.TCD().next())
            shown << list.TCD().field(QStringLiteral("R_ID")).asString() + u'@' + list.TCD().field(QStringLiteral("EFD")).asString();
        return shown;
    };
    EXPECT_EQ(codes(), (QStringList{"A01@一分店", "A02@总店", "B01@总店"}));

    // Each node text must match exactly one tree item, or the chooser stops and names the text.
    const auto chooseNode = [&list](const QString& text) {
        const QList<QTreeWidgetItem*> nodes = list.TV().findItems(text, Qt::MatchExactly);
        ASSERT_EQ(nodes.size(), 1) << text.toStdString();
        list.chooseTreeNode(nodes.first());
    };
    chooseNode(QStringLiteral("大厅"));
    EXPECT_EQ(codes(), QStringList{"B01@总店"});
    list.chooseGrouping(1);
    chooseNode(QStringLiteral("二楼"));
    EXPECT_EQ(codes(), (QStringList{"A01@一分店", "A02@总店"}));
    list.chooseGrouping(2);
    chooseNode(QStringLiteral("按次消费"));
    EXPECT_TRUE(codes().isEmpty()) << "the test rooms are all charged per hour";
    chooseNode(QStringLiteral("按时消费"));
    EXPECT_EQ(codes().size(), 3);
}

} // namespace
