// Partners: the next partner proposed with the same kind and category, the checks that write
// nothing, the list's groupings and the entry point of the stock windows.
#include "catalogues/CatalogueTestSupport.h"
#include "catalogues/CatalogueWindows.h"
#include "catalogues/UBaseVC.h"
#include "catalogues/UBaseVCEdit.h"

using namespace kv;
using namespace kv::test;
using schema::TypeKind;

namespace {

// Each test starts from the catalogue fixture with two partner categories added, 饮料供应 first and
// then 团体客户, so the editor's category box has both to offer.
class PartnersTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        addType(TypeKind::PartnerCategory, QStringLiteral("饮料供应"));
        addType(TypeKind::PartnerCategory, QStringLiteral("团体客户"));
    }

    // Writes a partner straight to the server without going through the editor, always under
    // category 饮料供应; the kind is 供应商 unless one is given.
    void addPartner(const QString& code, const QString& name, const QString& kind = QStringLiteral("供应商"))
    {
        serverSql(QStringLiteral("insert into B_VC(VCID,VCName,VCType,TypeName) values(?,?,?,'饮料供应')"),
                  {code, name, kind});
    }

    QStringList partners()
    {
        // Returns one code/name/kind/category string per partner in the order the rows were
        // inserted, so the whole table can be compared against a single list.
        return column(QStringLiteral("select VCID||'/'||VCName||'/'||VCType||'/'||TypeName from B_VC order by Aut_ID"));
    }
};

TEST_F(PartnersTest, SavingAPartnerProposesTheNextCodeOfTheSameKindAndCategory)
{
    auto editor = showEditor<TFrmBaseVCEdit>(-1);
    EXPECT_EQ(editor->partnerKind()->currentText(), QStringLiteral("供应商")) << "the first of the list VCType";
    EXPECT_EQ(editor->category()->currentText(), QStringLiteral("饮料供应"));
    choose(*editor, QStringLiteral("VCType"), QStringLiteral("客户"));
    choose(*editor, QStringLiteral("TypeName"), QStringLiteral("团体客户"));
    type(*editor, QStringLiteral("VCID"), QStringLiteral("S007"));
    type(*editor, QStringLiteral("VCName"), QStringLiteral("示范科技有限公司"));
    type(*editor, QStringLiteral("Man"), QStringLiteral("郑经理"));
    type(*editor, QStringLiteral("CreidMoney"), QStringLiteral("5000"));
    editor->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(partners(), QStringList{"S007/示范科技有限公司/客户/团体客户"});
    // CreidMoney is stored as a real number, so concatenating it yields 5000.0.
    EXPECT_EQ(column(QStringLiteral("select Man||'/'||CreidMoney from B_VC")), QStringList{"郑经理/5000.0"});
    // After the save, the editor proposes the code after the saved one (S007 gives S008), clears
    // the other fields, keeps the chosen kind and category, and puts focus back on the kind box
    // for the next entry.
    EXPECT_EQ(field(*editor, QStringLiteral("VCID")).text(), QStringLiteral("S008"));
    EXPECT_TRUE(field(*editor, QStringLiteral("Man")).text().isEmpty());
    EXPECT_EQ(editor->partnerKind()->currentText(), QStringLiteral("客户"));
    EXPECT_EQ(editor->category()->currentText(), QStringLiteral("团体客户"));
    EXPECT_EQ(editor->focusWidget(), editor->partnerKind());
}

TEST_F(PartnersTest, ASecondPartnerOfTheSameNameOrCodeIsRefusedAndNothingIsWritten)
{
    addPartner(QStringLiteral("S001"), QStringLiteral("青山茶业"));
    // Each row gives the intent, the code, the name and the one message expected. The code s001 is
    // refused against the stored S001, so the code check ignores letter case.
    expectEntryMessages<TFrmBaseVCEdit>(QStringLiteral("VCID"), QStringLiteral("VCName"),
                                        {{"the same name", QStringLiteral("S002"), QStringLiteral("青山茶业"), "3002"},
                                         {"the same code", QStringLiteral("s001"), QStringLiteral("金穗食品"), "3001"},
                                         {"no name", QStringLiteral("S003"), QString(), "2007"}});
    // Only the seeded row remains, so none of the three refused entries reached the table.
    EXPECT_EQ(partners(), QStringList{"S001/青山茶业/供应商/饮料供应"});
}

TEST_F(PartnersTest, ANameWithAQuoteIsSavedAndFoundInTheList)
{
    // The queued script answers the modal editor that openNewPartner shows: it fills in a code and
    // a name containing quotes, then saves.
    client.ui.runner->scripts << [](QDialog& dialog) {
        type(dialog, QStringLiteral("VCID"), QStringLiteral("S010"));
        type(dialog, QStringLiteral("VCName"), QStringLiteral("O'Brien's 酒业"));
        static_cast<TFrmBaseVCEdit&>(dialog).ok();
    };
    EXPECT_TRUE(openNewPartner(session(), client.dm, nullptr));

    // A second partner of a different kind but the same category, which lets the groupings below
    // tell the two apart.
    addPartner(QStringLiteral("K001"), QStringLiteral("散客"), QStringLiteral("客户"));
    TFrmBaseVC list(session(), client.dm);
    list.show();
    EXPECT_EQ(list.TCD().recordCount(), 2);
    // Choosing the 供应商 node narrows the list to the partner saved through the editor.
    chooseNode(list, QStringLiteral("供应商"));
    ASSERT_EQ(list.TCD().recordCount(), 1);
    EXPECT_EQ(list.TCD().field(QStringLiteral("VCName")).asString(), QStringLiteral("O'Brien's 酒业"));
    // Grouping 1 groups the tree by category, so both partners fall under 饮料供应 and none under
    // 团体客户.
    list.chooseGrouping(1);
    chooseNode(list, QStringLiteral("饮料供应"));
    EXPECT_EQ(list.TCD().recordCount(), 2);
    chooseNode(list, QStringLiteral("团体客户"));
    EXPECT_EQ(list.TCD().recordCount(), 0);
}

TEST_F(PartnersTest, AFailedSaveKeepsTheEntryForAnotherTry)
{
    addPartner(QStringLiteral("S001"), QStringLiteral("青山茶业"));
    const qint64 key = serverValue(QStringLiteral("select Aut_ID from B_VC where VCID='S001'")).toLongLong();
    auto editor = showEditor<TFrmBaseVCEdit>(key);
    // The row disappears under the open editor, so the save that follows fails.
    serverSql(QStringLiteral("delete from B_VC"));   // deleted on another workstation meanwhile
    type(*editor, QStringLiteral("Tel"), QStringLiteral("020-1"));
    editor->ok();
    // The failure shows a different message from a successful save (1030 rather than 1029).
    EXPECT_EQ(messages(), QStringList{message("1030")});
    EXPECT_EQ(field(*editor, QStringLiteral("VCID")).text(), QStringLiteral("S001")) << "no next entry after a failure";
    // The typed change is still pending and the entry stays on screen, so it can be saved again.
    EXPECT_TRUE(editor->dataset().hasChanges());
    EXPECT_FALSE(editor->saved());
}

} // namespace
