// The template designer: its working copy, the lists it fills from a table of the data file and
// from a sheet's titles, the matches, storing, "另存模版" into the template folder, and the window's
// messages; a template it made serves the import.
#include "excel/ExcelTestSupport.h"
#include "grids/GridTestSupport.h"

#include "framework/excel/ExcelImport.h"
#include "framework/excel/TemplateDesign.h"
#include "framework/excel/USet.h"
#include "framework/grids/DataGrid.h"
#include "settings/Home.h"

#include <QComboBox>
#include <QTemporaryDir>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

// Fixture on the grid session base. Its helpers read a dataset column as text, write a sample
// sheet, match a table column to a sheet title, and build paths in the template folder. The
// temporary folder holds the sample sheets and the paths that must stay outside the template
// folder.
class TemplateDesignTest : public GridSessionTest {
protected:
    // Reads the named field of every record, from the first up to recordCount, as text, so a whole
    // list of the designer can be compared with one QStringList.
    QStringList column(ClientDataset& rows, const char* field)
    {
        QStringList values;
        for (int row = 0; row < rows.recordCount(); ++row)
            values << rows.row(row).field(QString::fromLatin1(field)).asString();
        return values;
    }

    QString sampleSheet()
    {
        // The sheet goes into the temporary folder. Its title row has an empty third cell before a
        // fourth title, so a reader that stops at the first empty title lists only two titles. The
        // data row fills only those two columns.
        const QString path = folder.filePath(QStringLiteral("样表.xlsx"));
        writeRows(path, {{QStringLiteral("商品编号"), QStringLiteral("商品名称"), QVariant(), QStringLiteral("备注")},
                         {QStringLiteral("X1"), QStringLiteral("绿茶")}});
        return path;
    }

    // Matches the table column to the sheet title, each chosen by its text.
    bool match(TemplateDesign& design, const char* field, const char* title)
    {
        // locate moves the current record of each list, and addMatch pairs the two current
        // records. A failed locate is reported here, but addMatch still runs on whatever record
        // was current. The result is returned rather than expected, so a test can check a refused
        // match as well as an accepted one.
        EXPECT_TRUE(design.tableColumns().locate(QStringLiteral("Field"), QString::fromLatin1(field)));
        EXPECT_TRUE(design.sheetTitles().locate(QStringLiteral("XColTitle"), QString::fromUtf8(title)));
        return design.addMatch();
    }

    // Builds a writable path under the Exel folder of the home. The name is read as UTF-8 so
    // Chinese template names pass through, and no extension is added here.
    QString exel(const char* name) const { return Home::pathForWriting(QStringLiteral("Exel/") + QString::fromUtf8(name)); }

    QTemporaryDir folder;
};

TEST_F(TemplateDesignTest, WorkingCopyListsMatchesAndStoring)
{
    TemplateDesign design;
    design.openWorkingCopy();
    EXPECT_TRUE(QFileInfo::exists(workingCopyPath()));
    // Saving with no table chosen is refused with NoTable.
    EXPECT_EQ(design.save(QString()), TemplateDesign::SaveOutcome::NoTable);

    const DataFileCatalog catalog(databasePath());
    EXPECT_TRUE(catalog.tables().contains(QStringLiteral("B_Goods")));
    // The column list comes from the catalog, and the designer's table list must then hold exactly
    // those names in the same order.
    design.chooseTable(QStringLiteral("B_Goods"), catalog.columns(QStringLiteral("B_Goods")));
    EXPECT_EQ(column(design.tableColumns(), "Field"), catalog.columns(QStringLiteral("B_Goods")));
    EXPECT_TRUE(column(design.tableColumns(), "Field").contains(QStringLiteral("G_Name")));
    design.readSheetTitles(readFirstSheet(sampleSheet()));
    EXPECT_EQ(column(design.sheetTitles(), "XColTitle"), (QStringList{"商品编号", "商品名称"})) << "up to the first empty title";
    // XCol holds the 1-based sheet column of each title, as text.
    EXPECT_EQ(column(design.sheetTitles(), "XCol"), (QStringList{"1", "2"}));

    EXPECT_TRUE(match(design, "G_ID", "商品编号"));
    EXPECT_TRUE(match(design, "G_Name", "商品名称"));
    EXPECT_FALSE(match(design, "G_Name", "商品编号")) << "a table column is matched once";
    EXPECT_EQ(column(design.matches(), "Field"), (QStringList{"G_ID", "G_Name"}));
    EXPECT_EQ(column(design.matches(), "XCol"), (QStringList{"1", "2"}));
    // last() makes the G_Name match current, so removeMatch deletes it. Matching G_Name again then
    // succeeds, which shows that removing a match frees its table column.
    design.matches().last();
    design.removeMatch();
    EXPECT_TRUE(match(design, "G_Name", "商品名称"));
    ASSERT_EQ(design.save(QString()), TemplateDesign::SaveOutcome::Saved);

    // The working copy keeps its work for the next use.
    TemplateDesign next;
    // A second designer on the same working copy gets back the matches, the table name in its info
    // record and a table list refilled to the catalog's column count, without chooseTable being
    // called again.
    next.openWorkingCopy();
    EXPECT_EQ(column(next.matches(), "Field"), (QStringList{"G_ID", "G_Name"}));
    EXPECT_EQ(next.info().field(QStringLiteral("TableName")).asString(), QStringLiteral("B_Goods"));
    EXPECT_EQ(next.tableColumns().recordCount(), catalog.columns(QStringLiteral("B_Goods")).size());
}

