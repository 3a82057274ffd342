// The document dialog (rows of one document number) and the master dialog (one catalogue record)
// over the in-process data module.
#include "grids/GridTestSupport.h"
#include "grids/TestWindows.h"

#include "framework/lookup/LookupComboBox.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/session/PrintRequest.h"
#include "framework/session/SessionDialogs.h"

#include "framework/grids/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QTableView>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// Read at each use, so a test compares against the day it runs on: the date a new document carries
// and the date part of its number.
QDate Today()
{
    return QDate::currentDate();
}

class DocumentDialogTest : public GridSessionTest {
protected:
    // Sets the session branch after the base setup, so every dialog opened here gives its new rows
    // the branch "总店", which the first test reads back from IOFD.
    void SetUp() override
    {
        GridSessionTest::SetUp();
        client.session.BranchID = QStringLiteral("总店");
    }

    // Replaces any dialog from an earlier call, which lets a test reopen a document by number
    // after saving it; an empty number opens a new document. The command tag 2013 set here is the
    // tail of the print template number 882013 in the print test.
    TestIncomeDialog& open(const QString& number = {})
    {
        dialog = std::make_unique<TestIncomeDialog>(client.session, client.dm);
        dialog->setDocumentNo(number);
        dialog->setProperty(CommandTagProperty, 2013);
        dialog->show();
        return *dialog;
    }

    // Types an entry as the operator would.
    void type(const QString& content, const QString& income, const QString& remark = {})
    {
        // Each control is cleared before typing, so text from the previous entry or from a row
        // shown in the controls doesn't join the new keys; an empty remark leaves the remark box
        // empty.
        dialog->content->lineEdit()->clear();
        typeText(dialog->content->lineEdit(), content);
        dialog->income->clear();
        typeText(dialog->income, income);
        dialog->remark->clear();
        typeText(dialog->remark, remark);
    }

    // Reads the stored income rows straight from the database file rather than through the
    // dialog's dataset, so a test sees only what an apply has written; ordered by Aut_ID for a
    // fixed order.
    QStringList storedNumbers()
    {
        db::Database database = db::Database::open(databasePath());
        db::Statement statement = database.prepare(u"select IO_ID from B_InCome order by Aut_ID");
        QStringList numbers;
        while (statement.step())
            numbers << statement.value(0).toString();
        return numbers;
    }

    // Three posts through addSaveNew, each leaving a fresh new row behind; the first and third
    // share a content, and the third's remark holds an apostrophe that must reach the server
    // intact.
    void addThreeEntries()
    {
        type(QStringLiteral("房租"), QStringLiteral("100"));
        dialog->addSaveNew();
        type(QStringLiteral("水电"), QStringLiteral("20.5"));
        dialog->addSaveNew();
        type(QStringLiteral("房租"), QStringLiteral("3"), QStringLiteral("O'Brien"));
        dialog->addSaveNew();
    }

    std::unique_ptr<TestIncomeDialog> dialog;
};

TEST_F(DocumentDialogTest, ANewDocumentStartsWithANumberTodayAndTheBranch)
{
    // A fresh dialog already holds one row in insert state. Run on 2024-02-29, its number would
    // begin "SZ00240229"; the date field is midnight of today and the keep-number box starts
    // checked.
    open();
    ClientDataset& rows = dialog->TCD();
    ASSERT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(rows.state(), ClientDataset::State::Insert);
    const QString number = rows.field(QStringLiteral("IO_ID")).asString();
    EXPECT_TRUE(number.startsWith(QStringLiteral("SZ00") + Today().toString(QStringLiteral("yyMMdd")))) << number.toStdString();
    EXPECT_EQ(rows.field(QStringLiteral("IO_Date")).asDateTime(), Today().startOfDay());
    EXPECT_EQ(rows.field(QStringLiteral("IOFD")).asString(), QStringLiteral("总店"));
    EXPECT_TRUE(dialog->keepNumberBox().isChecked());
    EXPECT_EQ(dialog->keepNumberBox().text(), QStringLiteral("保留单号"));
}

