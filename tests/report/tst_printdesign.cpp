// The print template window: listing a number's templates, the default template, adding and
// designing templates, printing through the dialog and directly, and what it says when it cannot.
#include "client/ClientTestSupport.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/printing/PrintWithTemplate.h"
#include "framework/printing/TemplateDesigner.h"
#include "framework/printing/TemplateFolder.h"
#include "framework/printing/UPrintDesign.h"
#include "framework/printing/UPrintDesignAdd.h"
#include "report/ReportTestSupport.h"
#include "report/template/PrintTarget.h"
#include "report/template/TemplateFile.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;
using namespace kv::test;
using remote::FieldType;

namespace {

// Prints into a PDF file for the length of a test.
class PdfPrinting {
public:
    // Every job goes to a PDF in a temporary folder while the object lives; the destructor hands
    // setPrintTarget nullptr when done.
    PdfPrinting() { setPrintTarget(target); }
    ~PdfPrinting() { setPrintTarget(nullptr); }
    QTemporaryDir folder;
    // Declared after folder, so the folder exists when its path is taken here, and the target is
    // destroyed before the folder.
    std::shared_ptr<PdfFileTarget> target = std::make_shared<PdfFileTarget>(folder.filePath(QStringLiteral("out.pdf")));
};

// A machine without printers.
class NoPrinter : public PrintTarget {
public:
    // Every print, whatever its pages, reports NoPrinter with an empty second part.
    PrintResult print(const PageModel&, QWidget*, bool) override { return {PrintOutcome::NoPrinter, {}}; }
};

// A title over a master band that prints RMDSTCD.G_Name, so a preview gives the title and then one
// text per detail line.
PrintTemplate titled(const QString& title)
{
    PrintTemplate result;
    TemplateBand& band = result.addBand(BandKind::Title);
    band.items.push_back(TemplateItem::makeText(QRectF(0, 0, 100, 8), title));
    TemplateBand& master = result.addBand(BandKind::Master);
    master.items.push_back(TemplateItem::makeText(QRectF(0, 0, 100, 6), QStringLiteral("[RMDSTCD.G_Name]")));
    return result;
}

class PrintDesign : public ::testing::Test {
protected:
    PrintDesign()
    {
        // The fresh home got the seed templates; this number is ours alone.
        request.templateNumber = QStringLiteral("882012");
        // The caller names its datasets TCDMaster and TCD; templates see them as RMDSTCDMaster and
        // RMDSTCD, as the reportData test below checks.
        request.datasets = {{QStringLiteral("TCDMaster"), master.get()}, {QStringLiteral("TCD"), lines.get()}};
        request.variables = {{QStringLiteral("POSBC"), QStringLiteral("交班内容")}};
        source.setWindowTitle(QStringLiteral("入库单"));
        request.sourceWindow = &source;
    }

    // Built fresh on each call from the session and the current number, so any change to
    // request.templateNumber is picked up.
    TemplateFolder folder() { return TemplateFolder(client.session, request.templateNumber); }

    void writeTemplate(const QString& fileName, const PrintTemplate& printTemplate)
    {
        QDir().mkpath(folder().path());
        // The file name is joined by plain concatenation, so folder().path() ends with a
        // separator; names such as sub/c.kvt land in a subfolder.
        saveTemplate(printTemplate, folder().path() + fileName);
    }

    // default.ini keeps the default template's name, without extension, under section
    // defaultprint, key fileName.
    void writeDefault(const QString& name) { IniFile(folder().path() + QStringLiteral("default.ini")).writeString(QStringLiteral("defaultprint"), QStringLiteral("fileName"), name); }

    // setRequest is called before PrepareForForm. The window is not shown, so tests that only read
    // reportData open no window.
    std::unique_ptr<TFrmPrintDesign> prepared()
    {
        auto window = std::make_unique<TFrmPrintDesign>(client.session);
        window->setRequest(request);
        window->PrepareForForm(request.templateNumber);
        return window;
    }

