// The column settings editor and the filter field editor.
#include "grids/GridTestSupport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/UBaseGridCol.h"
#include "framework/grids/UFrmFind.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// Tests the column-settings dialog that EditGridColumns opens and the filter-field dialog that
// EditFilterFields opens. Each dialog is driven by a lambda queued on the test UI runner before
// the session call, because that call is what shows the dialog. The runner then hands the open
// QDialog to the lambda. Column tests seed dit_Grid rows for one key in the local database and
// read the stored columns back once the dialog has closed, so every check follows a whole
// edit-then-save or edit-then-cancel path. Filter tests seed S_FrmFilter on the server and check
// the messages and row counts left behind.
const QString Key = QStringLiteral("FrmKey");
// Prompt text expected when a sum is asked for on a column that is not numeric; it is compared
// verbatim with what the prompter recorded.
const QString NotNumeric = QStringLiteral("不是数字类型，不可以合计操作");
// Message expected after an import; messages() is compared as a whole list, so the count of
// messages is checked too.
const QString ImportDone = QStringLiteral("导入完成！");

// Seeds four rows under Key: G_ID, G_Name and S_Price are editable and Remark is not, which is the
// split normal mode and design mode are told apart by. S_Price alone has DataType 2, which the sum
// tests rely on to count it as numeric.
class ColumnEditorTest : public GridSessionTest {
protected:
    void SetUp() override
    {
        GridSessionTest::SetUp();
        // ShowOrder 0..3 fixes the listing order, so G_ID is row 0 and G_Name is row 1 in the
        // tests that index rows directly.
        addRow(Key, "G_ID", "编号", 0, 1, true);
        addRow(Key, "G_Name", "名称", 1, 1, true);
        addRow(Key, "S_Price", "售价", 2, 2, true);
        addRow(Key, "Remark", "备注", 3, 1, false);
    }

    // Always writes isShow1=1 and GridWidth1=80; a test that needs other columns set writes its
    // own insert, as the import test does.
    void addRow(const QString& key, const char* field, const char* title, int order, int dataType, bool editable)
    {
        localSql(QStringLiteral("insert into dit_Grid(TableName,FileName,FileTitle,ShowOrder,DataType,isEdit,isShow1,"
                                "GridWidth1) values(?,?,?,?,?,?,1,80)"),
                 {key, QString::fromLatin1(field), QString::fromUtf8(title), order, dataType, editable});
    }

    // Reads one column of one row after the dialog closed. The column name is spliced in with arg
    // because a placeholder cannot name a column. Tests use isNull on the result to show a column
    // was never written.
    QVariant stored(const char* field, const char* column, const QString& key = Key)
    {
        return localValue(QStringLiteral("select %1 from dit_Grid where TableName=? and FileName=?").arg(QString::fromLatin1(column)),
                          {key, QString::fromLatin1(field)});
    }

    // Opens the editor as EditGridColumns does and runs work on it.
    bool edit(const std::function<void(TFrmBaseGridCol&)>& work)
    {
        // The static_cast relies on the dialog shown being a TFrmBaseGridCol; the script must be
        // queued before EditGridColumns runs, or nothing would act on the dialog.
        client.ui.runner->scripts << [work](QDialog& dialog) { work(static_cast<TFrmBaseGridCol&>(dialog)); };
        // The session's answer is what the tests treat as "saved": true after save or F4, false
        // after Escape or an import alone.
        return client.session.EditGridColumns(Key);
    }

    // Collects the FileName of each row in the order of the editor's dataset, so a comparison
    // checks both which rows are listed and their order.
    static QStringList listed(TFrmBaseGridCol& editor)
    {
        QStringList fields;
        for (int row = 0; row < editor.rows().recordCount(); ++row)
            fields << editor.rows().row(row).field(QStringLiteral("FileName")).asString();
        return fields;
    }