TEST_F(DocumentDialogTest, ThreeEntriesKeepingTheNumberSaveAsOneDocumentInOneApply)
{
    open();
    addThreeEntries();
    ClientDataset& rows = dialog->TCD();
    EXPECT_EQ(rows.recordCount(), 4) << "three posted rows and the next one";
    const QString number = rows.row(0).field(QStringLiteral("IO_ID")).asString();
    // keptNumber is the number each later entry takes while the box is checked; the loop below
    // checks all four rows, the unposted new one included.
    EXPECT_EQ(dialog->keptNumber(), number);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(rows.row(row).field(QStringLiteral("IO_ID")).asString(), number);
    EXPECT_TRUE(storedNumbers().isEmpty()) << "nothing reaches the server before Ok";

    dialog->ok();

    EXPECT_EQ(messages(), QStringList{message("1029")}) << "one apply, one message";
    EXPECT_EQ(storedNumbers(), (QStringList{number, number, number}));
    EXPECT_EQ(serverValue(QStringLiteral("select Remark from B_InCome where IMoney=3")).toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(serverValue(QStringLiteral("select SMoney from B_InCome where IMoney=20.5")).toDouble(), 20.5);
    // All three rows carry the operator 系统管理员 and the branch set in SetUp.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from B_InCome where Operator='系统管理员' and IOFD='总店'")).toInt(), 3);
    // Reopened by its number: the three stored rows.
    EXPECT_EQ(dialog->documentNo(), number);
    // After the save, the dialog holds just the three stored rows with no pending changes, and the
    // trailing new row is gone.
    EXPECT_EQ(rows.recordCount(), 3);
    EXPECT_FALSE(rows.hasChanges());
}

TEST_F(DocumentDialogTest, WithoutKeepingTheNumberEachEntryGetsItsOwn)
{
    open();
    // Unchecked before any entry, so each posted row gets a number of its own; a set of three
    // below proves they are distinct, while one Ok still shows one message.
    dialog->keepNumberBox().setChecked(false);
    addThreeEntries();
    dialog->ok();
    const QStringList numbers = storedNumbers();
    ASSERT_EQ(numbers.size(), 3);
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 3);
    EXPECT_EQ(messages(), QStringList{message("1029")});
}

TEST_F(DocumentDialogTest, OkPostsAnEntryTheOperatorIsTyping)
{
    open();
    // Ok posts the row still being typed without an addSave first, so one row is stored.
    type(QStringLiteral("房租"), QStringLiteral("50"));
    dialog->ok();
    EXPECT_EQ(storedNumbers().size(), 1);
    EXPECT_EQ(messages(), QStringList{message("1029")});
}

TEST_F(DocumentDialogTest, OkWithoutAnythingToSaveDoesNothing)
{
    open();
    // An untouched new document: Ok shows no message and writes nothing.
    dialog->ok();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(storedNumbers().isEmpty());

    // An opened document nobody changed.
    open();
    type(QStringLiteral("房租"), QStringLiteral("50"));
    dialog->ok();
    const QString number = dialog->documentNo();
    open(number);
    EXPECT_EQ(dialog->content->currentText(), QStringLiteral("房租"));
    EXPECT_EQ(dialog->income->text(), QStringLiteral("50"));
    // The reopened document shows its stored values but nothing changed, so this Ok adds no
    // message; the only one comes from the save above.
    dialog->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
}