    std::unique_ptr<TFrmPrintDesign> shown()
    {
        auto window = prepared();
        window->show();
        return window;
    }

    // The message text for a code in the china set, to compare against what the prompter recorded.
    QString message(const char* code) { return client.session.GetMessageText(QStringLiteral("china"), QLatin1String(code)); }
    QStringList messages() const { return client.ui.prompter->messages(); }
    QString errorLog() const
    {
        // errorlog.ini under the session's ini path, read as GBK; this gives an empty string while
        // the file cannot be opened.
        QFile log(client.session.iniPath(QStringLiteral("errorlog.ini")));
        return log.open(QIODevice::ReadOnly) ? fromGbk(log.readAll()) : QString();
    }

    ClientSession client;
    std::unique_ptr<ClientDataset> master = makeDataset({{"BNo"}}, {{QStringLiteral("RK0001")}});
    std::unique_ptr<ClientDataset> lines =
        makeDataset({{"G_Name"}}, {{QStringLiteral("矿泉水")}, {QStringLiteral("绿茶")}});
    QWidget source;
    PrintRequest request;
};

// Shows the window listing a hidden file, a .bak, another extension, a subfolder entry and a
// Chinese name; only top-level .kvt files may appear.
TEST_F(PrintDesign, ListsOnlyTopLevelTemplateFiles)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    writeTemplate(QStringLiteral("b.kvt.bak"), titled(QStringLiteral("B")));
    writeTemplate(QStringLiteral(".hidden.kvt"), titled(QStringLiteral("H")));
    writeTemplate(QStringLiteral("old.frf"), titled(QStringLiteral("F")));
    QDir().mkpath(folder().path() + QStringLiteral("sub"));
    writeTemplate(QStringLiteral("sub/c.kvt"), titled(QStringLiteral("C")));
    writeTemplate(QStringLiteral("中文格式.kvt"), titled(QStringLiteral("中")));

    auto window = shown();
    auto& list = child<QListWidget>(*window, "ListView1");
    auto& chooser = child<QComboBox>(*window, "ComDefault");
    QStringList listed;
    for (int i = 0; i < list.count(); ++i)
        listed << list.item(i)->text();
    // Only a.kvt and 中文格式.kvt remain, shown without the .kvt extension.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a"), QStringLiteral("中文格式")}));
    QStringList choices;
    for (int i = 0; i < chooser.count(); ++i)
        choices << chooser.itemText(i);
    // The default chooser offers the same names in the same order.
    EXPECT_EQ(choices, listed);
}

