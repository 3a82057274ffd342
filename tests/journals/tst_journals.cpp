// The money journals as the operator enters them: income and expense with their balance, the
// checks in their order, lines sharing one voucher, the partner paid and the member who paid,
// and what each list and editor binds to its keys.
#include "catalogues/CatalogueTestSupport.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/session/PrintRequest.h"
#include "framework/session/SessionDialogs.h"
#include "framework/grids/AmountEdit.h"
#include "framework/grids/DateEdit.h"
#include "framework/lookup/LookupComboBox.h"
#include "journals/JournalEditDialog.h"
#include "journals/JournalList.h"
#include "members/MemberWindows.h"
#include "members/UBaseVIPSearch.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace kv;
using namespace kv::test;
using schema::TypeKind;

namespace {

// Adds one of each type that the editors choose from, with two pay ways and two income contents.
// It also adds a supplier and a customer partner, one employee and two members.
class Journals : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        for (const auto& [kind, name] : std::initializer_list<std::pair<TypeKind, const char*>>{
                 {TypeKind::Branch, "一分店"},
                 {TypeKind::PaymentWay, "现金"},
                 {TypeKind::PaymentWay, "转账"},
                 {TypeKind::Bank, "工商银行"},
                 {TypeKind::IncomeContent, "房租"},
                 {TypeKind::IncomeContent, "水电"},
                 {TypeKind::PartnerPaymentContent, "货款"}})
            addType(kind, QString::fromUtf8(name));
        serverSql(QStringLiteral("insert into B_VC(VCID,VCName,VCType) values('VC001','示范饮料公司','供应商'),"
                                 "('KH001','示范科技','客户')"));
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,isJS) values('E001','孙丽','总店',0)"));
        serverSql(QStringLiteral("insert into P_VIP(P_VIP,P_Code,VIPName,VIPStatus) values('V0001','8001240305140709',"
                                 "'张先生','正常使用'),('V0002','8002240305140709','李女士','正常使用')"));
    }

    // An empty number opens a new voucher. The command tag comes from the editor's own kind.
    template <typename Editor>
    std::unique_ptr<Editor> openEditor(const QString& number = {})
    {
        auto editor = std::make_unique<Editor>(session(), client.dm);
        editor->setProperty(CommandTagProperty, editor->kind().command);
        editor->setDocumentNo(number);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        return editor;
    }

    // Only user interaction makes a combo box emit activated, so it is emitted here by hand. A
    // text that is not found gives index -1, which leaves the box unchosen.
    static void pick(QComboBox& combo, const QString& text)
    {
        combo.setCurrentIndex(combo.findText(text));
        emit combo.activated(combo.currentIndex());
    }

    // The box is cleared first, so the typed keys pass through the same checks as an operator's
    // typing.
    static void typeAmount(AmountEdit& box, const QString& text)
    {
        box.selectAll();
        box.del();
        QTest::keyClicks(&box, text);
    }

    // Pay way, bank and content chosen, amounts typed.
    static void enter(JournalEditDialog& editor, const QString& amount, const QString& expense = {},
                      const QString& content = QStringLiteral("房租"))
    {
        pick(editor.payWayBox(), QStringLiteral("现金"));
        pick(editor.bankBox(), QStringLiteral("工商银行"));
        pick(editor.contentBox(), content);
        typeAmount(editor.amountBox(), amount);
        // Only some editors have an expense box. There it gets "0" unless an expense is given.
        if (editor.expenseBox())
            typeAmount(*editor.expenseBox(), expense.isEmpty() ? QStringLiteral("0") : expense);
    }

    // Rows come back in the order they were inserted, by Aut_ID.
    QStringList stored(const QString& table, const QString& columns)
    {
        return column(QStringLiteral("select %1 from %2 order by Aut_ID").arg(columns, table));
    }

    static QAction* menuAction(const QMenu& menu, const char* name)
    {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == QLatin1String(name))
                return action;
        }
        // A menu without an action of that object name gives null.
        return nullptr;
    }
};

// SMoney is income less expense, so income 0 with expense 120.5 stores -120.5. Zero or empty
// amounts on both sides get the other message code and store nothing.
TEST_F(Journals, TheBalanceIsIncomeLessExpenseAndAVoucherOfNothingIsRefused)
{
    const struct {
        const char* income;
        const char* expense;
        const char* message;
        const char* stored;   // IMoney|OMoney|SMoney
    } cases[] = {
        {"500", "0", "1029", "500.0|0.0|500.0"},
        {"0", "120.5", "1029", "0.0|120.5|-120.5"},
        {"0", "0", "2017", nullptr},
        {"", "", "2017", nullptr},
    };
    for (const auto& row : cases) {
        serverSql(QStringLiteral("delete from B_InCome"));
        client.ui.prompter->prompts.clear();
        auto editor = openEditor<TFrmBaseInComeEdit>();
        enter(*editor, QLatin1String(row.income), QLatin1String(row.expense));
        editor->ok();
        EXPECT_EQ(messages(), QStringList{message(row.message)}) << row.income << " " << row.expense;
        EXPECT_EQ(stored(QStringLiteral("B_InCome"), QStringLiteral("IMoney||'|'||OMoney||'|'||SMoney")),
                  row.stored ? QStringList{QLatin1String(row.stored)} : QStringList())
            << row.income << " " << row.expense;
    }
    // The last row was refused, so the table ends empty.
    EXPECT_EQ(stored(QStringLiteral("B_InCome"), QStringLiteral("IOWay||IOBank||IOContent||IOFD||Operator")), QStringList());
}

