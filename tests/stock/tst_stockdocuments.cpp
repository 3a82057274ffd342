// Stock-in and stock-out documents as the operator enters them: a new line's defaults, what a saved
// line holds, the checks in their order, one apply per document, and the list opening a document.
#include "stock/StockTestSupport.h"

#include "common/LostAnswerTransport.h"
#include "stock/StockOnHand.h"
#include "stock/UBaseStock.h"

#include "framework/session/PrintRequest.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/MasterEditDialog.h"
#include "framework/session/SessionDialogs.h"

#include <QAction>
#include <QSet>

using namespace kv;
using namespace kv::test;

namespace {

// Enters stock-in and stock-out documents through TFrmBaseStockEdit and TFrmBaseStoreEdit against
// the StockTest server and checks what reaches D_YWStore. Each test opens an editor with
// openEditor, fills lines with typeLine and the typing helpers, then saves with addSave,
// addSaveNew or ok; messages() collects the prompts shown, and loops clear them before each pass.
// Triggers created on the server make a chosen insert or any write fail, and a losing transport
// drops or breaks one apply to show a document is saved exactly once. StockInNumberStart is the
// stock-in number prefix, followed by the sequence 0001 for the first document.
const QString StockInNumberStart = QStringLiteral("JH01240305");

class StockDocuments : public StockTest {
protected:
    // Holds the editor under test; assigning a new one destroys the previous editor, so each loop
    // pass starts from a fresh document.
    std::unique_ptr<TFrmBaseStockEdit> editor;

    // Three lines of the first supplier, added with "添加保存并新增".
    void addThreeLines()
    {
        // G001 twice and G002 once with amounts 10, 5 and 2.5; each line waits in the editor until
        // ok(), which applies all three together.
        for (const TypedLine& line : {TypedLine{QStringLiteral("G001"), QStringLiteral("10")},
                                      TypedLine{QStringLiteral("G002"), QStringLiteral("5")},
                                      TypedLine{QStringLiteral("G001"), QStringLiteral("2.5")}}) {
            typeLine(*editor, line);
            editor->addSaveNew();
        }
    }