TEST_F(TemplateDesignTest, SavedAsTheTablesNameTheTemplateServesTheImport)
{
    TemplateDesign design;
    design.openWorkingCopy();
    const DataFileCatalog catalog(databasePath());
    design.chooseTable(QStringLiteral("B_Goods"), catalog.columns(QStringLiteral("B_Goods")));
    const QString sheetFile = sampleSheet();
    design.readSheetTitles(readFirstSheet(sheetFile));
    match(design, "G_ID", "商品编号");
    match(design, "G_Name", "商品名称");
    // The matches are saved to the working copy before the save-as copies it.
    ASSERT_EQ(design.save(QString()), TemplateDesign::SaveOutcome::Saved);

    const QString target = exel("B_Goods.qxl");
    // The chosen name has no extension, and the copy must appear under that name with .qxl added.
    EXPECT_EQ(design.saveAs(exel("B_Goods")), TemplateDesign::CopyOutcome::Copied) << "the extension is added";
    const QList<TemplateColumn> columns = readTemplateColumns(target);
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[1].field, QStringLiteral("G_Name"));
    // The sheet column is read back as an integer: 2 for the second title.
    EXPECT_EQ(columns[1].sheetColumn, 2);

    // The template's columns drive a real import of the same sheet over the client's socket
    // connection. The committed row X1 must carry the name from the sheet's second column.
    const ImportResult result =
        ExcelImporter(client.dm.SocketCon(), QStringLiteral("B_Goods"), {}).run(readFirstSheet(sheetFile), columns);
    ASSERT_TRUE(result.committed());
    EXPECT_EQ(serverValue(QStringLiteral("select G_Name from B_Goods where G_ID='X1'")), QVariant(QStringLiteral("绿茶")));

    // Another save-as never replaces a template, and templates live in their folder only.
    match(design, "S_Price", "商品编号");
    ASSERT_EQ(design.save(QString()), TemplateDesign::SaveOutcome::Saved);
    // Each case is one save-as of the three-match template. The existing target is not replaced. A
    // new name with an upper-case extension is copied. A path in the temporary folder, or one
    // climbing out with "..", is outside the folder. A name starting with a dot, or holding two
    // dots in a row, is refused.
    const struct {
        QString chosen;
        TemplateDesign::CopyOutcome outcome;
    } cases[] = {
        {target, TemplateDesign::CopyOutcome::Exists},
        {exel("商品模版2.QXL"), TemplateDesign::CopyOutcome::Copied},
        {folder.filePath(QStringLiteral("B_Goods.qxl")), TemplateDesign::CopyOutcome::OutsideFolder},
        {templateFolder() + QStringLiteral("/../B_Goods.qxl"), TemplateDesign::CopyOutcome::OutsideFolder},
        {templateFolder() + QStringLiteral("/.hidden.qxl"), TemplateDesign::CopyOutcome::BadName},
        {templateFolder() + QStringLiteral("/a..b.qxl"), TemplateDesign::CopyOutcome::BadName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(design.saveAs(c.chosen), c.outcome) << c.chosen.toStdString();
    // The refused save-as leaves the first copy at two columns, while the new copy has all three.
    EXPECT_EQ(readTemplateColumns(target).size(), 2) << "the first copy is unchanged";
    EXPECT_EQ(readTemplateColumns(exel("商品模版2.QXL")).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("B_Goods.qxl"))));
}