TEST_F(PrintDesign, AnEmptyFolderShowsNothingAndPrintsNothing)
{
    PdfPrinting printing;
    auto window = shown();
    // Showing the window creates the number's folder when it does not yet exist.
    EXPECT_TRUE(QDir(folder().path()).exists()) << "created when missing";
    EXPECT_EQ(child<QListWidget>(*window, "ListView1").count(), 0);
    EXPECT_TRUE(window->pages().isEmpty());
    // cbtSave previews the selected entry and bsSkinSpeedButton1 prints, as the tests below show;
    // with an empty list, neither prints nor prompts.
    click(*window, "cbtSave");
    click(*window, "bsSkinSpeedButton1");
    EXPECT_EQ(printing.target->jobs(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(PrintDesign, AFolderThatCannotBeMadeLeavesTheWindowEmpty)
{
    // A file takes the path the folder needs, so the folder cannot be made; the window shows empty
    // and stays silent.
    QFile blocker(client.session.iniPath(QStringLiteral("rep/882012")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));   // a file where the folder should be
    blocker.close();
    auto window = shown();
    EXPECT_EQ(child<QListWidget>(*window, "ListView1").count(), 0);
    EXPECT_EQ(child<QComboBox>(*window, "ComDefault").count(), 0);
    EXPECT_TRUE(window->pages().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(PrintDesign, ShowingPreviewsTheDefaultTemplateWithTheCallersData)
{
    // The title reads a bill field and a request variable, so the preview of a shows RK0001 and
    // 交班内容.
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("格式A [RMDSTCDMaster.BNo] [POSBC]")));
    writeTemplate(QStringLiteral("b.kvt"), titled(QStringLiteral("格式B")));
    writeDefault(QStringLiteral("b"));

    auto window = shown();
    // default.ini names b, so showing selects b in the chooser and previews b.kvt with both detail
    // lines.
    EXPECT_EQ(child<QComboBox>(*window, "ComDefault").currentText(), QStringLiteral("b"));
    EXPECT_EQ(window->currentFile(), QStringLiteral("b.kvt"));
    EXPECT_EQ(allTexts(window->pages()), (QStringList{"格式B", "矿泉水", "绿茶"}));
    // The group box takes its title from the source window given in the request.
    EXPECT_EQ(window->findChild<QGroupBox*>()->title(), QStringLiteral("入库单"));

    auto& list = child<QListWidget>(*window, "ListView1");
    list.setCurrentRow(0);
    click(*window, "cbtSave");
    EXPECT_EQ(window->currentFile(), QStringLiteral("a.kvt"));
    EXPECT_EQ(allTexts(window->pages()).front(), QStringLiteral("格式A RK0001 交班内容"));

    // Enter on the list previews too.
    list.setCurrentRow(1);
    list.setFocus();
    // Return on the list previews the selected row, just as cbtSave does.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(window->currentFile(), QStringLiteral("b.kvt"));
}

TEST_F(PrintDesign, WithoutADefaultThePreviewStaysEmptyAndTheKeyIsRecorded)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    auto window = shown();
    EXPECT_TRUE(window->pages().isEmpty());
    // After showing with no default set, reading the key gives the text fileName, the value the
    // window records.
    EXPECT_EQ(IniFile(folder().path() + QStringLiteral("default.ini")).readString(QStringLiteral("defaultprint"), QStringLiteral("fileName")),
              QStringLiteral("fileName"));
}

TEST_F(PrintDesign, ChoosingTheDefaultStoresItOnlyWhenItChanges)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    writeTemplate(QStringLiteral("b.kvt"), titled(QStringLiteral("B")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    const QString ini = folder().path() + QStringLiteral("default.ini");
    const QDateTime before = QFileInfo(ini).lastModified();
    // A pause so that any rewrite would show a newer time; choosing the current default must leave
    // the file untouched.
    QTest::qWait(20);
    window->chooseDefault(QStringLiteral("a"));
    EXPECT_EQ(QFileInfo(ini).lastModified(), before);
    window->chooseDefault(QStringLiteral("b"));
    // Choosing a different name writes it as the new default.
    EXPECT_EQ(folder().defaultName(), QStringLiteral("b"));
}

TEST_F(PrintDesign, PrintingGoesThroughTheDialogAndCloses)
{
    PdfPrinting printing;
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    click(*window, "bsSkinSpeedButton1");
    EXPECT_EQ(printing.target->jobs(), 1);
    // Printing from the window goes through the print dialog, then the window closes with
    // Accepted.
    EXPECT_TRUE(printing.target->lastJobHadDialog());
    EXPECT_TRUE(QFile::exists(printing.target->path()));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(PrintDesign, PrintingWithoutAPrinterSaysSo)
{
    // The target is swapped in before showing and cleared after the click, so the fixture's other
    // tests are unaffected.
    setPrintTarget(std::make_shared<NoPrinter>());
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    click(*window, "bsSkinSpeedButton1");
    setPrintTarget(nullptr);
    ASSERT_EQ(messages().size(), 1);
    // Exactly one prompt: the 9152 message.
    EXPECT_EQ(messages().front(), message("9152"));
}

TEST_F(PrintDesign, EscapeForgetsTheTemplateAndCloses)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    ASSERT_FALSE(window->currentFile().isEmpty());
    // Escape clears the current file as well as closing the window.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->currentFile().isEmpty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PrintDesign, DirectPrintingUsesTheDefaultWithoutADialog)
{
    PdfPrinting printing;
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("直接打印")));
    writeDefault(QStringLiteral("a"));
    request.direct = true;
    // With direct set, the session's PrintWithTemplate prints the default template with no dialog
    // and shows no window.
    installTemplatePrinting(client.session);
    client.session.PrintWithTemplate(request);
    EXPECT_EQ(printing.target->jobs(), 1);
    EXPECT_FALSE(printing.target->lastJobHadDialog());
    EXPECT_TRUE(client.ui.runner->shown.isEmpty()) << "the window is never shown";
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(PrintDesign, DirectPrintingThatCannotPrintSaysSoAndLogsIt)
{
    PdfPrinting printing;
    request.direct = true;
    struct Case {
        const char* why;
        std::function<void()> arrange;
        const char* code;
    };
    // Each case sets up one broken state and expects one message beginning with that code's text,
    // also written to the error log.
    const Case cases[] = {
        {"no default.ini", [] {}, "9150"},
        {"an empty default", [this] { writeDefault(QString()); }, "9150"},
        {"a default whose file is gone", [this] { writeDefault(QStringLiteral("gone")); }, "9151"},
        {"a default that leaves the folder",
         [this] {
             // This template lands in the parent of the number's folder; a default that points
             // there counts as missing, like a deleted file.
             writeTemplate(QStringLiteral("../outside.kvt"), titled(QStringLiteral("X")));
             writeDefault(QStringLiteral("../outside"));
         },
         "9151"},
        {"a file that is no template",
         [this] {
             QFile broken(folder().path() + QStringLiteral("broken.kvt"));
             ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
             // A file with the template extension whose contents are not a template.
             broken.write("not a template");
             broken.close();
             writeDefault(QStringLiteral("broken"));
         },
         "9155"},
    };
    for (const Case& row : cases) {
        // Only prompts reset per case; the folder and default.ini stay, and each arrange
        // overwrites the default.
        client.ui.prompter->prompts.clear();
        QDir().mkpath(folder().path());
        row.arrange();
        runPrintTemplate(client.session, request);
        EXPECT_EQ(printing.target->jobs(), 0) << row.why;
        ASSERT_EQ(messages().size(), 1) << row.why;
        // startsWith allows detail appended after the code's text.
        EXPECT_TRUE(messages().front().startsWith(message(row.code))) << row.why;
        EXPECT_TRUE(errorLog().contains(message(row.code))) << row.why;
    }

    // Finally a valid default with no printer: only the 9152 message, which is also logged.
    setPrintTarget(std::make_shared<NoPrinter>());
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("A")));
    writeDefault(QStringLiteral("a"));
    client.ui.prompter->prompts.clear();
    runPrintTemplate(client.session, request);
    setPrintTarget(nullptr);
    EXPECT_EQ(messages(), QStringList{message("9152")});
    EXPECT_TRUE(errorLog().contains(message("9152")));
}

TEST_F(PrintDesign, TemplatesSeeTheCallersNamedDatasetsAndTheSessionsVariables)
{
    // A nameless dataset and a null one both stay out of the report data, leaving only the two
    // named ones.
    request.datasets.push_back({QString(), lines.get()});                 // no name: not offered
    request.datasets.push_back({QStringLiteral("Nothing"), nullptr});
    client.session.CompanyName = QStringLiteral("示范休闲会所");
    client.session.LocalCompanyTel = QStringLiteral("020-1");
    auto window = prepared();
    const ReportData& data = window->reportData();
    ASSERT_EQ(data.datasets.size(), 2u);
    EXPECT_EQ(data.datasets[0].name, QStringLiteral("RMDSTCDMaster"));
    EXPECT_EQ(data.datasets[1].name, QStringLiteral("RMDSTCD"));
    // The main dataset is index 1, the detail, which is the last of the two.
    EXPECT_EQ(data.mainDataset(), 1);

    const QVariantMap& variables = data.variables;
    EXPECT_EQ(variables.value(QStringLiteral("CompanyName")), QStringLiteral("示范休闲会所"));
    EXPECT_EQ(variables.value(QStringLiteral("CompanyTel1")), QStringLiteral("020-1"));
    EXPECT_EQ(variables.value(QStringLiteral("POSBC")), QStringLiteral("交班内容"));
    EXPECT_EQ(variables.value(QStringLiteral("wellcome")), QStringLiteral("欢迎使用凯维软件，管理软件专家，因为专注，所以专业！"));
    // These variables exist with empty values, so templates naming them print nothing instead of
    // reporting an unknown name.
    for (const char* empty : {"CompanyFMan", "CompanyPostCode", "CompanyCardNo", "golPub.CompanyBank", "CompanyBankNo",
                              "CompanyBankAddr", "CompanyRemark"}) {
        ASSERT_TRUE(variables.contains(QLatin1String(empty))) << empty;
        EXPECT_EQ(variables.value(QLatin1String(empty)), QString()) << empty;
    }
}

TEST_F(PrintDesign, ATemplateNumberIsAWholeNumber)
{
    // Empty, letters, path parts and a leading space all throw invalid_argument; only digits pass.
    for (const char* number : {"", "88a", "../882012", "8830092/..", " 1"}) {
        request.templateNumber = QLatin1String(number);
        EXPECT_THROW(runPrintTemplate(client.session, request), std::invalid_argument) << number;
    }
}

// ---- adding templates ---------------------------------------------------------------------------

class AddingTemplates : public PrintDesign {
protected:
    // Answers the new-template dialog, then leaves the designer with whatever it was given.
    void answerAdd(const QString& name, bool blank)
    {
        // The next dialog shown runs this script: it fills the name, picks copy (0) or blank (1),
        // and confirms.
        client.ui.runner->scripts << [name, blank](QDialog& dialog) {
            setText(dialog, "edtPath", name);
            child<RadioGroup>(dialog, "RadioGroup1").setItemIndex(blank ? 1 : 0);
            click(dialog, "btnOK");
        };
    }
};

TEST_F(AddingTemplates, RefusesNamesThatLeaveTheFolder)
{
    auto window = shown();
    const struct {
        const char* name;
        const char* code;
    } cases[] = {{"", "1069"},          {"a/b", "9154"},  {"a\\b", "9154"},   {"..", "9154"},      {"x..y", "9154"},
                 {".hidden", "9154"},   {"tab\there", "9154"}, {"line\nbreak", "9154"}};
    for (const auto& row : cases) {
        client.ui.prompter->prompts.clear();
        bool stayedOpen = false;
        client.ui.runner->scripts << [&](QDialog& dialog) {
            setText(dialog, "edtPath", QString::fromUtf8(row.name));
            click(dialog, "btnOK");
            // Read right after the click, while the script still holds the dialog; a refused name
            // keeps it open.
            stayedOpen = dialog.isVisible();
        };
        click(*window, "bsSkinSpeedButton3");
        EXPECT_TRUE(stayedOpen) << row.name;
        EXPECT_EQ(messages(), QStringList{message(row.code)}) << row.name;
    }
    // Afterwards only default.ini, written on showing, is in the folder, no template reached the
    // parent, and the designer never opened.
    EXPECT_EQ(QDir(folder().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("default.ini")});
    EXPECT_EQ(QDir(folder().path() + QStringLiteral("..")).entryList({QStringLiteral("*.kvt")}), QStringList());
    EXPECT_EQ(client.ui.runner->shown.count(QStringLiteral("FrmTemplateDesign")), 0);
}

TEST_F(AddingTemplates, ACopyStartsAsTheTemplateOnShowAndOpensTheDesignerOnce)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("原格式")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    answerAdd(QStringLiteral("副本"), false);
    click(*window, "bsSkinSpeedButton3");

    // The add dialog and then the designer, each shown once.
    EXPECT_EQ(client.ui.runner->shown, (QStringList{"FrmPrintDesignAdd", "FrmTemplateDesign"}));
    // The copy matches the template previewed on show; it is then listed, selected and previewed,
    // while the default stays a.
    EXPECT_EQ(loadTemplate(folder().filePath(QStringLiteral("副本"))), titled(QStringLiteral("原格式")));
    EXPECT_EQ(child<QListWidget>(*window, "ListView1").count(), 2);
    EXPECT_EQ(child<QListWidget>(*window, "ListView1").currentItem()->text(), QStringLiteral("副本"));
    EXPECT_EQ(window->currentFile(), QStringLiteral("副本.kvt"));
    EXPECT_EQ(child<QComboBox>(*window, "ComDefault").currentText(), QStringLiteral("a"));
}