    // Counts every stored line, whatever its document.
    int storedCount() { return count(QStringLiteral("select count(*) from D_YWStore")); }
};

TEST_F(StockDocuments, ANewDocumentStartsWithItsNumberTheThirdKindTheFirstSupplierAndTheNextLineCounter)
{
    // A sales line with counter 41 makes the new line's KID 42, the next after the largest sales
    // counter.
    serverSql(QStringLiteral("insert into D_YW(KID) values(41)"));
    editor = openEditor();
    ClientDataset& line = editor->TCD();
    ASSERT_EQ(line.recordCount(), 1);
    EXPECT_EQ(line.state(), ClientDataset::State::Insert);
    EXPECT_EQ(line.field(QStringLiteral("YID")).asString(), StockInNumberStart + QStringLiteral("0001"));
    EXPECT_EQ(line.field(QStringLiteral("YDate")).asDateTime(), FixedNow.date().startOfDay());
    EXPECT_EQ(line.field(QStringLiteral("EFD")).asString(), Branch);
    EXPECT_EQ(line.field(QStringLiteral("BID")).asInteger(), 0);
    EXPECT_EQ(line.field(QStringLiteral("KID")).asInteger(), 42) << "after the largest line counter of the sales";
    EXPECT_EQ(line.field(QStringLiteral("BillType")).asString(), QStringLiteral("采购进货")) << "the third kind";
    EXPECT_EQ(editor->kindBox().currentText(), QStringLiteral("采购进货"));
    EXPECT_EQ(editor->supplierBox().keyValue().toString(), QStringLiteral("VC001"));
    EXPECT_EQ(editor->supplierCodeBox().text(), QStringLiteral("VC001"));
    EXPECT_EQ(editor->quantityBox().text(), QStringLiteral("1.00"));
    EXPECT_EQ(editor->discountBox().text(), QStringLiteral("1.00"));
    EXPECT_EQ(editor->focusWidget(), &editor->supplierCodeBox());
    // Suppliers are every partner but those of the customer kind (the dictionary's row 7).
    EXPECT_EQ(serverValue(QStringLiteral("select FieldName||'/'||FieldTitle from S_Dit where Aut_ID=7")).toString(),
              QStringLiteral("VCType/客户"));
    // Two suppliers are offered and the customer KH001 is not among them; the goods list likewise
    // holds only the two stock-controlled goods.
    EXPECT_EQ(editor->CDVC().recordCount(), 2);
    EXPECT_FALSE(editor->CDVC().locate(QStringLiteral("VCID"), QStringLiteral("KH001")));
    EXPECT_EQ(editor->CDGoods().recordCount(), 2) << "stock goods only";

    editor->ok();
    EXPECT_TRUE(messages().isEmpty()) << "an untouched new line is no entry";
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(StockDocuments, ASavedLineHoldsTheGoodsAndSupplierCopiesTheKindsDirectionAndTheExactTotal)
{
    editor = openEditor();
    // Lower-case vc002 followed by Return still finds VC002.
    typeInto(editor->supplierCodeBox(), QStringLiteral("vc002"));
    QTest::keyClick(&editor->supplierCodeBox(), Qt::Key_Return);
    EXPECT_EQ(editor->supplierBox().text(), QStringLiteral("青山茶业"));
    typeInto(editor->barCodeBox(), QStringLiteral("690G002"));   // a scanned bar code
    QTest::keyClick(&editor->barCodeBox(), Qt::Key_Return);
    EXPECT_EQ(editor->goodsBox().text(), QStringLiteral("绿茶"));
    EXPECT_EQ(editor->priceBox().text(), QStringLiteral("2.50")) << "the purchase price";
    typeInto(editor->quantityBox(), QStringLiteral("10"));
    typeInto(editor->discountBox(), QStringLiteral("0.9"));
    typeInto(editor->taxRateBox(), QStringLiteral("17"));
    // Clicking on-credit is what stores isPay as -1, the true value read back below.
    editor->onCreditBox().click();
    editor->employeeBox().setKeyValue(QStringLiteral("E001"));
    // The apostrophe checks that the remark reaches the database unchanged.
    editor->remarkBox().setText(QStringLiteral("O'Brien 送货"));
    editor->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")});
    // The dictionary row of the chosen kind is read rather than assumed, since DitAut_ID must
    // equal it.
    const QString kindRow = serverValue(QStringLiteral("select Aut_ID from S_Dit where FieldName='Stock' and FieldTitle='采购进货'")).toString();
    EXPECT_EQ(column(QStringLiteral("select YID||'|'||BillType||'|'||IOType||'|'||DitAut_ID||'|'||BID||'|'||EFD||'|'||Operator "
                                    "from D_YWStore")),
              QStringList{StockInNumberStart + QStringLiteral("0001|采购进货|1|") + kindRow + QStringLiteral("|0|总店|前台收银")});
    // Total 26.325 is 10 × 2.5 × 0.9 × 1.17, kept to four decimals with nothing to round.
    EXPECT_EQ(column(QStringLiteral("select Amount||'|'||YPrice||'|'||DisCount||'|'||TaxRate||'|'||Total||'|'||isPay from D_YWStore")),
              QStringList{"10.0|2.5|0.9|17.0|26.325|-1"});
    EXPECT_EQ(column(QStringLiteral("select G_ID||'|'||G_Name||'|'||G_BarCode||'|'||I_Price||'|'||S_Price||'|'||UseTime from D_YWStore")),
              QStringList{"G002|绿茶|690G002|2.5|8.0|0"});
    EXPECT_EQ(column(QStringLiteral("select VCID||'|'||VCName||'|'||VCType||'|'||VTypeName||'|'||Man||'|'||Tel from D_YWStore")),
              QStringList{"VC002|青山茶业|供应商|饮料供应|李先生|020-1"});
    EXPECT_EQ(column(QStringLiteral("select EID||'|'||EName||'|'||MRemark from D_YWStore")), QStringList{"E001|赵小红|O'Brien 送货"});
    // YDate must be stored as a real number, not as text.
    EXPECT_EQ(serverValue(QStringLiteral("select typeof(YDate) from D_YWStore")).toString(), QStringLiteral("real"));
}

TEST_F(StockDocuments, ThreeLinesKeepingTheNumberAreOneDocumentOtherwiseThree)
{
    // Both passes empty the table and clear the prompts first, so each pass sees only its own
    // lines and message.
    for (const bool keep : {true, false}) {
        serverSql(QStringLiteral("delete from D_YWStore"));
        client.ui.prompter->prompts.clear();
        editor = openEditor();
        editor->keepNumberBox().setChecked(keep);
        addThreeLines();
        editor->ok();
        EXPECT_EQ(messages(), QStringList{message("1029")}) << "one apply, one message; keep " << keep;
        const QStringList numbers = stored(QStringLiteral("YID"));
        ASSERT_EQ(numbers.size(), 3) << keep;
        // Kept, all three lines share one YID; otherwise each line takes the next number.
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), keep ? 1 : 3) << keep;
        EXPECT_EQ(stored(QStringLiteral("Amount")), (QStringList{"10", "5", "2.5"})) << keep;
        const QStringList counters = stored(QStringLiteral("KID"));
        EXPECT_EQ(QSet<QString>(counters.begin(), counters.end()).size(), 3) << "each line its own counter";
    }
}