// The bound is 99999999. Ten digits or a sign are refused with a message naming the field, and the
// box keeps "0.00". A letter is dropped without a message, so "12a" leaves "12".
TEST_F(Journals, ASlipOfTheFingerInAnAmountIsRefusedNamingTheBound)
{
    auto editor = openEditor<TFrmBaseInComeEdit>();
    const QString tooLarge = message("9420").arg(QStringLiteral("金额"), QStringLiteral("99999999"));
    const struct {
        const char* what;
        bool expense;
        QString keys;
        QString refusal;   // empty: taken
        QString kept;
    } cases[] = {
        {"income of ten digits", false, QStringLiteral("9999999999"), tooLarge, QStringLiteral("0.00")},
        {"expense of ten digits", true, QStringLiteral("9999999999"), tooLarge, QStringLiteral("0.00")},
        {"a sign", false, QStringLiteral("-5"), message("9421").arg(QStringLiteral("金额")), QStringLiteral("0.00")},
        {"the bound itself", false, QStringLiteral("99999999"), QString(), QStringLiteral("99999999")},
        {"a letter is no number and just not taken", true, QStringLiteral("12a"), QString(), QStringLiteral("12")},
    };
    for (const auto& c : cases) {
        AmountEdit& box = c.expense ? *editor->expenseBox() : editor->amountBox();
        box.setAmount(Money());
        box.setFocus();
        // Only the messages raised by this row's typing are compared.
        const qsizetype before = messages().size();
        typeAmount(box, c.keys);
        QApplication::processEvents();
        EXPECT_EQ(messages().mid(before), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal}) << c.what;
        EXPECT_EQ(box.text(), c.kept) << c.what;
    }
}

// The checks run in a fixed order: partner, then pay way, bank and content. A missing partner is
// reported first even when all three boxes are chosen.
TEST_F(Journals, EachMissingEntryIsRefusedInItsOrder)
{
    const struct {
        const char* intent;
        bool partners;
        int chosen;   // how many of pay way, bank, content are chosen
        bool counterpart;
        const char* message;
    } cases[] = {
        {"no partner comes first", true, 3, false, "2018"},
        {"no pay way", true, 0, true, "2014"},
        {"no bank", false, 1, false, "2015"},
        {"no content", false, 2, false, "2016"},
    };
    for (const auto& row : cases) {
        client.ui.prompter->prompts.clear();
        std::unique_ptr<JournalEditDialog> editor;
        if (row.partners)
            editor = openEditor<TFrmBaseVCInComeEdit>();
        else
            editor = openEditor<TFrmBaseInComeEdit>();
        if (row.counterpart)
            editor->counterpartBox()->setKeyValue(QStringLiteral("VC001"));
        const QList<QComboBox*> kinds = {&editor->payWayBox(), &editor->bankBox(), &editor->contentBox()};
        for (int i = 0; i < kinds.size(); ++i)
            pick(*kinds[i], i < row.chosen ? kinds[i]->itemText(0) : QString());
        typeAmount(editor->amountBox(), QStringLiteral("10"));
        editor->addSave();
        EXPECT_EQ(messages(), QStringList{message(row.message)}) << row.intent;
        // A null IOWay shows the refused save posted nothing.
        EXPECT_TRUE(editor->TCD().field(QStringLiteral("IOWay")).isNull()) << row.intent << ": nothing posted";
    }
}