TEST_F(AddingTemplates, ABlankTemplateStartsEmpty)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("原格式")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    answerAdd(QStringLiteral("空白"), true);
    click(*window, "bsSkinSpeedButton3");
    // Choosing blank gives a default-constructed template.
    EXPECT_EQ(loadTemplate(folder().filePath(QStringLiteral("空白"))), PrintTemplate());
    EXPECT_EQ(client.ui.runner->shown.count(QStringLiteral("FrmTemplateDesign")), 1);
}

TEST_F(AddingTemplates, AnExistingNameKeepsItsContentAndOpensIt)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("原格式")));
    writeTemplate(QStringLiteral("b.kvt"), titled(QStringLiteral("已有的格式")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    answerAdd(QStringLiteral("b"), true);
    PrintTemplate opened;
    // A second script runs in the designer and captures what it opened: the existing b, not a
    // blank template, though blank was chosen.
    client.ui.runner->scripts << [&](QDialog& dialog) { opened = static_cast<TemplateDesigner&>(dialog).printTemplate(); };
    click(*window, "bsSkinSpeedButton3");
    EXPECT_EQ(opened, titled(QStringLiteral("已有的格式")));
    EXPECT_EQ(loadTemplate(folder().filePath(QStringLiteral("b"))), titled(QStringLiteral("已有的格式")));
}

TEST_F(AddingTemplates, TheAddDialogForgetsItsChoiceEachTimeItIsShown)
{
    // chosen() is true after confirm and false once the dialog is shown again, so one showing's
    // choice never carries into the next.
    TFrmPrintDesignAdd dialog(client.session);
    dialog.show();
    setText(dialog, "edtPath", QStringLiteral("x"));
    dialog.confirm();
    EXPECT_TRUE(dialog.chosen());
    dialog.show();
    EXPECT_FALSE(dialog.chosen());
}

// ---- designing ------------------------------------------------------------------------------------

TEST_F(PrintDesign, DesigningSavesToTheSameFileAndPreviewsTheResult)
{
    writeTemplate(QStringLiteral("a.kvt"), titled(QStringLiteral("旧标题")));
    writeDefault(QStringLiteral("a"));
    auto window = shown();
    // Selects the title's first item, replaces its text, inserts a field at the cursor, then saves
    // before closing, so closing asks nothing.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& designer = static_cast<TemplateDesigner&>(dialog);
        designer.select({TemplateDesigner::Selection::Kind::Item, BandKind::Title, 0});
        auto& text = child<QPlainTextEdit>(designer, "propText");
        text.selectAll();
        text.insertPlainText(QStringLiteral("单号："));
        designer.insertIntoText(QStringLiteral("[RMDSTCDMaster.BNo]"));
        EXPECT_TRUE(designer.isModified());
        click(designer, "btnSave");
        click(designer, "btnClose");
    };
    // bsSkinSpeedButton2 opens the designer on the current file, a.kvt.
    click(*window, "bsSkinSpeedButton2");
    EXPECT_EQ(loadTemplate(folder().filePath(QStringLiteral("a"))).bands.front().items.front().text,
              QStringLiteral("单号：[RMDSTCDMaster.BNo]"));
    // After the designer closes, the preview is rebuilt from the saved file and shows the bill
    // number.
    EXPECT_EQ(allTexts(window->pages()).front(), QStringLiteral("单号：RK0001"));
    EXPECT_TRUE(client.ui.prompter->questions().isEmpty()) << "saved, so nothing to ask";
}

} // namespace