    // Ticks or unticks a check-box column of the listed row through the grid.
    static void tick(TFrmBaseGridCol& editor, const QString& fileName, const char* field, bool on)
    {
        DataGrid& grid = editor.grid();
        int row = 0;
        // Finds the dataset index of the named row and uses that same index as the view row, so it
        // relies on the view showing rows in dataset order.
        while (editor.rows().row(row).field(QStringLiteral("FileName")).asString() != fileName)
            ++row;
        QAbstractItemModel* model = grid.view()->model();
        // Setting the check state through the view's model goes the way a click does, so the
        // editor's own reaction (ticking the footer, refusing a text column) runs. An ASSERT here
        // ends only this helper, not the calling test.
        ASSERT_TRUE(model->setData(model->index(row, grid.columnOfField(QString::fromLatin1(field))),
                                   on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }
};

// In normal mode only editable rows are listed, FileName is hidden, FileTitle is read-only and the
// second tab is hidden. A double click on the frame turns all four of these round.
TEST_F(ColumnEditorTest, NormalModeListsTheEditableRowsAndDesignModeAll)
{
    edit([](TFrmBaseGridCol& editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("显示列设置"));
        EXPECT_EQ(listed(editor), (QStringList{"G_ID", "G_Name", "S_Price"}));
        EXPECT_FALSE(editor.grid().column(editor.grid().columnOfField(QStringLiteral("FileName"))).visible);
        EXPECT_TRUE(editor.grid().column(editor.grid().columnOfField(QStringLiteral("FileTitle"))).readOnly);
        auto* pages = editor.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        EXPECT_FALSE(pages->isTabVisible(1));

        // A double click on the frame switches design mode.
        auto* frame = editor.findChild<QGroupBox*>(QStringLiteral("bsSkinGroupBox1"));
        // (4,4) lies inside the group box, so the double click reaches the frame rather than a
        // child widget.
        QTest::mouseDClick(frame, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(editor.isDesignMode());
        EXPECT_EQ(listed(editor), (QStringList{"G_ID", "G_Name", "S_Price", "Remark"}));
        EXPECT_TRUE(editor.grid().column(editor.grid().columnOfField(QStringLiteral("FileName"))).visible);
        EXPECT_FALSE(editor.grid().column(editor.grid().columnOfField(QStringLiteral("FileTitle"))).readOnly);
        EXPECT_TRUE(pages->isTabVisible(1));
        // In design mode Edit1 shows the key being edited.
        EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), Key);

        // Toggling back drops Remark again: the list returns to the three editable rows.
        editor.toggleDesignMode();
        EXPECT_EQ(listed(editor).size(), 3);
    });
}

TEST_F(ColumnEditorTest, NothingIsListedWhenNoRowIsEditable)
{
    // With isEdit cleared everywhere, normal mode lists nothing, while design mode still lists all
    // four rows.
    localSql(QStringLiteral("update dit_Grid set isEdit=0"));
    edit([](TFrmBaseGridCol& editor) {
        EXPECT_TRUE(editor.rows().isEmpty());
        editor.toggleDesignMode();
        EXPECT_EQ(editor.rows().recordCount(), 4);
    });
}

TEST_F(ColumnEditorTest, SumOnANumericColumnAlsoTicksTheFooter)
{
    const bool saved = edit([this](TFrmBaseGridCol& editor) {
        tick(editor, QStringLiteral("S_Price"), "isSum", true);
        // Ticking the sum on numeric S_Price ticks the footer as well; the reverse does not hold,
        // as the next check shows.
        EXPECT_TRUE(editor.rows().field(QStringLiteral("isFooter")).asBoolean());
        tick(editor, QStringLiteral("S_Price"), "isSum", false);
        EXPECT_TRUE(editor.rows().field(QStringLiteral("isFooter")).asBoolean()) << "unticking the sum keeps the footer";
        tick(editor, QStringLiteral("S_Price"), "isSum", true);
        editor.save();
    });
    EXPECT_TRUE(saved);
    // A numeric sum raises no message, unlike the text-column case below.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_NE(stored("S_Price", "isSum").toInt(), 0);
    EXPECT_NE(stored("S_Price", "isFooter").toInt(), 0);
}

