// The windows of the transfer page's last operations: the picture download and the branch stock,
// each over a connection of its own to the head office.
#include "TransferTestSupport.h"

#include "transfer/core/BranchStock.h"
#include "transfer/core/TransferTexts.h"
#include "transfer/window/UFDStore.h"
#include "transfer/window/Uimg.h"

#include "common/ScreenshotSupport.h"
#include "common/ScriptedInteraction.h"
#include "db/Database.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "report/grid/GridExports.h"
#include "schema/LocalDatabases.h"
#include "schema/TransferDemoRows.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;

namespace {

const QString Guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");

class TransferDialogTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        if (HasFatalFailure())
            return;
        server = registeredServer(Guid);
        // The step table pointer is left empty; these tests drive the windows directly.
        transfer = std::make_unique<TransferController>(*server, prompts, TransferOptions{{}, branchClock.function()});
        transfer->setAccount(account());
    }

    db::Database branch() { return schema::openTransferDatabase(transfer->branchDatabase()); }
    QString home(const QString& name) const { return m_site->home().path(name); }

    // Returns an empty array when the file cannot be opened, so a missing file compares equal to
    // "".
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Adds a picture to the head office's imglist, with version going into ftime.
    void picture(const QString& name, const QByteArray& bytes, int version)
    {
        headOfficeDatabase().execute(QStringLiteral("INSERT INTO imglist (filename, imgfile, ftime) VALUES ($1, $2, $3)"),
                                     {name, bytes, version});
    }

    ScriptedInteraction ui;
    std::unique_ptr<ServerController> server;
    std::unique_ptr<TransferController> transfer;
};