TEST_F(DocumentDialogTest, AMissingEntryStopsWithItsMessageAndPostsNothing)
{
    open();
    type(QString(), QStringLiteral("50"));
    // An empty content refuses the post: the message appears, the row stays in insert state and
    // the typed 50 is not written into IMoney.
    dialog->addSave();
    EXPECT_EQ(messages(), QStringList{NoContentCode});
    EXPECT_EQ(dialog->TCD().state(), ClientDataset::State::Insert);
    EXPECT_TRUE(dialog->TCD().field(QStringLiteral("IMoney")).isNull());
    // "5x" is no amount: Ok stops with BadAmountCode and the table stays empty.
    type(QStringLiteral("房租"), QStringLiteral("5x"));
    dialog->ok();
    EXPECT_EQ(messages().last(), BadAmountCode);
    EXPECT_TRUE(storedNumbers().isEmpty());
}

TEST_F(DocumentDialogTest, DeletingARowNotYetSavedDoesNothing)
{
    open();
    type(QStringLiteral("房租"), QStringLiteral("100"));
    dialog->addSave();
    EXPECT_EQ(dialog->TCD().recordCount(), 1);
    // The posted row exists only in the dialog's dataset, and deleting it here leaves the count at
    // 1.
    dialog->deleteRow();
    EXPECT_EQ(dialog->TCD().recordCount(), 1);
    // addSaveNew appends a new row, giving two; deleting that new row still leaves two.
    dialog->addSaveNew();
    dialog->deleteRow();   // the new row
    EXPECT_EQ(dialog->TCD().recordCount(), 2);
}

TEST_F(DocumentDialogTest, DeletingAStoredRowReachesTheServerWithTheNextOk)
{
    open();
    addThreeEntries();
    dialog->ok();
    ASSERT_EQ(dialog->TCD().recordCount(), 3);
    // Row 1 is the "水电" entry; the delete removes it from the dataset at once, but the server
    // keeps three rows until the next Ok applies it.
    dialog->TCD().moveTo(1);
    dialog->deleteRow();
    EXPECT_EQ(dialog->TCD().recordCount(), 2);
    EXPECT_EQ(storedNumbers().size(), 3);
    dialog->ok();
    EXPECT_EQ(storedNumbers().size(), 2);
}

TEST_F(DocumentDialogTest, AFailedSaveKeepsTheRowsForAnotherTry)
{
    open();
    type(QStringLiteral("房租"), QStringLiteral("100"));
    dialog->ok();
    const QString number = dialog->documentNo();
    // Another workstation changed what this save overwrites.
    serverSql(QStringLiteral("update B_InCome set IOContent='别处改过'"));
    type(QStringLiteral("水电"), QStringLiteral("100"));
    // The server row no longer matches what the dialog read, so this apply fails with 1030. The
    // dataset keeps its pending change and the typed content, and the server keeps the other
    // workstation's text.
    dialog->ok();
    EXPECT_EQ(messages().last(), message("1030"));
    EXPECT_TRUE(dialog->TCD().hasChanges());
    EXPECT_EQ(dialog->TCD().field(QStringLiteral("IOContent")).asString(), QStringLiteral("水电"));
    EXPECT_EQ(serverValue(QStringLiteral("select IOContent from B_InCome where IO_ID=?"), {number}).toString(),
              QStringLiteral("别处改过"));
}

