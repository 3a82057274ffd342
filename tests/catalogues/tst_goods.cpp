// The goods and services catalogue: the editor by AG_ID, the next item it proposes with the
// classification it carries, its lists read again after a save, the checks, and the list's
// groupings; the entry point the sale and stock windows call.
#include "catalogues/CatalogueTestSupport.h"
#include "catalogues/CatalogueWindows.h"
#include "catalogues/UBaseGoods.h"
#include "catalogues/UBaseGoodsEdit.h"

#include <QApplication>
#include <QTest>

using namespace kv;
using namespace kv::test;
using schema::TypeKind;

namespace {

class GoodsTest : public CatalogueTest {
protected:
    // Each list gets two entries, so a new item defaults to the first and a save can carry the
    // second forward.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        for (const char* name : {"酒水", "小吃"})
            addType(TypeKind::GoodsCategory, QString::fromUtf8(name));
        for (const char* name : {"自营", "南岭"})
            addType(TypeKind::Brand, QString::fromUtf8(name));
        for (const char* name : {"瓶", "包"})
            addType(TypeKind::Unit, QString::fromUtf8(name));
    }

    // AG_ID is the key that the editor and the list open items by. An absent code reads as a null
    // value, which converts to 0.
    qint64 goodsKey(const QString& code)
    {
        return serverValue(QStringLiteral("select AG_ID from B_Goods where G_ID=?"), {code}).toLongLong();
    }

    // columns is pasted into the SQL text, so it may be an expression. The helper answers empty
    // when no item has the code.
    QString stored(const QString& code, const QString& columns)
    {
        const QStringList values = column(QStringLiteral("select %1 from B_Goods where G_ID=?").arg(columns), {code});
        return values.isEmpty() ? QString() : values.first();
    }
};

TEST_F(GoodsTest, ANewItemTakesTheFirstEntryOfEachList)
{
    auto editor = showEditor<TFrmBaseGoodsEdit>(-1);
    EXPECT_EQ(editor->itemKind()->currentText(), QStringLiteral("商品"));
    EXPECT_EQ(editor->category()->currentText(), QStringLiteral("酒水"));
    EXPECT_EQ(editor->brand()->currentText(), QStringLiteral("自营"));
    EXPECT_EQ(editor->unit()->currentText(), QStringLiteral("瓶"));
    EXPECT_EQ(editor->itemKind()->count(), 3) << "the field dictionary's list Gtype";
}

TEST_F(GoodsTest, SavingAnItemProposesTheNextCodeWithTheSameClassification)
{
    auto editor = showEditor<TFrmBaseGoodsEdit>(-1);
    // The item kind list is filled from a different source than the other three, so its entries
    // differ from the B_BaseType rows added in SetUp.
    choose(*editor, QStringLiteral("GType"), QStringLiteral("酒水饮料"));
    choose(*editor, QStringLiteral("TypeName"), QStringLiteral("小吃"));
    choose(*editor, QStringLiteral("MarkName"), QStringLiteral("南岭"));
    choose(*editor, QStringLiteral("G_Unit"), QStringLiteral("包"));
    type(*editor, QStringLiteral("G_ID"), QStringLiteral("A0099"));
    type(*editor, QStringLiteral("G_Name"), QStringLiteral("薯片"));
    type(*editor, QStringLiteral("G_BarCode"), QStringLiteral("6900000000158"));
    type(*editor, QStringLiteral("G_PY"), QStringLiteral("SP"));
    type(*editor, QStringLiteral("S_Price"), QStringLiteral("15.5"));
    type(*editor, QStringLiteral("UseTime"), QStringLiteral("0"));
    editor->findChild<QCheckBox*>(QStringLiteral("chkisStore"))->setChecked(true);
    editor->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")});
    // The checked isStore box is stored as -1 and the unchecked isCH as 0.
    EXPECT_EQ(stored(QStringLiteral("A0099"), QStringLiteral("GType||'/'||TypeName||'/'||MarkName||'/'||G_Unit||'/'||"
                                                             "G_BarCode||'/'||G_PY||'/'||S_Price||'/'||isStore||'/'||isCH")),
              QStringLiteral("酒水饮料/小吃/南岭/包/6900000000158/SP/15.5/-1/0"));
    // A0099 plus one gives A0100, keeping the four digits. The four classification lists keep
    // their choices, and focus returns to the item kind list.
    EXPECT_EQ(field(*editor, QStringLiteral("G_ID")).text(), QStringLiteral("A0100"));
    EXPECT_TRUE(field(*editor, QStringLiteral("G_Name")).text().isEmpty());
    EXPECT_EQ(editor->itemKind()->currentText(), QStringLiteral("酒水饮料"));
    EXPECT_EQ(editor->category()->currentText(), QStringLiteral("小吃"));
    EXPECT_EQ(editor->brand()->currentText(), QStringLiteral("南岭"));
    EXPECT_EQ(editor->unit()->currentText(), QStringLiteral("包"));
    EXPECT_EQ(editor->focusWidget(), editor->itemKind());
}

