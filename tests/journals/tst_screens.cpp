// The money journals over the demo data as KVDesk opens them, their Excel keys and every caption
// they show. With KV_SCREENSHOT_DIR set, the picture is written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/journals/tst_journals --gtest_filter='JournalScreens.*'
#include "client/DemoDesk.h"
#include "framework/grids/DateEdit.h"
#include "journals/JournalEditDialog.h"
#include "journals/JournalList.h"
#include "journals/JournalWindows.h"

using namespace kv;
using namespace kv::test;

namespace {

// The base is built with registerJournalWindows; the tests below open journals and ask for their
// Excel requests by command number (2011, 2013, 2014).
class JournalScreens : public DemoDeskTest {
protected:
    JournalScreens() : DemoDeskTest(registerJournalWindows) {}
};

TEST_F(JournalScreens, TheIncomeAndExpensesOfTheDemoWeek)
{
    auto* list = open<JournalList>(2013);
    ASSERT_NE(list, nullptr);
    // The range runs from seven days back to today and must be set before load(); the demo data is
    // expected to give three journal rows in it.
    list->BeginDate().setDate(QDate::currentDate().addDays(-7));
    list->EndDate().setDate(QDate::currentDate());
    list->load();
    ASSERT_EQ(list->TCD().recordCount(), 3) << "rent and utilities in one voucher, bottles sold back";
    // The editor opens the document of the row the list stands on after load, found by its IO_ID;
    // that voucher's own dataset must hold two lines.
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
    // Each pair is a command number and the table its journal must hand to the Excel exchange;
    // allowImport must be false for all three, so none of them offers an import.
    for (const auto& [command, table] : {std::pair{2011, "B_VCInCome"}, {2013, "B_InCome"}, {2014, "P_VIPInCome"}}) {
        const ExcelExchangeRequest seen = excelRequestOf(command);
        EXPECT_EQ(seen.tableName, QLatin1String(table)) << command;
        EXPECT_FALSE(seen.allowImport) << command;
    }
}

TEST_F(JournalScreens, EveryCaptionOfTheJournalsIsInTheCaptionFile)
{
    // Each journal window and its edit dialog is built and shown in turn; any caption line that
    // showing them appends to the caption file comes back, so an empty list means every caption
    // was already in it.
    const QStringList added = captionLinesAddedByShowing(
        {makeWindow<TFrmBaseInCome>, makeWindow<TFrmBaseInComeEdit>, makeWindow<TFrmBaseVCInCome>,
         makeWindow<TFrmBaseVCInComeEdit>, makeWindow<TFrmBaseVIPInCome>, makeWindow<TFrmBaseVIPInComeEdit>});
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u' ').toStdString();
}

} // namespace