TEST_F(ColumnEditorTest, SumOnATextColumnIsRefusedOnce)
{
    edit([this](TFrmBaseGridCol& editor) {
        // G_Name has DataType 1, so the tick is refused: both flags stay clear and exactly one
        // prompt is recorded.
        tick(editor, QStringLiteral("G_Name"), "isSum", true);
        EXPECT_FALSE(editor.rows().field(QStringLiteral("isSum")).asBoolean());
        EXPECT_FALSE(editor.rows().field(QStringLiteral("isFooter")).asBoolean());
    });
    ASSERT_EQ(client.ui.prompter->prompts.size(), 1);
    EXPECT_EQ(client.ui.prompter->prompts[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(client.ui.prompter->prompts[0].text, NotNumeric);
}

TEST_F(ColumnEditorTest, EscapeDropsTheChangesAndAnswersFalse)
{
    const bool saved = edit([](TFrmBaseGridCol& editor) {
        QAbstractItemModel* model = editor.grid().view()->model();
        // Row 1 is G_Name by ShowOrder; the change is only held in the dataset until a save.
        ASSERT_TRUE(model->setData(model->index(1, editor.grid().columnOfField(QStringLiteral("UserTitle"))),
                                   QStringLiteral("商品名称")));
        // Escape closes the dialog without writing, so EditGridColumns answers false and the held
        // title never reaches dit_Grid.
        QTest::keyClick(&editor, Qt::Key_Escape);
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(stored("G_Name", "UserTitle").isNull());
}

TEST_F(ColumnEditorTest, F4WritesEveryHeldChange)
{
    const bool saved = edit([](TFrmBaseGridCol& editor) {
        QAbstractItemModel* model = editor.grid().view()->model();
        const int title = editor.grid().columnOfField(QStringLiteral("UserTitle"));
        ASSERT_TRUE(model->setData(model->index(0, title), QStringLiteral("商品编号")));
        ASSERT_TRUE(model->setData(model->index(1, title), QStringLiteral("商品名称")));
        tick(editor, QStringLiteral("G_ID"), "isShow1", false);
        // F4 is only delivered to an active window with the grid focused; without these steps the
        // key press would not reach the editor and nothing would be written.
        QApplication::setActiveWindow(&editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        editor.grid().view()->setFocus();
        QTest::keyClick(editor.grid().view(), Qt::Key_F4);
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(stored("G_ID", "UserTitle").toString(), QStringLiteral("商品编号"));
    EXPECT_EQ(stored("G_Name", "UserTitle").toString(), QStringLiteral("商品名称"));
    // The untick of isShow1 is stored as 0, beside the two title changes made on other rows.
    EXPECT_EQ(stored("G_ID", "isShow1").toInt(), 0);
}

TEST_F(ColumnEditorTest, EmptyKeyOpensNoWindow)
{
    // An empty key ends the call before any dialog is shown.
    EXPECT_FALSE(client.session.EditGridColumns(QString()));
    EXPECT_TRUE(client.ui.runner->shown.isEmpty());
}

TEST_F(ColumnEditorTest, NewRowsInDesignModeBelongToTheKey)
{
    edit([](TFrmBaseGridCol& editor) {
        editor.toggleDesignMode();
        // A row inserted in design mode takes Key as TableName, DataType 1 and isEdit false
        // without being told; the test sets only FileName.
        editor.findChild<QPushButton*>(QStringLiteral("nbInsert"))->click();
        ClientDataset& rows = editor.rows();
        rows.field(QStringLiteral("FileName")).setAsString(QStringLiteral("G_Unit"));
        EXPECT_EQ(rows.field(QStringLiteral("TableName")).asString(), Key);
        EXPECT_EQ(rows.field(QStringLiteral("DataType")).asInteger(), 1);
        EXPECT_FALSE(rows.field(QStringLiteral("isEdit")).asBoolean());
        editor.save();
    });
    // After save the new row is found in dit_Grid under Key with its default DataType.
    EXPECT_EQ(stored("G_Unit", "DataType").toInt(), 1);
}

TEST_F(ColumnEditorTest, ImportCopiesFromTheOnlyRowOfTheSameField)
{
    // The quote inside the source key means the import has to pass the key through quoting or a
    // parameter to find its rows.
    const QString source = QStringLiteral("Frm'Source");
    // G_Name has one row under the source key, so its listed columns are copied; UserTitle is set
    // here to show that it is not among them.
    localSql(QStringLiteral("insert into dit_Grid(TableName,FileName,FileTitle,ShowOrder,DataType,isEdit,isShow1,isCursor,"
                            "ReadOnly,GridWidth1,UserTitle) values(?,'G_Name','品名',9,3,1,0,0,1,222,'不复制')"),
             {source});
    // Two rows of G_ID: no single source, so G_ID stays as it is.
    addRow(source, "G_ID", "甲", 5, 1, true);
    // With two G_ID rows under the source no single row can be copied from, so G_ID keeps the
    // fixture's values.
    addRow(source, "G_ID", "乙", 6, 1, true);
    const bool saved = edit([&](TFrmBaseGridCol& editor) {
        editor.toggleDesignMode();
        editor.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(source);
        editor.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        // The import writes to the database and shows ImportDone, yet it neither marks the editor
        // saved nor closes it.
        EXPECT_FALSE(editor.Saved());
        EXPECT_TRUE(editor.isVisible());
    });
    EXPECT_FALSE(saved) << "the import does not count as saving";
    EXPECT_EQ(messages(), QStringList{ImportDone});
    EXPECT_EQ(stored("G_Name", "FileTitle").toString(), QStringLiteral("品名"));
    EXPECT_EQ(stored("G_Name", "ShowOrder").toInt(), 9);
    EXPECT_EQ(stored("G_Name", "DataType").toInt(), 3);
    EXPECT_EQ(stored("G_Name", "isShow1").toInt(), 0);
    EXPECT_NE(stored("G_Name", "ReadOnly").toInt(), 0);
    EXPECT_EQ(stored("G_Name", "GridWidth1").toInt(), 222);
    EXPECT_TRUE(stored("G_Name", "UserTitle").isNull()) << "only the listed columns are copied";
    // G_ID still has the FileTitle the fixture gave it.
    EXPECT_EQ(stored("G_ID", "FileTitle").toString(), QStringLiteral("编号"));
}

TEST_F(ColumnEditorTest, ImportFromAnEmptyKeyStillWritesTheHeldChanges)
{
    edit([this](TFrmBaseGridCol& editor) {
        QAbstractItemModel* model = editor.grid().view()->model();
        ASSERT_TRUE(model->setData(model->index(0, editor.grid().columnOfField(QStringLiteral("UserTitle"))),
                                   QStringLiteral("编码")));
        editor.toggleDesignMode();
        editor.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("FrmNobody"));
        // Importing from a key with no rows still writes the held UserTitle change and reports
        // ImportDone.
        editor.importSettings();
        EXPECT_EQ(messages(), QStringList{ImportDone});
        editor.findChild<QLineEdit*>(QStringLiteral("Edit2"))->clear();
        // With Edit2 empty the import does nothing: no second message appears.
        editor.importSettings();
        EXPECT_EQ(messages().size(), 1) << "no key: nothing happens";
    });
    EXPECT_EQ(stored("G_ID", "UserTitle").toString(), QStringLiteral("编码"));
}

class FilterEditorTest : public GridSessionTest {
protected:
    // The script is queued first for the same reason as in edit; the EditFilterFields call fixes
    // the window id to FrmBaseGoods.
    void open(const std::function<void(TFrmFrmFind&)>& work)
    {
        client.ui.runner->scripts << [work](QDialog& dialog) { work(static_cast<TFrmFrmFind&>(dialog)); };
        client.session.EditFilterFields(QStringLiteral("FrmBaseGoods"));
    }
};

TEST_F(FilterEditorTest, NewRowsBelongToTheWindowAndOkStoresThem)
{
    // Rows are inserted against iOrder, yet the editor lists G_ID first, so the listing follows
    // iOrder.
    serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth) "
                             "values('FrmBaseGoods',2,'G_Name','名称',1,120)"));
    serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth) "
                             "values('FrmBaseGoods',1,'G_ID','编号',1,120)"));
    open([this](TFrmFrmFind& editor) {
        ClientDataset& rows = editor.rows();
        ASSERT_EQ(rows.recordCount(), 2);
        EXPECT_EQ(rows.row(0).field(QStringLiteral("FieldName")).asString(), QStringLiteral("G_ID"));
        // Storing without changes shows no message.
        editor.store();
        EXPECT_TRUE(messages().isEmpty()) << "nothing to store";
        // An appended row takes the window id as RID and 120 as iWidth without being told.
        rows.append();
        EXPECT_EQ(rows.field(QStringLiteral("RID")).asString(), QStringLiteral("FrmBaseGoods"));
        EXPECT_EQ(rows.field(QStringLiteral("iWidth")).asInteger(), 120);
        rows.field(QStringLiteral("FieldName")).setAsString(QStringLiteral("S_Price"));
        rows.field(QStringLiteral("DataType")).setAsInteger(2);
        // OK stores the new row (message 1029, three rows on the server) but leaves the editor
        // open.
        editor.findChild<QPushButton*>(QStringLiteral("sptOK"))->click();
        EXPECT_TRUE(editor.isVisible()) << "the editor stays open";
    });
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from S_FrmFilter where RID='FrmBaseGoods'")).toInt(), 3);
}

