// The type dictionary: codes and names unique within a kind only, the next entry of the same
// kind, the tabs read from the caption file (a renamed kind no longer shows its old rows), and
// what other windows offer from it.
#include "catalogues/CatalogueTestSupport.h"
#include "catalogues/UBType.h"
#include "catalogues/UBTypeEdit.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/ULanguageEdit.h"
#include "framework/grids/GridPreview.h"
#include "grids/GridTestSupport.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

using namespace kv;
using namespace kv::test;
using schema::TypeKind;

namespace {

const QString Units = schema::typeKindCaption(TypeKind::Unit);
const QString Brands = schema::typeKindCaption(TypeKind::Brand);

class TypeDictionaryTest : public CatalogueTest {
protected:
    QStringList namesOf(const QString& kind)
    {
        return column(QStringLiteral("select ifnull(TID,'')||':'||TName from B_BaseType where BType=? order by Aut_ID"),
                      {kind});
    }

    // Names in the TName column of the rows the list currently shows.
    static QStringList shownNames(TFrmBType& list) { return shown(list, QStringLiteral("TName")); }

    static void chooseTab(TFrmBType& list, TypeKind kind)
    {
        list.kindTabs().setCurrentIndex(int(kind));
    }
};

TEST_F(TypeDictionaryTest, CodesAndNamesAreUniqueWithinTheirKindOnly)
{
    // Each entry is saved through a fresh new-entry editor of its kind, and exactly the listed
    // message must follow.
    const struct {
        const char* intent;
        QString kind;
        QString code;
        QString name;
        const char* message;
    } entries[] = {
        {"a first unit", Units, QStringLiteral("01"), QStringLiteral("瓶"), "1029"},
        {"the same code in another kind", Brands, QStringLiteral("01"), QStringLiteral("自营"), "1029"},
        {"the same name in another kind", Brands, QStringLiteral("02"), QStringLiteral("瓶"), "1029"},
        {"the code again in its kind, letters in another case", Units, QStringLiteral("01"), QStringLiteral("箱"), "3001"},
        {"the name again in its kind", Units, QStringLiteral("02"), QStringLiteral("瓶"), "3002"},
        {"no name", Units, QStringLiteral("03"), QString(), "2005"},
        {"a name with a quote", Units, QStringLiteral("04"), QStringLiteral("O'Neil's 桶"), "1029"},
    };
    for (const auto& entry : entries) {
        // The count taken before the save means only this entry's messages are compared, not those
        // left by earlier rows of the table.
        const qsizetype before = messages().size();
        auto editor = showEditor<TFrmBTypeEdit>(-1, entry.kind);
        type(*editor, QStringLiteral("TID"), entry.code);
        type(*editor, QStringLiteral("TName"), entry.name);
        editor->ok();
        EXPECT_EQ(messagesSince(before), QStringList{message(entry.message)}) << entry.intent;
    }
    // Only the two accepted units were written, in the order they were saved. The refused code 01
    // and the refused name 瓶 do not appear twice.
    EXPECT_EQ(namesOf(Units), (QStringList{"01:瓶", "04:O'Neil's 桶"})) << "nothing refused was written";
    // In Brands, code 01 and name 瓶 were both accepted even though Units already uses them.
    EXPECT_EQ(namesOf(Brands), (QStringList{"01:自营", "02:瓶"}));
}

TEST_F(TypeDictionaryTest, AfterASaveAnEmptyEntryOfTheSameKindWaitsWithoutAProposedCode)
{
    auto editor = showEditor<TFrmBTypeEdit>(-1, Units);
    EXPECT_EQ(editor->findChild<QGroupBox*>()->title(), Units) << "the page shows the kind";
    type(*editor, QStringLiteral("TID"), QStringLiteral("A09"));
    type(*editor, QStringLiteral("TName"), QStringLiteral("瓶"));
    type(*editor, QStringLiteral("TRemark"), QStringLiteral("玻璃瓶"));
    editor->ok();
    // Unlike the partner editor, no next code is filled in after the save. The dataset stays in
    // Insert for another entry, and focus returns to the code field.
    EXPECT_TRUE(editor->code()->text().isEmpty()) << "the type dictionary proposes no code";
    EXPECT_TRUE(editor->name()->text().isEmpty());
    EXPECT_EQ(editor->dataset().state(), ClientDataset::State::Insert);
    EXPECT_EQ(editor->focusWidget(), editor->code());

    type(*editor, QStringLiteral("TID"), QStringLiteral("A10"));
    type(*editor, QStringLiteral("TName"), QStringLiteral("箱"));
    // Triggering Ctrl+Enter saves just as ok() does, which the second message 1029 shows.
    editor->ctrlEnter()->trigger();
    EXPECT_EQ(messages(), (QStringList{message("1029"), message("1029")}));
    EXPECT_EQ(namesOf(Units), (QStringList{"A09:瓶", "A10:箱"}));
    // The remark typed with the first entry was stored even though the fields were cleared after
    // the save.
    EXPECT_EQ(column(QStringLiteral("select TRemark from B_BaseType where TID='A09'")), QStringList{"玻璃瓶"});
}

TEST_F(TypeDictionaryTest, AnEntryIsEditedInPlaceAndKeepsItsOwnCode)
{
    addType(TypeKind::Unit, QStringLiteral("瓶"), QStringLiteral("01"));
    addType(TypeKind::Unit, QStringLiteral("箱"), QStringLiteral("02"));
    const qint64 bottle = serverValue(QStringLiteral("select Aut_ID from B_BaseType where TName='瓶'")).toLongLong();
    // Opening with the row's Aut_ID edits that row rather than inserting a new one.
    auto editor = showEditor<TFrmBTypeEdit>(bottle, Units);
    EXPECT_EQ(editor->code()->text(), QStringLiteral("01"));
    type(*editor, QStringLiteral("TName"), QStringLiteral("玻璃瓶"));
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    // The row keeps its place and its code 01, and no third row appears.
    EXPECT_EQ(namesOf(Units), (QStringList{"01:玻璃瓶", "02:箱"}));
}

TEST_F(TypeDictionaryTest, TheListShowsOneTabPerKindAndTheRowsOfTheCurrentOne)
{
    addType(TypeKind::Unit, QStringLiteral("瓶"));
    addType(TypeKind::Unit, QStringLiteral("次"));
    addType(TypeKind::Brand, QStringLiteral("自营"));
    TFrmBType list(session(), client.dm);
    list.show();
    // There is one tab per kind, and each tab shows the schema caption of the kind at its index.
    ASSERT_EQ(list.kindTabs().count(), schema::TypeKindCount);
    for (int kind = 0; kind < schema::TypeKindCount; ++kind)
        EXPECT_EQ(list.kindTabs().tabText(kind), schema::typeKindCaption(TypeKind(kind)));
    EXPECT_EQ(list.currentKind(), schema::typeKindCaption(TypeKind::MemberClass));
    // No member class rows were added, so the initial tab lists nothing.
    EXPECT_TRUE(shownNames(list).isEmpty());

    chooseTab(list, TypeKind::Unit);
    EXPECT_EQ(shownNames(list), (QStringList{"瓶", "次"}));
    // The list's query filters on the current kind's name as a literal, so the Units tab selects
    // BType 计量单位.
    EXPECT_EQ(list.TCD().commandText(), QStringLiteral("select * from B_BaseType where BType='计量单位'"));
    chooseTab(list, TypeKind::Branch);
    // The branch tab already holds 总店 without this test adding it.
    EXPECT_EQ(shownNames(list), QStringList{"总店"}) << "the branch every company starts with";

    // New opens the editor for the kind of the current tab and shows the saved row afterwards.
    chooseTab(list, TypeKind::Brand);
    // The script first checks that the editor was opened for the kind of the current tab, then
    // saves a brand with no code.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmBTypeEdit&>(dialog);
        EXPECT_EQ(editor.kind(), Brands);
        type(editor, QStringLiteral("TName"), QStringLiteral("金穗"));
        editor.ok();
    };
    // newRecord runs the queued script and refreshes the list, so the new brand follows the
    // existing one.
    list.newRecord();
    EXPECT_EQ(shownNames(list), (QStringList{"自营", "金穗"}));
}