TEST_F(TransferDialogTest, PicturesAreFetchedWhenNewOrOfAnotherVersion)
{
    picture(QStringLiteral("a.png"), "A1", 1);
    picture(QStringLiteral("b.png"), "B2", 2);
    picture(QStringLiteral("c.png"), "C-new", 5);
    // A name with a path part must be refused and written nowhere.
    picture(QStringLiteral("../evil.png"), "E", 1);
    {
        db::Database index = db::Database::open(transfer->pictureIndex());
        // The local index has b.png at an older version, and C.PNG at the same version as the head
        // office's c.png but in different case.
        index.exec(u"INSERT INTO imglist (fileName, iTime) VALUES ('b.png', 1), ('C.PNG', 5)");
    }
    QDir().mkpath(home(QStringLiteral("img")));
    for (const auto& [name, bytes] : {std::pair{"b.png", "B-old"}, {"C.PNG", "C-old"}}) {
        QFile file(home(QStringLiteral("img/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TFrmimg dialog(*transfer);
    EXPECT_EQ(dialog.windowTitle(), texts::PicturesTitle);
    EXPECT_EQ(dialog.gauge()->format(), texts::PicturesDownloading);
    dialog.show();
    QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "closed by itself at the end";
    EXPECT_EQ(read(home(QStringLiteral("img/a.png"))), "A1");
    EXPECT_EQ(read(home(QStringLiteral("img/b.png"))), "B2");
    // C.PNG is not fetched, because names match without regard to case and the versions are equal.
    EXPECT_EQ(read(home(QStringLiteral("img/C.PNG"))), "C-old");
    EXPECT_FALSE(QFile::exists(home(QStringLiteral("evil.png"))));
    // Checks both the home folder and the folder above img, where "../evil.png" would land.
    EXPECT_FALSE(QFile::exists(QDir(m_site->home().folder()).filePath(QStringLiteral("evil.png"))));
    EXPECT_TRUE(transfer->log().lines().contains(texts::UnsafeFileName.arg(QStringLiteral("../evil.png"))));
    {
        db::Database index = db::Database::open(transfer->pictureIndex());
        db::Statement versions = index.prepare(u"SELECT group_concat(fileName || ':' || iTime, ' ') FROM "
                                               u"(SELECT * FROM imglist ORDER BY fileName COLLATE BINARY)");
        ASSERT_TRUE(versions.step());
        // The index keeps the stored case "C.PNG", gains a.png, moves b.png to version 2 and has
        // no entry for the refused name. The BINARY collation puts uppercase first.
        EXPECT_EQ(versions.value(0).toString(), QStringLiteral("C.PNG:5 a.png:1 b.png:2"));
    }

    // Fetched once: an unchanged version is not fetched again.
    headOfficeDatabase().execute(QStringLiteral("UPDATE imglist SET imgfile = 'A-changed' WHERE filename = 'a.png'"));
    TFrmimg again(*transfer);
    again.download();
    EXPECT_EQ(read(home(QStringLiteral("img/a.png"))), "A1");
}

TEST_F(TransferDialogTest, SizeTitlesHaveALinePerGroup)
{
    const auto group = [](int sizes, QStringList names) { return SizeGroup{sizes, names}; };
    const struct {
        const char* name;
        QList<SizeGroup> groups;
        QStringList titles;
    } cases[] = {
        {"no groups", {}, {}},
        {"one group", {group(2, {QStringLiteral("S"), QStringLiteral("M")})}, {QStringLiteral("S"), QStringLiteral("M")}},
        {"a second group without a first size",
         {group(1, {QStringLiteral("x")}), group(2, {QString(), QStringLiteral("m")})},
         {QStringLiteral("x|-"), QStringLiteral("-|m")}},
        {"an empty name and a shorter group",
         {group(2, {QStringLiteral("x"), QString()}), group(3, {QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("l")})},
         {QStringLiteral("x|s"), QStringLiteral("-|m"), QStringLiteral("-|l")}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(sizeTitles(row.groups), row.titles) << row.name;

    db::Database database = branch();
    // The duplicate one-size row and the SLen 0 row add no group. The one-size group comes first
    // although it was inserted after the three-size row.
    database.exec(u"INSERT INTO B_GoodsType (SLen, S1, S2, S3) VALUES (3, 's', 'm', 'l'), (1, 'x', NULL, NULL), "
                  u"(1, 'x', NULL, NULL), (0, 'none', NULL, NULL)");
    EXPECT_EQ(sizeTitles(sizeGroups(database)), (QStringList{QStringLiteral("x|s"), QStringLiteral("-|m"), QStringLiteral("-|l")}));
}

TEST_F(TransferDialogTest, ExportNamesTakeTheKindsExtensionUnlessTheyEndInIt)
{
    const struct {
        const char* chosen;
        const char* extension;
        const char* written;
    } cases[] = {
        {"a", "rtf", "a.rtf"},        {"a.RTF", "rtf", "a.RTF"}, {"a.txt", "rtf", "a.txt.rtf"},
        {"a.html", "htm", "a.html.htm"}, {"ahtm", "htm", "ahtm"},  {"b.TXT", "txt", "b.TXT"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(report::exportFileName(QString::fromLatin1(row.chosen), QString::fromLatin1(row.extension)),
                  QString::fromLatin1(row.written))
            << row.chosen;
    }
}

TEST_F(TransferDialogTest, BranchStockIsFoundNarrowedToABranchAndExported)
{
    {
        db::Database database = branch();
        database.exec(u"INSERT INTO L_FD (L_ID, L_Name) VALUES ('FD01', '一分店'), ('FD02', '二分店')");
        database.exec(u"INSERT INTO B_GoodsType (SLen, S1, S2) VALUES (1, 'x', NULL), (2, 's', 'm')");
    }
    headOfficeDatabase().execute(QStringLiteral(
        "INSERT INTO l_storegoodssum (l_id, storeid, g_id, g_name, g_barcode, g_unitrate, s1, s2, s_sum) VALUES "
        "('一分店', '主仓', 'G1', '矿泉水', '690001', 'HH-1', 1, 2, 3), ('二分店', '主仓', 'G1', '矿泉水', NULL, NULL, 4, 5, 9), "
        "('二分店', '主仓', 'G2', '可乐', '690002', 'HH-2', 0, 1, 1)"));

    TFrmFDStore window(*transfer, ui.interaction());
    window.show();
    QHeaderView* header = window.grid()->horizontalHeader();
    const auto title = [&](int column) { return window.grid()->model()->headerData(column, Qt::Horizontal).toString(); };
    // Grid headers join each position's sizes with a line break, where text exports use "|".
    EXPECT_EQ(title(7), QStringLiteral("x\ns"));
    EXPECT_EQ(title(8), QStringLiteral("-\nm"));
    EXPECT_FALSE(header->isSectionHidden(8));
    // S3 is hidden because no group has a third size.
    EXPECT_TRUE(header->isSectionHidden(9)) << "S3: no group has a third size";
    QTreeWidgetItem* all = window.branches()->topLevelItem(0);
    ASSERT_EQ(all->childCount(), 2);
    EXPECT_EQ(all->text(0), texts::AllBranches);

    window.search();
    // Searching with empty text only shows SearchTextMissing.
    EXPECT_EQ(ui.prompter->messages(), QStringList{texts::SearchTextMissing});
    const struct {
        const char* text;
        int rows;
    } searches[] = {{"矿泉", 2}, {"690002", 1}, {"hh-1", 1}, {"nothing", 0}};
    for (const auto& row : searches) {
        QTest::keyClicks(window.searchText(), QString());
        window.searchText()->setText(QString::fromUtf8(row.text));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnFind")), Qt::LeftButton);
        EXPECT_EQ(window.rows().recordCount(), row.rows) << row.text;
    }
    EXPECT_EQ(ui.prompter->messages(), (QStringList{texts::SearchTextMissing, texts::SearchFoundNothing.arg(QStringLiteral("nothing"))}))
        << "a search that finds nothing says so";

    window.searchText()->setText(QStringLiteral("G"));
    window.search();
    // "G" is part of all three goods codes.
    EXPECT_EQ(window.rows().recordCount(), 3);
    // The second branch has two of the three rows; the all-branches root shows all of them again.
    window.showBranch(all->child(1));
    EXPECT_EQ(window.rows().recordCount(), 2);
    window.showBranch(all);
    EXPECT_EQ(window.rows().recordCount(), 3);

    const QString folder = m_site->home().folder();
    const struct {
        StockExport kind;
        const char* chosen;
        const char* written;
    } exports[] = {{StockExport::Word, "out", "out.rtf"},
                   {StockExport::Text, "b.TXT", "b.TXT"},
                   {StockExport::WebPage, "c.txt", "c.txt.htm"},
                   {StockExport::Excel, "d.xls", "d.xlsx"}};
    for (const auto& row : exports) {
        ui.files->name = QDir(folder).filePath(QString::fromLatin1(row.chosen));
        window.exportRows(row.kind);
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QString::fromLatin1(row.written)))) << row.written;
    }
    const QString text = QString::fromUtf8(read(QDir(folder).filePath(QStringLiteral("b.TXT"))));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header line plus one line per row, separated by CRLF.
    ASSERT_EQ(lines.size(), 4);
    // Text exports write the size titles with "|" and leave out the hidden S3 column.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("分店\t仓库\t编码\t货号\t货品名称\t单位\t颜色\tx|s\t-|m\t总量")));
    EXPECT_TRUE(QString::fromUtf8(read(QDir(folder).filePath(QStringLiteral("c.txt.htm")))).contains(QStringLiteral("<td>可乐</td>")));
    EXPECT_TRUE(read(QDir(folder).filePath(QStringLiteral("out.rtf"))).startsWith("{\\rtf1"));
}

TEST_F(TransferDialogTest, BranchStockScreenshot)
{
    {
        pg::Connection database = headOfficeDatabase();
        database.execute(QStringLiteral("DELETE FROM l_fd"));
        headoffice::insertHeadOfficeDemoRows(database, QStringLiteral("secret"));
    }
    registerAs(Guid);
    {
        db::Database database = branch();
        db::Database settings = schema::openTransferDatabase(transfer->settingsDatabase());
        schema::insertBranchDemoRows(database, settings, QStringLiteral("一分店"));
    }
    TFrmFDStore window(*transfer, ui.interaction());
    window.resize(1060, 420);
    window.show();
    window.searchText()->setText(QStringLiteral("HO"));
    window.search();
    // Eight of the demo rows match "HO".
    ASSERT_EQ(window.rows().recordCount(), 8);
    window.branches()->setCurrentItem(window.branches()->topLevelItem(0));
    // Gives the view time to repaint after the selection, before the grab.
    QTest::qWait(50);
    const QImage image = withTitleBar(window.grab().toImage(), window.windowTitle());
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvserver-branch-stock.png");
}

} // namespace