TEST_F(GoodsTest, AnItemIsEnteredFromTheKeyboardAlone)
{
    auto editor = showEditor<TFrmBaseGoodsEdit>(-1);
    // Key clicks need an active window, so the test waits for activation before typing.
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    QLineEdit& code = field(*editor, QStringLiteral("G_ID"));
    code.setFocus();
    QTest::keyClicks(&code, QStringLiteral("K01"));
    QTest::keyClick(&code, Qt::Key_Return);   // Enter moves on to the name, it saves nothing
    EXPECT_TRUE(messages().isEmpty());
    QWidget* name = editor->focusWidget();
    ASSERT_EQ(name, &field(*editor, QStringLiteral("G_Name")));
    QTest::keyClicks(name, QStringLiteral("KL"));
    // Ctrl+Return saves, while a plain Return only moved focus from the code to the name.
    QTest::keyClick(name, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(stored(QStringLiteral("K01"), QStringLiteral("G_Name")), QStringLiteral("KL"));
    // The save proposed K02, the next code after K01.
    EXPECT_EQ(code.text(), QStringLiteral("K02"));
}

TEST_F(GoodsTest, TheNextCodeSkipsCodesTakenAndIsEmptyWithoutTrailingDigits)
{
    addGoods(QStringLiteral("S008"), "10");
    // Trace: saving S007 finds S008 taken and proposes S009. ABC has no trailing digits, so the
    // proposal is empty. X9 proposes X10, one digit wider.
    const struct {
        QString saved;
        QString proposed;
    } cases[] = {
        {QStringLiteral("S007"), QStringLiteral("S009")},
        {QStringLiteral("ABC"), QString()},
        {QStringLiteral("X9"), QStringLiteral("X10")},
    };
    for (const auto& row : cases) {
        auto editor = showEditor<TFrmBaseGoodsEdit>(-1);
        type(*editor, QStringLiteral("G_ID"), row.saved);
        type(*editor, QStringLiteral("G_Name"), QStringLiteral("项目") + row.saved);
        editor->ok();
        EXPECT_EQ(field(*editor, QStringLiteral("G_ID")).text(), row.proposed) << row.saved.toStdString();
    }
    // All three entries were saved, even ABC with its empty proposal, and together with the seeded
    // S008 they make four rows.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Goods")), 4);
}

TEST_F(GoodsTest, ListsAreReadAgainAfterASaveSoEntriesAddedMeanwhileAreOffered)
{
    auto editor = showEditor<TFrmBaseGoodsEdit>(-1);
    EXPECT_EQ(editor->category()->findText(QStringLiteral("香烟")), -1);
    // The category is added to the server after the editor filled its lists, so the open editor
    // does not offer it yet.
    addType(TypeKind::GoodsCategory, QStringLiteral("香烟"));   // on another workstation
    choose(*editor, QStringLiteral("TypeName"), QStringLiteral("小吃"));
    type(*editor, QStringLiteral("G_ID"), QStringLiteral("G01"));
    type(*editor, QStringLiteral("G_Name"), QStringLiteral("花生"));
    editor->ok();
    // The save reads the lists again, which is how 香烟 appears, and the reload keeps the carried 小吃
    // selected.
    EXPECT_GE(editor->category()->findText(QStringLiteral("香烟")), 0);
    EXPECT_EQ(editor->category()->currentText(), QStringLiteral("小吃")) << "the carried category is still chosen";
    EXPECT_EQ(field(*editor, QStringLiteral("G_ID")).text(), QStringLiteral("G02"));
}

TEST_F(GoodsTest, AnItemIsOpenedAndSavedByItsKeyAndKeepsWhatTheEditorDoesNotShow)
{
    addGoods(QStringLiteral("G001"), "5");
    addGoods(QStringLiteral("G002"), "8");
    // img1, P_Price and a TypeName missing from the dictionary are not edited through the form.
    // The check after the save shows they were kept.
    serverSql(QStringLiteral("update B_Goods set img1=?,P_Price=3.5,TypeName='旧类别' where G_ID='G002'"),
              {QByteArray("\x89PNG-picture", 12)});
    const qint64 key = goodsKey(QStringLiteral("G002"));
    ASSERT_GT(key, 0);
    auto editor = showEditor<TFrmBaseGoodsEdit>(key);
    EXPECT_EQ(field(*editor, QStringLiteral("G_Name")).text(), QStringLiteral("商品G002"));
    EXPECT_EQ(editor->category()->currentText(), QStringLiteral("旧类别"))
        << "a category no longer in the dictionary is shown as stored";
    type(*editor, QStringLiteral("S_Price"), QStringLiteral("9"));
    editor->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")});
    // hex() compares the picture byte for byte with what was written. The typed 9 is stored as
    // 9.0, and P_Price and TypeName are unchanged.
    EXPECT_EQ(stored(QStringLiteral("G002"), QStringLiteral("S_Price||'/'||P_Price||'/'||TypeName||'/'||hex(img1)")),
              QStringLiteral("9.0/3.5/旧类别/89504E472D70696374757265"));
    EXPECT_EQ(stored(QStringLiteral("G001"), QStringLiteral("S_Price||''")), QStringLiteral("5.0")) << "only its own row";
}

TEST_F(GoodsTest, ANameIsRequiredAndCodesAndNamesAreUnique)
{
    addGoods(QStringLiteral("G001"), "5");
    // A name made only of blanks counts as no name. The code comparison ignores letter case, so
    // g001 clashes with G001 and gives 3001.
    expectEntryMessages<TFrmBaseGoodsEdit>(
        QStringLiteral("G_ID"), QStringLiteral("G_Name"),
        {{"no name", QStringLiteral("G009"), QString(), "2006"},
         {"a blank name", QStringLiteral("G009"), QStringLiteral("  "), "2006"},
         {"a code taken, in other letters", QStringLiteral("g001"), QStringLiteral("新商品"), "3001"},
         {"a name taken", QStringLiteral("G009"), QStringLiteral("商品G001"), "3002"}});
    // None of the refused entries reached the table; only the seeded G001 is there.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Goods")), 1) << "nothing was written";
}

TEST_F(GoodsTest, TheListOpensItsEditorByAgIdAndGroupsByKindCategoryAndBrand)
{
    addGoods(QStringLiteral("G001"), "5");
    addGoods(QStringLiteral("G002"), "8");
    serverSql(QStringLiteral("update B_Goods set GType='服务项目',TypeName='小吃',MarkName='南岭' where G_ID='G002'"));
    TFrmBaseGoods list(session(), client.dm);
    list.show();
    const auto codes = [&list] { return shown(list, QStringLiteral("G_ID")); };
    EXPECT_EQ(codes(), (QStringList{"G001", "G002"}));
    // Grouping 0 groups by item kind, 1 by category and 2 by brand. The 全部 node shows every row
    // again.
    chooseNode(list, QStringLiteral("服务项目"));
    EXPECT_EQ(codes(), QStringList{"G002"});
    list.chooseGrouping(1);
    chooseNode(list, QStringLiteral("小吃"));
    EXPECT_EQ(codes(), QStringList{"G002"});
    list.chooseGrouping(2);
    chooseNode(list, QStringLiteral("自营"));
    EXPECT_TRUE(codes().isEmpty());
    chooseNode(list, QStringLiteral("全部"));
    EXPECT_EQ(codes().size(), 2);

    // OK on the current row opens it by AG_ID; New opens an empty item and shows it afterwards.
    ASSERT_TRUE(list.TCD().locate(QStringLiteral("G_ID"), QStringLiteral("G002")));
    // The runner plays one queued script for each modal dialog, in the order the dialogs open. The
    // first checks that openCurrent opened G002, and the second fills and saves a new item.
    client.ui.runner->scripts << [](QDialog& dialog) {
        EXPECT_EQ(field(dialog, QStringLiteral("G_ID")).text(), QStringLiteral("G002"));
    };
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmBaseGoodsEdit&>(dialog);
        EXPECT_EQ(editor.dataset().state(), ClientDataset::State::Insert);
        type(editor, QStringLiteral("G_ID"), QStringLiteral("G003"));
        type(editor, QStringLiteral("G_Name"), QStringLiteral("瓜子"));
        editor.ok();
    };
    list.openCurrent();
    list.newRecord();
    // After the new item is saved, the list reads its rows again and shows G003.
    EXPECT_EQ(codes(), (QStringList{"G001", "G002", "G003"}));
}

TEST_F(GoodsTest, TheEntryPointOpensANewItemAndTellsWhetherOneWasSaved)
{
    // An empty script closes the dialog without saving, so openNewGoods returns false.
    client.ui.runner->scripts << [](QDialog&) {};
    EXPECT_FALSE(openNewGoods(session(), client.dm, nullptr)) << "closed without a save";
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmBaseGoodsEdit&>(dialog);
        EXPECT_EQ(editor.dataset().state(), ClientDataset::State::Insert);
        type(editor, QStringLiteral("G_ID"), QStringLiteral("G100"));
        // The quote in the name must reach the stored row as typed, which the check below
        // compares.
        type(editor, QStringLiteral("G_Name"), QStringLiteral("O'Brien 威士忌"));
        editor.ok();
    };
    EXPECT_TRUE(openNewGoods(session(), client.dm, nullptr));
    EXPECT_EQ(stored(QStringLiteral("G100"), QStringLiteral("G_Name")), QStringLiteral("O'Brien 威士忌"));
}

} // namespace