TEST_F(TypeDictionaryTest, ARenamedKindReadsItsTabsAgainAndNoLongerShowsItsOldRows)
{
    addType(TypeKind::Unit, QStringLiteral("瓶"));
    TFrmBType list(session(), client.dm);
    list.show();
    chooseTab(list, TypeKind::Unit);
    ASSERT_EQ(shownNames(list), QStringList{"瓶"});

    // Ctrl+F2: the caption editor on the kinds; the unit kind is renamed there.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmLanguageEdit&>(dialog);
        EXPECT_EQ(editor.section(), QStringLiteral("FrmBTypebsSkinTabControl1"));
        auto* rows = editor.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
        const QList<QTableWidgetItem*> keys = rows->findItems(QStringLiteral("bsSkinTabControl13"), Qt::MatchExactly);
        ASSERT_EQ(keys.size(), 1);
        rows->selectRow(keys.first()->row());
        editor.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("单位"));
        editor.modifySelectedRow();
        editor.save();
        editor.accept();
    };
    // After the caption editor closes, the tab captions are read again from the caption file.
    list.editKindCaptions();
    EXPECT_EQ(list.kindTabs().tabText(int(TypeKind::Unit)), QStringLiteral("单位"));
    EXPECT_EQ(list.currentKind(), QStringLiteral("单位")) << "the same tab stays chosen";
    // The old row is still stored under 计量单位, while the tab now filters on 单位, so the row is
    // hidden.
    EXPECT_TRUE(shownNames(list).isEmpty()) << "rows keep the kind name they were stored with";
    // The session's name for the unit kind follows the caption file, which is why entries made
    // from now on are stored under 单位.
    EXPECT_EQ(typeKindName(session(), TypeKind::Unit), QStringLiteral("单位"));

    // Entries made now are stored under the new name.
    client.ui.runner->scripts << [](QDialog& dialog) {
        type(dialog, QStringLiteral("TName"), QStringLiteral("箱"));
        static_cast<TFrmBTypeEdit&>(dialog).ok();
    };
    list.newRecord();
    EXPECT_EQ(shownNames(list), QStringList{"箱"});
    // The entry was saved without a code, so namesOf shows it as :箱 under the new kind name.
    EXPECT_EQ(namesOf(QStringLiteral("单位")), QStringList{":箱"});
}