TEST_F(FilterEditorTest, RejectedRowsStayWithMessage1030)
{
    serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName) values('FrmBaseGoods',1,'G_ID')"));
    open([this](TFrmFrmFind& editor) {
        ClientDataset& rows = editor.rows();
        // The local edit is posted to the dataset but not yet applied to the server.
        rows.edit();
        rows.field(QStringLiteral("FieldTitle")).setAsString(QStringLiteral("编号"));
        rows.post();
        // Another workstation changed the title meanwhile: the apply finds the row no more.
        serverSql(QStringLiteral("update S_FrmFilter set FieldTitle='代码'"));
        // The apply no longer matches the row, so the change stays pending, the field keeps its
        // local value and message 1030 is shown.
        editor.store();
        EXPECT_TRUE(rows.hasChanges());
        EXPECT_EQ(rows.field(QStringLiteral("FieldTitle")).asString(), QStringLiteral("编号"));
    });
    EXPECT_EQ(messages(), QStringList{message("1030")});
}

TEST_F(FilterEditorTest, OnlySystemOperatorsMayEditTheDefinitions)
{
    // Without the system flag no dialog opens and message 0011 is shown instead.
    client.session.UserIsSys = false;
    client.session.EditFilterFields(QStringLiteral("FrmBaseGoods"));
    EXPECT_TRUE(client.ui.runner->shown.isEmpty());
    EXPECT_EQ(messages(), QStringList{message("0011")});
}

} // namespace