// The date and the branch above the entry belong to the current row: a change there alone is an
// entry "Ok" saves, and a date that is no date is refused before anything is posted.
TEST_F(DocumentDialogTest, TheRowsDateAndBranchAreEditedAboveTheEntry)
{
    // Adds a second branch, so the branch box can offer "一分店".
    serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values('分店资料','01','一分店')"));
    open();
    type(QStringLiteral("房租"), QStringLiteral("100"));
    dialog->ok();
    const QString number = dialog->documentNo();
    EXPECT_EQ(dialog->dateBox().date(), Today());
    EXPECT_EQ(dialog->branchBox().currentText(), QStringLiteral("总店"));

    dialog->dateBox().clear();
    // The date is typed as eight digits, year, month and day.
    typeText(&dialog->dateBox(), QStringLiteral("20240229"));
    dialog->branchBox().setCurrentIndex(dialog->branchBox().findText(QStringLiteral("一分店")));
    // setCurrentIndex alone emits no activated signal, which Qt sends only for a user's choice;
    // the test emits it itself so the dialog takes the change as the operator's.
    emit dialog->branchBox().activated(dialog->branchBox().currentIndex());
    dialog->ok();
    EXPECT_EQ(messages().last(), message("1029"));
    // IO_Date is stored as a day count from 1899-12-30; for 2024-02-29 that count is 45351.
    EXPECT_EQ(serverValue(QStringLiteral("select IO_Date from B_InCome where IO_ID=?"), {number}).toDouble(),
              double(QDate(2024, 2, 29).toJulianDay() - QDate(1899, 12, 30).toJulianDay()));
    EXPECT_EQ(serverValue(QStringLiteral("select IOFD from B_InCome where IO_ID=?"), {number}).toString(), QStringLiteral("一分店"));

    dialog->dateBox().clear();
    // 30 February is no date: Ok shows 9290, and the row keeps 2024-02-29, so the refused text
    // never reached IO_Date.
    typeText(&dialog->dateBox(), QStringLiteral("20240230"));
    dialog->ok();
    EXPECT_EQ(messages().last(), message("9290"));
    EXPECT_EQ(dialog->TCD().field(QStringLiteral("IO_Date")).asDateTime().date(), QDate(2024, 2, 29)) << "nothing posted";
}

// The dataset alone would post the new row the cursor leaves with only its number, date and branch,
// and "Ok" would store that empty row.
TEST_F(DocumentDialogTest, ClickingAnotherRowDropsAnUntouchedNewRowAndPostsABegunOne)
{
    // Each case posts one entry, types into the new row or leaves it alone, then clicks row 0. The
    // two int fields give the row count and the current row expected after the click.
    const struct {
        const char* intent;
        const char* content;   // typed into the new row; null: nothing
        const char* income;
        int rowsAfterClick;
        int currentAfterClick;
        const char* message;   // shown by the click; "" for none
        int stored;            // rows stored by "Ok" afterwards
    } cases[] = {
        // 4101: the test dialog's "no content"
        {"untouched: dropped", nullptr, nullptr, 1, 0, "", 1},
        {"begun: posted", "水电", "20", 2, 0, "", 2},
        {"begun but refused: the cursor stays", "", "20", 2, 1, "4101", 1},
    };
    for (const auto& row : cases) {
        // Each case starts from an empty table and no prompts, so the counts and messages belong
        // to that case only.
        serverSql(QStringLiteral("delete from B_InCome"));
        client.ui.prompter->prompts.clear();
        open();
        type(QStringLiteral("房租"), QStringLiteral("100"));
        dialog->addSaveNew();
        if (row.content)
            type(QString::fromUtf8(row.content), QLatin1String(row.income));
        QTableView* view = dialog->grid().view();
        // Clicks the centre of column 1 in row 0, moving the cursor off the new row at the end.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 1)).center());
        EXPECT_EQ(dialog->TCD().recordCount(), row.rowsAfterClick) << row.intent;
        EXPECT_EQ(dialog->TCD().currentRow(), row.currentAfterClick) << row.intent;
        // An empty message string means the click must show none; otherwise it must show exactly
        // that one code.
        EXPECT_EQ(messages(), *row.message ? QStringList{QString::fromLatin1(row.message)} : QStringList()) << row.intent;
        if (*row.message)
            dialog->TCD().cancel();   // the operator gives up on it
        // In the refused case the cancel has dropped the new row, so Ok stores only the first
        // entry; a posted second entry makes two.
        dialog->ok();
        EXPECT_EQ(storedNumbers().size(), row.stored) << row.intent;
    }
}