TEST_F(TemplateDesignTest, OpenModeEditsAnExistingTemplate)
{
    const QString path = exel("B_VC.qxl");
    // A one-column template for table B_VC, with sheet column 1 and no fixed value, is written
    // straight into the template folder.
    writeTemplate(path, {{QStringLiteral("VCName"), QStringLiteral("名称"), 1, {}}}, QStringLiteral("B_VC"));
    TemplateDesign design;
    design.open(path);
    EXPECT_EQ(column(design.matches(), "Field"), QStringList{"VCName"});
    // edit opens the current and only match for editing. The text set in FTableName is what the
    // saved file must return as the column's fixed value.
    design.matches().edit();
    design.matches().field(QStringLiteral("FTableName")).setAsString(QStringLiteral("供应商"));
    // In open mode the save goes back to the opened file, which is then read back from the same
    // path.
    ASSERT_EQ(design.save(QString()), TemplateDesign::SaveOutcome::Saved);
    EXPECT_EQ(readTemplateColumns(path).first().fixedValue, QStringLiteral("供应商"));

    QFile notTemplate(exel("other.qxl"));
    ASSERT_TRUE(notTemplate.open(QIODevice::WriteOnly));
    notTemplate.write("not a template");
    notTemplate.close();
    // A file without template content makes open throw TemplateError, and the designer must then
    // report that no template is open.
    EXPECT_THROW(design.open(notTemplate.fileName()), TemplateError);
    EXPECT_FALSE(design.isOpen());
}

TEST_F(TemplateDesignTest, WindowMessages)
{
    {
        TFrmSet window(client.session);
        window.show();
        EXPECT_TRUE(window.connected());
        EXPECT_TRUE(window.listTable().findText(QStringLiteral("B_Goods")) >= 0);
        EXPECT_EQ(window.listTable().currentIndex(), -1) << "no table chosen";
        // With the combo still at -1, saving is refused with exactly one message.
        window.saveData();
        EXPECT_EQ(messages(), QStringList{"请选择表，表不可以为空"});

        // chooseTable takes the combo index of the table, not its name.
        window.chooseTable(window.listTable().findText(QStringLiteral("B_Goods")));
        window.ReadSheetTitles(sampleSheet());
        match(window.design(), "G_ID", "商品编号");
        window.saveData();
        EXPECT_EQ(messages().last(), QStringLiteral("保存成功!"));
        // The scripted file dialog answers with this path at each save-as.
        client.ui.files->name = exel("B_Goods.qxl");
        window.saveAsTemplate();
        // The second save-as to the same name must report message 9165.
        window.saveAsTemplate();
        EXPECT_EQ(messages().last(), message("9165"));
        client.ui.files->name = folder.filePath(QStringLiteral("elsewhere.qxl"));
        window.saveAsTemplate();
        // A name outside the template folder reports message 9164.
        EXPECT_EQ(messages().last(), message("9164"));
        window.ReadSheetTitles(folder.filePath(QStringLiteral("missing.xlsx")));
        // A sheet file that does not exist reports message 9160.
        EXPECT_EQ(messages().last(), message("9160"));
        // The copy made by the first save-as still holds its single match.
        EXPECT_EQ(readTemplateColumns(exel("B_Goods.qxl")).size(), 1);
    }
    // Clearing the prompts leaves messages() with only what the second window says.
    client.ui.prompter->prompts.clear();
    // The data file is moved away only while show runs, so connecting fails. It is moved back at
    // once so the fixture finds it again, yet the window stays disconnected.
    ASSERT_TRUE(QFile::rename(databasePath(), databasePath() + QStringLiteral(".away")));
    TFrmSet window(client.session);
    window.show();
    ASSERT_TRUE(QFile::rename(databasePath() + QStringLiteral(".away"), databasePath()));
    EXPECT_FALSE(window.connected());
    EXPECT_EQ(messages(), QStringList{"无法连接数据库，是否安装sql数据库"});
    // Without a connection the table combo stays empty.
    EXPECT_EQ(window.listTable().count(), 0);
}

} // namespace