TEST_F(StockDocuments, EachMissingEntryIsRefusedInTheLinesOrderAndNothingIsPosted)
{
    // Each case removes entries from a fresh editor; the expected message is the first check that
    // fails, so the first case, missing kind, supplier and goods, must report the kind.
    const struct {
        const char* intent;
        std::function<void(TFrmBaseStockEdit&)> arrange;
        const char* message;
    } cases[] = {
        {"no kind, no supplier, no goods: the kind first",
         [](TFrmBaseStockEdit& e) {
             e.kindBox().setCurrentIndex(-1);
             e.supplierBox().setKeyValue(QVariant());
         },
         "2012"},
        {"no supplier before no goods", [](TFrmBaseStockEdit& e) { e.supplierBox().setKeyValue(QVariant()); },
         "2009"},
        {"no goods", [](TFrmBaseStockEdit&) {}, "2010"},
        {"a kind the dictionary no longer has",
         [this](TFrmBaseStockEdit& e) {
             typeLine(e, {QStringLiteral("G001")});
             // The line is complete, but its kind leaves the dictionary after it was chosen, so
             // only the save-time check against the dictionary can refuse it.
             serverSql(QStringLiteral("delete from S_Dit where FieldName='Stock' and FieldTitle='采购进货'"));
         },
         "2013"},
    };
    for (const auto& row : cases) {
        client.ui.prompter->prompts.clear();
        editor = openEditor();
        row.arrange(*editor);
        // A refused addSave writes nothing into the line: the record stays in Insert with a null
        // Amount.
        editor->addSave();
        EXPECT_EQ(messages(), QStringList{message(row.message)}) << row.intent;
        EXPECT_EQ(editor->TCD().state(), ClientDataset::State::Insert) << row.intent;
        EXPECT_TRUE(editor->TCD().field(QStringLiteral("Amount")).isNull()) << row.intent;
        // A following ok() still posts nothing, so a refused line never travels with the document.
        editor->ok();
        EXPECT_EQ(storedCount(), 0) << row.intent;
    }
}

TEST_F(StockDocuments, AFailureOnTheSecondOfThreeLinesSavesNothingAndTheRetrySavesExactlyThree)
{
    // The trigger aborts an insert when exactly one line is already stored, that is on the second
    // line of the document.
    serverSql(QStringLiteral("create trigger fail_second before insert on D_YWStore "
                             "when (select count(*) from D_YWStore)=1 begin select raise(abort,'injected'); end"));
    editor = openEditor();
    addThreeLines();
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1030")});
    // The first line's insert had succeeded before the abort yet is gone, so the document's lines
    // are applied all or nothing.
    EXPECT_EQ(storedCount(), 0) << "not the first line alone";
    EXPECT_TRUE(editor->TCD().hasChanges()) << "the lines wait for another Ok";

    serverSql(QStringLiteral("drop trigger fail_second"));
    editor->ok();
    EXPECT_EQ(messages().last(), message("1029"));
    EXPECT_EQ(storedCount(), 3);
    EXPECT_EQ(editor->TCD().recordCount(), 3) << "the document read back";
    editor->ok();
    EXPECT_EQ(storedCount(), 3) << "a second Ok adds nothing";
}