TEST_F(DocumentDialogTest, MovingToARowShowsItInTheEntryControls)
{
    open();
    addThreeEntries();
    // Moving the dataset's cursor refills the entry controls from that row, as the amount text
    // "20.5" shows.
    dialog->TCD().moveTo(1);
    EXPECT_EQ(dialog->content->currentText(), QStringLiteral("水电"));
    EXPECT_EQ(dialog->income->text(), QStringLiteral("20.5"));
    dialog->TCD().moveTo(2);
    EXPECT_EQ(dialog->remark->text(), QStringLiteral("O'Brien"));
}

namespace {

// The journal dialog with two more entry controls: the employee from a lookup combo box and the
// expense in a spin box.
class LookupAndSpinDialog : public TestIncomeDialog {
public:
    // Builds a two-row employee list in memory as the lookup's source, keyed by EID and showing
    // EName. It adds both controls to the entry panel's form and registers them as entry controls.
    // The cast requires the panel's layout to be a QFormLayout.
    LookupAndSpinDialog(TCanYinPublic& session, TDM& dm)
        : TestIncomeDialog(session, dm)
    {
        remote::DataPacket list;
        for (const char* name : {"EID", "EName"})
            list.fields.append({QString::fromLatin1(name), remote::FieldType::Text, 50, remote::Nullable, QStringLiteral("B_Emp"),
                                QString::fromLatin1(name), {}});
        list.appendRow({QStringLiteral("J001"), QStringLiteral("小李")});
        list.appendRow({QStringLiteral("J002"), QStringLiteral("小王")});
        employees.loadPacket(list);
        employee = new LookupComboBox(entryPanel());
        employee->setListSource(&employees);
        employee->setKeyField(QStringLiteral("EID"));
        employee->setListField(QStringLiteral("EName"));
        fee = new QDoubleSpinBox(entryPanel());
        fee->setRange(0, 100000);
        auto* form = static_cast<QFormLayout*>(entryPanel()->layout());
        form->addRow(new QLabel(QStringLiteral("经手人")), employee);
        form->addRow(new QLabel(QStringLiteral("支出")), fee);
        addEntryControl(employee);
        addEntryControl(fee);
    }

    ClientDataset employees;
    LookupComboBox* employee = nullptr;
    QDoubleSpinBox* fee = nullptr;

protected:
    // Extends the base copy with the employee key from IOEID and the expense from OMoney, as a
    // double.
    void rowToControls() override
    {
        TestIncomeDialog::rowToControls();
        employee->setKeyValue(TCD().field(QStringLiteral("IOEID")).value());
        fee->setValue(TCD().field(QStringLiteral("OMoney")).asMoney().toDouble());
    }

    // The reverse of rowToControls: the spin box's double becomes Money for OMoney.
    void controlsToRow() override
    {
        TestIncomeDialog::controlsToRow();
        TCD().field(QStringLiteral("IOEID")).setValue(employee->keyValue());
        TCD().field(QStringLiteral("OMoney")).setAsMoney(Money::fromDouble(fee->value()));
    }
};

} // namespace

// A change made only in a lookup combo box or a spin box is an entry that "Ok" saves; filling the
// controls from a row is none.
TEST_F(DocumentDialogTest, AChangeOnlyInALookupOrASpinBoxIsSaved)
{
    open();
    type(QStringLiteral("房租"), QStringLiteral("100"));
    dialog->ok();
    const QString number = dialog->documentNo();
    ASSERT_FALSE(number.isEmpty());
    const auto stored = [&](const char* column) {
        return serverValue(QStringLiteral("select %1 from B_InCome where IO_ID=?").arg(QString::fromLatin1(column)), {number});
    };

    // A second dialog, built without a command tag, opens the document just saved.
    LookupAndSpinDialog edited(client.session, client.dm);
    edited.setDocumentNo(number);
    edited.show();
    // Clears the earlier save's message, so the next check sees only what this dialog shows.
    client.ui.prompter->prompts.clear();
    edited.ok();
    EXPECT_TRUE(messages().isEmpty()) << "a document shown and left alone has nothing to save";

    // Only the spin box changes, yet the save shows one message and OMoney becomes 50.
    edited.fee->setValue(50);
    edited.ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(stored("OMoney").toDouble(), 50.0);

    edited.employee->setKeyValue(QStringLiteral("J002"));
    edited.ok();
    // Messages accumulate, so the second save adds a second 1029.
    EXPECT_EQ(messages(), (QStringList{message("1029"), message("1029")}));
    EXPECT_EQ(stored("IOEID").toString(), QStringLiteral("J002"));
    // The lookup shows the name its list holds for key J002.
    EXPECT_EQ(edited.employee->text(), QStringLiteral("小王")) << "the reopened document shows it";
}