TEST_F(TypeDictionaryTest, ThePrintedPageHeaderNamesTheCurrentKind)
{
    addType(TypeKind::Bank, QStringLiteral("城市商业银行"));
    TFrmBType list(session(), client.dm);
    list.show();
    chooseTab(list, TypeKind::Bank);
    const QString pdf = client.home.path(QStringLiteral("types"));
    client.ui.files->name = pdf;
    // The script answers the print preview by saving it as a PDF.
    client.ui.runner->scripts << [](QDialog& dialog) { static_cast<GridPreviewDialog&>(dialog).savePdf(); };
    list.print();
    // The dash makes pdftotext write the extracted text to standard output, which is captured
    // here.
    const QString text = programOutput(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
    // The page header joins the section title and the current kind's caption with -->.
    EXPECT_TRUE(text.contains(QStringLiteral("基础资料-->银行"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("城市商业银行")));
}

// What the member editor's class box and the upgrade rules' class list are made of: a type list
// of the member class kind, read again each time its window shows.
TEST_F(TypeDictionaryTest, ANewMemberClassIsOfferedByTheNextWindowThatListsTheClasses)
{
    // A stand-alone window with a combo box marked as a list of types of the member class kind.
    // The window and combo names match a member editor's.
    TFrmBase window;
    window.setObjectName(QStringLiteral("FrmTestVIPEdit"));
    auto* classes = new QComboBox(&window);
    classes->setObjectName(QStringLiteral("cbVIPClass"));
    markCombo(*classes, TypeComboTag, typeKindName(session(), TypeKind::MemberClass));
    window.show();
    // No member class exists yet, so the first show fills the combo with nothing.
    EXPECT_EQ(classes->count(), 0);
    // The window is hidden so that the next show reads the list again.
    window.hide();

    auto editor = showEditor<TFrmBTypeEdit>(-1, schema::typeKindCaption(TypeKind::MemberClass));
    type(*editor, QStringLiteral("TName"), QStringLiteral("白金会员"));
    editor->ok();
    window.show();
    // Showing the window again read the list afresh and picked up the class saved in between.
    ASSERT_EQ(classes->count(), 1);
    EXPECT_EQ(classes->itemText(0), QStringLiteral("白金会员"));
}

} // namespace