// The connection breaks while the lines are saved: the server kept all three, the editor heard no
// answer. The connection asks the server about the save's key before Ok goes on: kept, the document
// is read back as saved, and a second Ok saves nothing twice.
TEST_F(StockDocuments, ADocumentWhoseAnswerWasLostIsSavedOnce)
{
    // Replaces the client's transport with one that can lose the answer to an apply the server
    // still carries out.
    LostAnswerTransport& losing = connectLosingAnswers(client.dm.SocketCon(), server.port());
    editor = openEditor();
    addThreeLines();
    losing.loseNextApply();
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(storedCount(), 3);
    // Three stored and no pending changes: the lost answer neither lost the document nor made the
    // editor send it again.
    EXPECT_EQ(editor->TCD().recordCount(), 3) << "the document read back as kept";
    EXPECT_FALSE(editor->TCD().hasChanges());
    editor->ok();
    EXPECT_EQ(storedCount(), 3);

    // A change the server never saw (the line shown, given 4): the connection learns that nothing
    // was kept, the change stays in the editor, and the next Ok saves it once.
    LostAnswerTransport& breaking = connectLosingAnswers(client.dm.SocketCon(), server.port());
    client.ui.prompter->prompts.clear();
    typeLine(*editor, {QStringLiteral("G002"), QStringLiteral("4")});
    editor->addSave();
    // The connection breaks before the apply reaches the server, so ok() ends in RemoteError
    // instead of a message.
    breaking.breakBeforeNextApply();
    EXPECT_THROW(editor->ok(), remote::RemoteError);
    const QString changed = QStringLiteral("select count(*) from D_YWStore where Amount=4");
    EXPECT_EQ(count(changed), 0);
    EXPECT_TRUE(editor->TCD().hasChanges());
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(count(changed), 1);
    // Still three lines: the edit changed the shown line to 4 rather than adding one.
    EXPECT_EQ(storedCount(), 3);
}