TEST_F(DocumentDialogTest, PrintUsesTemplateEightyEightAndTheCommandNumber)
{
    PrintRequest seen;
    // Replaces the session's print call so the test can record the request and check that the
    // dataset's bound controls are disabled while printing runs.
    client.session.dialogs().printWithTemplate = [&](const PrintRequest& request) {
        seen = request;
        EXPECT_TRUE(dialog->TCD().controlsDisabled());
    };
    open();
    // "88" followed by the command tag 2013 set in open() gives "882013".
    EXPECT_EQ(dialog->printTemplateNumber(), QStringLiteral("882013"));
    dialog->print();
    EXPECT_EQ(seen.templateNumber, QStringLiteral("882013"));
    EXPECT_EQ(seen.sourceWindow, dialog.get());
    EXPECT_FALSE(seen.direct);
    ASSERT_EQ(seen.datasets.size(), 1u);
    EXPECT_EQ(seen.datasets[0].name, QStringLiteral("TCD"));
    EXPECT_EQ(seen.datasets[0].dataset, &dialog->TCD());
    // After print returns, the controls are enabled again.
    EXPECT_FALSE(dialog->TCD().controlsDisabled());
}

TEST_F(DocumentDialogTest, ClosingKeepsTheGridsColumns)
{
    open();
    // Column 5 is resized to 211; reject stores the width in the local dit_Grid table under the
    // dialog's name and the column's field, here Remark.
    dialog->grid().view()->setColumnWidth(5, 211);
    dialog->reject();
    EXPECT_EQ(localValue(QStringLiteral("select GridWidth1 from dit_Grid where TableName='FrmTestInComeEdit' and "
                                        "FileName='Remark'"))
                  .toInt(),
              211);
}

// ---- the master dialog --------------------------------------------------------------------------------

class MasterDialogTest : public GridSessionTest {
protected:
    // An autId of -1 opens a new record; any other value opens the record with that Aut_ID.
    TestPartnerDialog& open(qint64 autId)
    {
        dialog = std::make_unique<TestPartnerDialog>(client.session, client.dm);
        dialog->setEditAutId(autId);
        dialog->show();
        return *dialog;
    }

    int partnerCount() { return serverValue(QStringLiteral("select count(*) from B_VC")).toInt(); }

    qint64 partner(const QString& code)
    {
        return serverValue(QStringLiteral("select Aut_ID from B_VC where VCID=?"), {code}).toLongLong();
    }

    std::unique_ptr<TestPartnerDialog> dialog;
};

TEST_F(MasterDialogTest, OkWithoutAChangeSaysNothingAndPreparesTheNextCode)
{
    open(partner(QStringLiteral("VC001")));
    EXPECT_EQ(dialog->name->text(), QStringLiteral("示范饮料公司"));
    dialog->kind->setCurrentIndex(1);   // another kind, carried to the next record
    dialog->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});

    client.ui.prompter->prompts.clear();
    // Reopening the saved record and pressing Ok with no change shows no message. The dialog then
    // moves on to a new record with the next code VC002 and the kind "其他" that the first part
    // stored.
    open(partner(QStringLiteral("VC001")));
    dialog->ok();
    EXPECT_TRUE(messages().isEmpty());
    ClientDataset& record = dialog->dataset();
    EXPECT_EQ(record.state(), ClientDataset::State::Insert);
    EXPECT_EQ(dialog->code->text(), QStringLiteral("VC002"));
    EXPECT_EQ(record.field(QStringLiteral("TypeName")).asString(), QStringLiteral("其他"));
    EXPECT_EQ(dialog->kind->currentText(), QStringLiteral("其他"));
    EXPECT_TRUE(dialog->name->text().isEmpty());
}