TEST_F(Journals, LinesAddedKeepingTheNumberShareOneVoucherWhichOpensWhole)
{
    auto editor = openEditor<TFrmBaseInComeEdit>();
    enter(*editor, QStringLiteral("0"), QStringLiteral("3000"));
    editor->employeeBox().setKeyValue(QStringLiteral("E001"));
    // addSaveNew stores the line and clears the editor, including the employee, but keeps the
    // voucher number for the next line.
    editor->addSaveNew();
    EXPECT_EQ(editor->payWayBox().currentIndex(), -1) << "the next line starts empty";
    EXPECT_EQ(editor->amountBox().text(), QStringLiteral("0.00"));
    EXPECT_FALSE(editor->employeeBox().keyValue().isValid());
    enter(*editor, QStringLiteral("0"), QStringLiteral("860.5"), QStringLiteral("水电"));
    editor->ok();
    const QStringList numbers = stored(QStringLiteral("B_InCome"), QStringLiteral("IO_ID"));
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0], numbers[1]);
    EXPECT_TRUE(numbers[0].startsWith(QStringLiteral("SZ01240305")));
    // The second line has no employee, so coalesce turns its IOEID and IOEName into empty fields.
    EXPECT_EQ(stored(QStringLiteral("B_InCome"), QStringLiteral("coalesce(IOEID,'')||'|'||coalesce(IOEName,'')||'|'||IOContent||'|'||SMoney")),
              (QStringList{"E001|孙丽|房租|-3000.0", "||水电|-860.5"}));
    editor.reset();

    TFrmBaseInCome list(session(), client.dm);
    list.setProperty(CommandTagProperty, 2013);
    list.BeginDate().setDate(FixedNow.date());
    list.EndDate().setDate(FixedNow.date());
    list.show();
    list.load();
    ASSERT_EQ(list.TCD().recordCount(), 2);
    QList<int> opened;
    for (int row : {0, 1}) {
        // The script runs when the dialog opens, recording how many lines it loaded. Opening
        // either row loads both lines of the voucher.
        client.ui.runner->scripts << [&](QDialog& dialog) { opened << static_cast<JournalEditDialog&>(dialog).TCD().recordCount(); };
        list.TCD().moveTo(row);
        list.openCurrent();
    }
    EXPECT_EQ(opened, (QList<int>{2, 2}));

    chooseNode(list, QStringLiteral("总店"));
    // Grouping 1 switches the tree to contents, so choosing 水电 leaves only the second line.
    list.chooseGrouping(1);   // contents
    chooseNode(list, QStringLiteral("水电"));
    EXPECT_EQ(shown(list, QStringLiteral("OMoney")), QStringList{"860.5"});
}

TEST_F(Journals, AWorkstationWithoutABranchGivesTheFirstBranchOfTheList)
{
    // With no branch on the workstation, the editor shows 总店. A branch chosen afterwards is the
    // one stored.
    session().BranchID.clear();
    auto editor = openEditor<TFrmBaseInComeEdit>();
    EXPECT_EQ(editor->TCD().field(QStringLiteral("IOFD")).asString(), QStringLiteral("总店"));
    EXPECT_EQ(editor->branchBox().currentText(), QStringLiteral("总店"));
    editor->branchBox().setCurrentIndex(editor->branchBox().findText(QStringLiteral("一分店")));
    emit editor->branchBox().activated(editor->branchBox().currentIndex());
    enter(*editor, QStringLiteral("500"));
    editor->ok();
    EXPECT_EQ(stored(QStringLiteral("B_InCome"), QStringLiteral("IOFD")), QStringList{"一分店"});
}

TEST_F(Journals, APartnerPaymentIsAnExpenseOfThePartnerChosen)
{
    const QString all = QStringLiteral("all");
    QString kindFilter;
    // The hook records the filter it was asked with and always picks the customer KH001.
    session().dialogs().findPartner = [&](bool, const QString& filter) {
        kindFilter = filter;
        return QStringLiteral("KH001");
    };
    auto editor = openEditor<TFrmBaseVCInComeEdit>();
    editor->findCounterpart();
    EXPECT_EQ(kindFilter, all) << "every partner, customers too";
    EXPECT_EQ(editor->counterpartBox()->text(), QStringLiteral("示范科技"));
    enter(*editor, QStringLiteral("300"), {}, QStringLiteral("货款"));
    editor->addSaveNew();
    editor->counterpartBox()->setKeyValue(QStringLiteral("VC001"));
    enter(*editor, QStringLiteral("0"), {}, QStringLiteral("货款"));
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")}) << "an amount of 0 is taken";
    // On the partner editor the amount goes to OMoney, leaving IMoney null. An amount of 0 is
    // stored, unlike the income editor, which refuses 0 on both sides.
    EXPECT_EQ(stored(QStringLiteral("B_VCInCome"),
                     QStringLiteral("VCID||'|'||VCName||'|'||coalesce(IMoney,'empty')||'|'||OMoney||'|'||SMoney||'|'||IOContent")),
              (QStringList{"KH001|示范科技|empty|300.0|-300.0|货款", "VC001|示范饮料公司|empty|0.0|0.0|货款"}));
}