TEST_F(StockDocuments, OkOnAnOpenedDocumentNobodyChangedWritesNothing)
{
    editor = openEditor();
    addThreeLines();
    editor->ok();
    const QString number = editor->documentNo();
    client.ui.prompter->prompts.clear();
    // Triggers abort any insert, update or delete, so any write by the coming ok() would fail and
    // show a message.
    for (const char* event : {"insert", "update", "delete"})
        serverSql(QStringLiteral("create trigger no_%1 before %1 on D_YWStore begin select raise(abort,'written'); end")
                      .arg(QLatin1String(event)));

    // Reopened by number and kind, the editor reads the three saved lines with the first one
    // current.
    editor = openEditor(number, QStringLiteral("采购进货"));
    ASSERT_EQ(editor->TCD().recordCount(), 3);
    EXPECT_EQ(editor->goodsBox().text(), QStringLiteral("矿泉水"));
    EXPECT_EQ(editor->quantityBox().text(), QStringLiteral("10.00"));
    editor->TCD().moveTo(2);
    EXPECT_EQ(editor->quantityBox().text(), QStringLiteral("2.50"));
    editor->ok();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(StockDocuments, ALineOfAKindWithoutDirectionIsSavedAndLeavesTheQuantityOnHand)
{
    // A kind with IOType 0, that is without a direction.
    serverSql(QStringLiteral("insert into S_Dit(FieldName,FieldTitle,IOType) values('Stock','盘点调整',0)"));
    editor = openEditor();
    chooseKind(*editor, QStringLiteral("盘点调整"));
    typeLine(*editor, {QStringLiteral("G001"), QStringLiteral("10")});
    editor->addSaveNew();
    chooseKind(*editor, QStringLiteral("采购进货"));
    typeLine(*editor, {QStringLiteral("G001"), QStringLiteral("4")});
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    // Both lines keep their own kind and direction; the on-hand below counts only the purchase
    // line's 4, the direction-less 10 adding nothing.
    EXPECT_EQ(stored(QStringLiteral("BillType||'|'||IOType||'|'||Amount")), (QStringList{"盘点调整|0|10.0", "采购进货|1|4.0"}));
    ClientDataset onHand;
    onHand.setConnection(&client.dm.SocketCon());
    // An empty filter lists the on-hand of all goods; G001 is the only one with stock here.
    onHand.open(stock::stockListStatement({}));
    ASSERT_EQ(onHand.recordCount(), 1);
    EXPECT_EQ(onHand.field(QStringLiteral("Amount")).asMoney(), Money::fromWhole(4));
}

TEST_F(StockDocuments, ChangingTheKindReadsThePurchasePriceAgain)
{
    editor = openEditor();
    // The third value of the typed line is the price, 3.10, typed over the purchase price.
    typeLine(*editor, {QStringLiteral("G002"), QStringLiteral("3"), QStringLiteral("3.10")});
    EXPECT_EQ(editor->priceBox().text(), QStringLiteral("3.10"));
    // Choosing another kind reloads G002's purchase price, 2.50, over the typed one and moves the
    // kinds dataset to the chosen row.
    chooseKind(*editor, QStringLiteral("期初入库"));
    EXPECT_EQ(editor->priceBox().text(), QStringLiteral("2.50"));
    EXPECT_EQ(editor->CDBillType().field(QStringLiteral("FieldTitle")).asString(), QStringLiteral("期初入库"));
}

TEST_F(StockDocuments, TheListOpensADocumentByNumberAndKindAndItShowsEveryKindOnceSaved)
{
    editor = openEditor();
    // Two lines of different kinds saved under one document number.
    chooseKind(*editor, QStringLiteral("期初入库"));
    typeLine(*editor, {QStringLiteral("G001"), QStringLiteral("8")});
    editor->addSaveNew();
    chooseKind(*editor, QStringLiteral("采购进货"));
    typeLine(*editor, {QStringLiteral("G002"), QStringLiteral("6")});
    editor->ok();
    ASSERT_EQ(editor->TCD().recordCount(), 2);
    // The editor is closed before the list opens the same document.
    editor.reset();

    TFrmBaseStock list(session(), client.dm);
    // Built directly rather than through the desk, the list gets its command tag by hand.
    list.setProperty(CommandTagProperty, 2009);
    // Both dates at the fixed now, the day the lines were saved.
    list.BeginDate().setDate(FixedNow.date());
    list.EndDate().setDate(FixedNow.date());
    list.show();
    list.load();
    ASSERT_EQ(list.TCD().recordCount(), 2);
    ASSERT_TRUE(list.TCD().locate(QStringLiteral("BillType"), QStringLiteral("采购进货")));
    int linesShown = 0;
    int linesAfterOk = 0;
    // The runner plays this script when the list shows the editor as a dialog: it records the
    // lines shown, changes the quantity to 7 and presses Ok.
    client.ui.runner->scripts << [&](QDialog& dialog) {
        auto& opened = static_cast<TFrmBaseStockEdit&>(dialog);
        linesShown = opened.TCD().recordCount();
        typeInto(opened.quantityBox(), QStringLiteral("7"));
        opened.ok();
        linesAfterOk = opened.TCD().recordCount();
    };
    list.openCurrent();
    EXPECT_EQ(linesShown, 1) << "the chosen kind's lines";
    EXPECT_EQ(linesAfterOk, 2) << "read again by the number alone";
    EXPECT_EQ(column(QStringLiteral("select Amount from D_YWStore where BillType='采购进货'")), QStringList{"7"});
}

TEST_F(StockDocuments, AStockOutLineHasNoPartnerTaxDiscountOrCredit)
{
    // The stock-out editor: its kind defaults to sales stock-out and it shows no supplier or tax
    // field, so focus starts at the goods code.
    auto out = openEditor<TFrmBaseStoreEdit>();
    EXPECT_TRUE(out->TCD().field(QStringLiteral("YID")).asString().startsWith(QStringLiteral("CK01240305")));
    EXPECT_EQ(out->kindBox().currentText(), QStringLiteral("销售出库"));
    EXPECT_FALSE(out->supplierBox().isVisibleTo(out.get()));
    EXPECT_FALSE(out->taxRateBox().isVisibleTo(out.get()));
    EXPECT_EQ(out->focusWidget(), &out->goodsCodeBox());
    typeLine(*out, {QStringLiteral("G001"), QStringLiteral("4"), QStringLiteral("3.00")});
    out->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    // Total 12 is 4 × 3.00 with discount 1 and tax 0; isPay is 0, the direction -1 and BID 2.
    EXPECT_EQ(column(QStringLiteral("select Amount||'|'||YPrice||'|'||TaxRate||'|'||DisCount||'|'||Total||'|'||isPay||'|'||"
                                    "IOType||'|'||BID from D_YWStore")),
              QStringList{"4.0|3.0|0.0|1.0|12.0|0|-1|2"});
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_YWStore where VCID is null and VCName is null and VCAut_ID is null")), 1);
}

TEST_F(StockDocuments, AStockOutChecksTheKindFirstAndTakesOnlyStockGoodsFromTheFinder)
{
    auto out = openEditor<TFrmBaseStoreEdit>();
    // With no kind chosen, the kind check comes before the missing goods.
    out->kindBox().setCurrentIndex(-1);
    out->addSave();
    EXPECT_EQ(messages(), QStringList{message("2012")});

    bool stockOnly = true;
    // The stubbed finder records whether it was asked for stock goods only and always answers
    // S001.
    session().dialogs().findGoods = [&](const QString&, bool stockItemsOnly) {
        stockOnly = stockItemsOnly;
        return QStringLiteral("S001");
    };
    chooseKind(*out, QStringLiteral("领用出库"));
    out->goodsBox().setKeyValue(QStringLiteral("G001"));
    // The finder's S001 is rejected and the goods box is cleared, dropping even the G001 set
    // before, so saving then reports the missing goods.
    out->findGoods();
    EXPECT_FALSE(stockOnly) << "the finder starts on every item";
    EXPECT_FALSE(out->goodsBox().keyValue().isValid()) << "an item without stock control is not taken";
    EXPECT_TRUE(out->goodsBox().text().isEmpty());
    out->addSave();
    EXPECT_EQ(messages().last(), message("2010"));
}

TEST_F(StockDocuments, APartnerAddedFromTheDocumentIsOfferedAtOnce)
{
    editor = openEditor();
    // The script fills the new partner dialog and presses Ok in the operator's place.
    client.ui.runner->scripts << [](QDialog& dialog) {
        type(dialog, QStringLiteral("VCID"), QStringLiteral("VC009"));
        type(dialog, QStringLiteral("VCName"), QStringLiteral("新来的供应商"));
        static_cast<MasterEditDialog&>(dialog).ok();
    };
    editor->newSupplier();
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmBaseVCEdit"});
    EXPECT_TRUE(editor->CDVC().locate(QStringLiteral("VCID"), QStringLiteral("VC009")));
    EXPECT_EQ(editor->supplierBox().keyValue().toString(), QStringLiteral("VC001")) << "the choice stays";
    // The partner finder is stubbed to answer VC009, which the refreshed supplier list now
    // resolves to its name.
    session().dialogs().findPartner = [](bool, const QString&) { return QStringLiteral("VC009"); };
    editor->findSupplier();
    EXPECT_EQ(editor->supplierBox().text(), QStringLiteral("新来的供应商"));
}

TEST_F(StockDocuments, EachDocumentPrintsItsTemplateAndTheStockOutOnlyByItsButton)
{
    QStringList printed;
    // Records each template number instead of printing.
    session().dialogs().printWithTemplate = [&](const PrintRequest& request) { printed << request.templateNumber; };
    editor = openEditor();
    editor->ctrlP()->trigger();
    auto out = openEditor<TFrmBaseStoreEdit>();
    // Ctrl+P on the stock-out prints nothing; only print() does, giving the second template
    // number.
    out->ctrlP()->trigger();
    out->print();
    EXPECT_EQ(printed, (QStringList{"882009", "882010"}));
}

} // namespace