TEST_F(MasterDialogTest, ANewRecordIsSavedAndTheNextOneProposed)
{
    open(-1);
    EXPECT_EQ(dialog->kind->currentText(), QStringLiteral("饮料供应")) << "the new record's default";
    dialog->code->setText(QStringLiteral("P0099"));
    dialog->name->setText(QStringLiteral("O'Brien 酒业"));
    dialog->ok();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(serverValue(QStringLiteral("select VCName from B_VC where VCID='P0099'")).toString(),
              QStringLiteral("O'Brien 酒业"));
    // The proposed code continues the saved one and keeps the digit width: "P0099" is followed by
    // "P0100".
    EXPECT_EQ(dialog->code->text(), QStringLiteral("P0100"));
}

TEST_F(MasterDialogTest, AMissingNameStopsWithTheTablesMessage)
{
    const int partners = partnerCount();
    open(-1);
    dialog->code->setText(QStringLiteral("P1"));
    dialog->ok();
    // Without a name the save stops with NoPartnerNameCode, and the table keeps its count.
    EXPECT_EQ(messages(), QStringList{NoPartnerNameCode});
    EXPECT_EQ(partnerCount(), partners);
}

TEST_F(MasterDialogTest, CodesAndNamesOfOtherRecordsAreRefused)
{
    const int partners = partnerCount();
    open(-1);
    dialog->code->setText(QStringLiteral("VC001"));
    dialog->name->setText(QStringLiteral("新公司"));
    dialog->ok();
    // Code VC001 belongs to another record, giving 3001; next, a free code with another record's
    // name gives 3002, and nothing is added.
    EXPECT_EQ(messages(), QStringList{message("3001")});

    dialog->code->setText(QStringLiteral("VC002"));
    dialog->name->setText(QStringLiteral("示范饮料公司"));
    dialog->ok();
    EXPECT_EQ(messages().last(), message("3002"));
    EXPECT_EQ(partnerCount(), partners);

    // An existing record changed to another record's code.
    dialog->name->setText(QStringLiteral("新公司"));
    // With a new name the record saves under VC002, so it can be reopened below.
    dialog->ok();
    open(partner(QStringLiteral("VC002")));
    dialog->code->setText(QStringLiteral("VC001"));
    // Changing an existing record to another record's code is refused with 3001 as well, and VC002
    // still exists afterwards.
    dialog->ok();
    EXPECT_EQ(messages().last(), message("3001"));
    EXPECT_EQ(partner(QStringLiteral("VC002")) > 0, true);
}

TEST_F(MasterDialogTest, AFailedSaveKeepsTheRecordOnScreen)
{
    open(partner(QStringLiteral("VC001")));
    // Renamed on the server after the dialog read it, so the dialog's save fails with 1030; the
    // record stays in browse state with the typed name as a pending change.
    serverSql(QStringLiteral("update B_VC set VCName='别处改名' where VCID='VC001'"));
    dialog->name->setText(QStringLiteral("改名公司"));
    dialog->ok();
    EXPECT_EQ(messages(), QStringList{message("1030")});
    EXPECT_EQ(dialog->dataset().state(), ClientDataset::State::Browse);
    EXPECT_EQ(dialog->dataset().field(QStringLiteral("VCName")).asString(), QStringLiteral("改名公司"));
    EXPECT_TRUE(dialog->dataset().hasChanges());
}

} // namespace