TEST_F(Journals, AMemberFoundByCardIsTheMemberWhoPaid)
{
    members::installMemberDialogs(session(), client.dm);
    session().CardInputMode = 1;
    // Types the text into the dialog's Edit1 box and presses Return, as a card reader does.
    const auto typeInto = [](QDialog& dialog, const QString& text) {
        auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        ASSERT_NE(box, nullptr) << dialog.objectName().toStdString();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    // The lookup swipes (F5); the card is read as the keyboard-wedge reader types it.
    client.ui.runner->scripts << [](QDialog& lookup) { static_cast<members::TFrmBaseVIPSearch&>(lookup).F5Execute(); }
                              << [&](QDialog& swipe) { typeInto(swipe, QStringLiteral("8002240305140709")); };
    auto editor = openEditor<TFrmBaseVIPInComeEdit>();
    editor->findCounterpart();
    // Those two dialogs open in that order. The counterpart box then shows the member code, while
    // the stored CName holds the member's name.
    EXPECT_EQ(client.ui.runner->shown, (QStringList{"FrmBaseVIPSearch", "FrmBaseVIPCode"}));
    EXPECT_EQ(editor->counterpartBox()->text(), QStringLiteral("V0002"));
    enter(*editor, QStringLiteral("200"));
    editor->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(stored(QStringLiteral("P_VIPInCome"),
                     QStringLiteral("P_VIP||'|'||CName||'|'||IMoney||'|'||coalesce(OMoney,'empty')||'|'||SMoney")),
              QStringList{"V0002|李女士|200.0|empty|200.0"});

    // A lookup closed without a member leaves the choice as it was.
    editor->findCounterpart();
    EXPECT_EQ(editor->counterpartBox()->text(), QStringLiteral("V0002"));
}

TEST_F(Journals, AMemberTheLookupFoundButWhoIsGoneLeavesTheChoiceAsItWas)
{
    auto editor = openEditor<TFrmBaseVIPInComeEdit>();
    const qint64 second = serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V0002'")).toLongLong();
    // chooseMember takes a member's Aut_ID. V0001 was inserted just before V0002, so second - 1 is
    // V0001's id, which is deleted on the next line.
    EXPECT_TRUE(editor->chooseMember(second));
    serverSql(QStringLiteral("delete from P_VIP where P_VIP='V0001'"));
    const qint64 gone = second - 1;
    EXPECT_FALSE(editor->chooseMember(gone));
    EXPECT_EQ(editor->counterpartBox()->keyValue().toString(), QStringLiteral("V0002"));
}

// The member list and editor switch off Enter, Ctrl+N and their editing actions. The income list
// keeps them, but disables its popup's new and save.
TEST_F(Journals, EachListAndEditorBindsItsOwnKeys)
{
    TFrmBaseVIPInCome members(session(), client.dm);
    members.show();
    EXPECT_FALSE(members.Grid().enterActivates());
    EXPECT_FALSE(members.CtrlN()->isEnabled());
    EXPECT_TRUE(menuAction(members.GridPM(), "pmNew")->isEnabled());
    QAction* save = menuAction(members.GridPM(), "pmSave");
    ASSERT_TRUE(save->isEnabled());

    TFrmBaseInCome income(session(), client.dm);
    income.show();
    EXPECT_TRUE(income.Grid().enterActivates());
    EXPECT_TRUE(income.CtrlN()->isEnabled());
    EXPECT_FALSE(menuAction(income.GridPM(), "pmNew")->isEnabled());
    EXPECT_FALSE(menuAction(income.GridPM(), "pmSave")->isEnabled());

    auto memberEditor = openEditor<TFrmBaseVIPInComeEdit>();
    for (QAction* action : {memberEditor->ctrlEnter(), memberEditor->ctrlP(), memberEditor->CtrlN(),
                            menuAction(memberEditor->gridMenu(), "pmNew"), menuAction(memberEditor->gridMenu(), "pmDelete")})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    auto incomeEditor = openEditor<TFrmBaseInComeEdit>();
    EXPECT_TRUE(incomeEditor->ctrlEnter()->isEnabled());
    EXPECT_TRUE(menuAction(incomeEditor->gridMenu(), "pmNew")->isEnabled());

    QStringList printed;
    session().dialogs().printWithTemplate = [&](const PrintRequest& request) { printed << request.templateNumber; };
    incomeEditor->print();
    openEditor<TFrmBaseVCInComeEdit>()->print();
    memberEditor->print();
    // Each editor prints with its own template, here for income, partner and member in that order.
    EXPECT_EQ(printed, (QStringList{"882013", "882011", "882014"}));

    // The member list's "保存" opens the current voucher.
    auto editor = openEditor<TFrmBaseVIPInComeEdit>();
    editor->chooseMember(serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V0001'")).toLongLong());
    enter(*editor, QStringLiteral("50"));
    editor->ok();
    members.BeginDate().setDate(FixedNow.date());
    members.EndDate().setDate(FixedNow.date());
    members.load();
    client.ui.runner->shown.clear();
    // The member list's save action opens the current voucher's editor.
    save->trigger();
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmBaseVIPInComeEdit"});
}

} // namespace
