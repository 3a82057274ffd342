// The money journals over the demo data as KVDesk opens them, their Excel keys and every caption
// they show. With KV_SCREENSHOT_DIR set, the picture is written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/journals/tst_journals --gtest_filter='JournalScreens.*'
#include "client/DeskTestSupport.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/ExcelExchange.h"
#include "journals/JournalEditDialog.h"
#include "journals/JournalList.h"
#include "journals/JournalWindows.h"
#include "ui/ChineseDesktop.h"

using namespace kv;
using namespace kv::test;

namespace {

class JournalScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        installChineseDesktop(*qApp);
        ASSERT_TRUE(startDesk(w, server, QStringLiteral("00"), [this] { registerJournalWindows(w.frmMain); }));
    }

    void TearDown() override { w.frmMain.Shutdown(); }

    JournalList* open(int command)
    {
        w.frmMain.RunCommand(command);
        auto* list = qobject_cast<JournalList*>(w.frmMain.commands().openedWindow(command));
        EXPECT_NE(list, nullptr) << command;
        return list;
    }

    TestServer server{demoServer()};
    MainWindow w;
};

TEST_F(JournalScreens, TheIncomeAndExpensesOfTheDemoWeek)
{
    JournalList* list = open(2013);
    ASSERT_NE(list, nullptr);
    list->BeginDate().setDate(QDate::currentDate().addDays(-7));
    list->EndDate().setDate(QDate::currentDate());
    list->load();
    ASSERT_EQ(list->TCD().recordCount(), 3) << "rent and utilities in one voucher, bottles sold back";
    TFrmBaseInComeEdit editor(w.session(), w.dm, &w.frmMain);
    editor.setDocumentNo(list->TCD().field(QStringLiteral("IO_ID")).asString());
    editor.show();
    EXPECT_EQ(editor.TCD().recordCount(), 2);
    const QImage picture = deskPicture(w, &editor);
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-income.png");
}

TEST_F(JournalScreens, EachJournalHandsItsTableToTheExcelExchangeForExportOnly)
{
    const struct {
        int command;
        const char* table;
    } lists[] = {{2011, "B_VCInCome"}, {2013, "B_InCome"}, {2014, "P_VIPInCome"}};
    for (const auto& row : lists) {
        JournalList* list = open(row.command);
        ASSERT_NE(list, nullptr) << row.command;
        ExcelExchangeRequest seen;
        registerExcelExchange([&](const ExcelExchangeRequest& request) { seen = request; });
        list->exportExcel();
        registerExcelExchange({});
        EXPECT_EQ(seen.tableName, QLatin1String(row.table)) << row.command;
        EXPECT_FALSE(seen.allowImport) << row.command;
    }
}

TEST_F(JournalScreens, EveryCaptionOfTheJournalsIsInTheCaptionFile)
{
    TCanYinPublic& session = w.session();
    TDM& dm = w.dm;
    const QStringList added = captionLinesAddedBy(session, [&] {
        const QList<std::function<TFrmBase*()>> windows = {
            [&] { return new TFrmBaseInCome(session, dm); },    [&] { return new TFrmBaseInComeEdit(session, dm); },
            [&] { return new TFrmBaseVCInCome(session, dm); },  [&] { return new TFrmBaseVCInComeEdit(session, dm); },
            [&] { return new TFrmBaseVIPInCome(session, dm); }, [&] { return new TFrmBaseVIPInComeEdit(session, dm); },
        };
        for (const auto& make : windows) {
            std::unique_ptr<TFrmBase> window(make());
            window->show();
        }
    });
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u' ').toStdString();
}

} // namespace
