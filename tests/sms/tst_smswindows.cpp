// The SMS program's windows, worked as the staff would: the send window and its loop (on a
// simulated modem and end to end on the fake modem), the contact list with the member import, the
// phrases, the send log and the modem settings.
#include "SmsTestSupport.h"

#include "common/ScreenshotSupport.h"
#include "devices/DevicePorts.h"
#include "devices/SerialSmsModem.h"
#include "framework/grids/DataGrid.h"
#include "modemfake/FakeModem.h"
#include "settings/SettingsStore.h"
#include "sms/PhraseFile.h"
#include "sms/SendQueue.h"
#include "sms/windows/UADDNum.h"
#include "sms/windows/UFastSMS.h"
#include "sms/windows/USend.h"
#include "sms/windows/USendLog.h"
#include "sms/windows/USet.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace kv;
using namespace kv::sms;
using namespace kv::test;

namespace {

// Looks a widget up by object name anywhere under parent and throws instead of returning null, so
// a renamed or missing widget ends the test with an exception that names it rather than a crash on
// a null pointer.
template <typename Widget>
Widget& child(QObject& parent, const char* name)
{
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no widget ") + name);
    return *found;
}

void click(QObject& parent, const char* name)
{
    child<QPushButton>(parent, name).click();
}

// Reads the send window's result list as "phone status" strings, one per top-level row in display
// order, joining column 0 and column 1 with a single space.
QStringList resultRows(TFrmSend& send)
{
    QStringList rows;
    auto& list = child<QTreeWidget>(send, "ListResult");
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows << list.topLevelItem(i)->text(0) + u' ' + list.topLevelItem(i)->text(1);
    return rows;
}

// The fourth field is the selection flag: the first and third contacts are ticked and the second
// is not, so a send reaches exactly two numbers, 13800138000 and 13800138002.
const QList<Contact> ThreeContacts{{QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("13800138000"), true},
                                   {QStringLiteral("李四"), QStringLiteral("女"), QStringLiteral("13800138001"), false},
                                   {QStringLiteral("王五"), QStringLiteral("女"), QStringLiteral("13800138002"), true}};

// A program started on kind 7 (no main database) with a connected simulated modem, in the home
// the test made.
struct StartedProgram : SmsProgram {
    // The settings are written before firstShow so that the start reads kind 7 with no import
    // statements; pauseMs is passed on to the program as the wait after each contact.
    explicit StartedProgram(int pauseMs = 0) : SmsProgram(pauseMs)
    {
        // Kind 7 with no statements keeps the start from needing a main database.
        writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
        EXPECT_TRUE(window().firstShow());
    }
};

} // namespace

TEST(SendWindow, ComposesAndCountsTheMessageForTheCurrentContact)
{
    TempHome home;
    StartedProgram program;
    addContacts(program.main->local(), ThreeContacts);
    TFrmSend& send = *program.main->openSendWindow();
    // Contacts are added to the local database after the window opened, so the grid needs a
    // refresh before it shows them.
    send.contacts().refresh();
    auto& editor = *send.messageEditor();
    editor.setPlainText(QStringLiteral("abc你好"));
    // The count weighs the text: "abc" counts 3 and each of the two Chinese characters counts 2,
    // giving 3 + 2 × 2 = 7 against the 50-character limit.
    EXPECT_EQ(child<QGroupBox>(send, "GroupSMS").title(), QStringLiteral("可输入50汉字，已输入7字"));
    EXPECT_EQ(child<QPlainTextEdit>(send, "SMSPreview").toPlainText(), QStringLiteral("abc你好"));
    child<QCheckBox>(send, "cbSalutation").setChecked(true);
    // With the salutation on, the preview puts the current contact's name and a form of address
    // chosen from the sex field in front of the text, followed by a space.
    EXPECT_EQ(child<QPlainTextEdit>(send, "SMSPreview").toPlainText(), QStringLiteral("张三先生您好 abc你好"));
    // Moving to row 1 alone does not rebuild the preview; the preview button does, which now picks
    // 李四 and the female form of address.
    send.contacts().moveTo(1);
    click(send, "btnPreview");
    EXPECT_EQ(child<QPlainTextEdit>(send, "SMSPreview").toPlainText(), QStringLiteral("李四女士您好 abc你好"));
    click(send, "btnClearSMS");
    EXPECT_TRUE(send.messageText().isEmpty());
    // The window exists once.
    EXPECT_EQ(program.main->openSendWindow(), &send);
    EXPECT_EQ(program.main->mdiArea()->subWindowList().size(), 1);
}

TEST(SendWindow, SendsToTheSelectedContactsLogsEachResultAndPausesAfterEveryContact)
{
    TempHome home;
    StartedProgram program;
    addContacts(program.main->local(), ThreeContacts);
    TFrmSend& send = *program.main->openSendWindow();
    send.contacts().refresh();
    // With holdResults set, each send waits in the simulated modem until answerNext supplies its
    // result, which lets the test look at the window in the middle of a send.
    program.modem.sendResult = 500;   // the second message fails below
    program.modem.holdResults = true;
    send.messageEditor()->setPlainText(QStringLiteral("祝您生日快乐"));
    child<QCheckBox>(send, "cbSalutation").setChecked(true);
    QSignalSpy gauge(&send.queue(), &SendQueue::progressed);
    click(send, "btnSend");
    // Once the loop runs, the message group is disabled and the progress gauge is shown; both are
    // reset at the end of the test.
    EXPECT_TRUE(program.main->isSending());
    EXPECT_FALSE(child<QGroupBox>(send, "GroupSMS").isEnabled());
    EXPECT_TRUE(child<QProgressBar>(send, "Gauge").isVisibleTo(&send));
    // The first send, to 张三, is now held; answering it lets the loop move on past the unselected
    // 李四 to 王五.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.modem.heldCount() == 1; }, 1000));
    program.modem.answerNext(devices::SmsSent);
    // Both conditions are needed: the held count stays at 1 while the answer is taken, so
    // sent.size() reaching 2 shows the second send is the one now held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.modem.heldCount() == 1 && program.modem.sent.size() == 2; }, 1000));
    // Answering 500 instead of SmsSent makes the second message fail, which shows up below as the
    // failure status in the list and in the log.
    program.modem.answerNext(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.main->isSending(); }, 1000));

    ASSERT_EQ(program.modem.sent.size(), 2);
    EXPECT_EQ(program.modem.sent.at(0).text, QStringLiteral("张三先生您好 祝您生日快乐"));
    EXPECT_EQ(program.modem.sent.at(1).phone, QStringLiteral("13800138002"));
    QList<int> steps;
    for (const QList<QVariant>& step : gauge)
        steps << step.at(0).toInt();
    // The gauge counts over all three rows, the skipped 李四 included, and starts at 0, so it
    // reports 0, 1, 2, 3 even though only two messages went out.
    EXPECT_EQ(steps, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(resultRows(send), (QStringList{QStringLiteral("13800138000 成功"), QStringLiteral("13800138002 失败")}));
    // Each result is also stored in MSendLog with the phone, the status and the full text as sent,
    // salutation included, one row per selected contact.
    EXPECT_EQ(texts(program.main->local(), QStringLiteral("select STel & ' ' & SStatus & ' ' & SContent from MSendLog")),
              (QStringList{QStringLiteral("13800138000 成功 张三先生您好 祝您生日快乐"),
                           QStringLiteral("13800138002 失败 王五女士您好 祝您生日快乐")}));
    EXPECT_TRUE(child<QGroupBox>(send, "GroupSMS").isEnabled());
    EXPECT_FALSE(child<QProgressBar>(send, "Gauge").isVisibleTo(&send));
}

TEST(SendWindow, RefusesToSendWithoutAConnectedModemAndIgnoresAnEmptyText)
{
    TempHome home;
    StartedProgram program;
    addContacts(program.main->local(), ThreeContacts);
    TFrmSend& send = *program.main->openSendWindow();
    // With an empty text the send button returns before any check, so not even the missing-modem
    // prompt appears.
    click(send, "btnSend");   // no text: nothing at all
    EXPECT_TRUE(program.desktop.prompter->texts().isEmpty());
    // The modem is made inactive and initModem is run again with an init that gets no answer, so
    // the program now sees no connected modem.
    program.modem.setActive(false);
    program.modem.initResult = devices::SmsInitNoAnswer;
    program.main->initModem();
    send.messageEditor()->setPlainText(QStringLiteral("你好"));
    click(send, "btnSend");
    // The refusal shows exactly one message, and no message reaches the modem.
    EXPECT_EQ(program.desktop.prompter->messages(), QStringList{QStringLiteral("设备连接失败，不可以发送短信！")});
    EXPECT_TRUE(program.modem.sent.isEmpty());
    EXPECT_FALSE(program.main->isSending());
}

TEST(SendWindow, ClosingWhileSendingKeepsTheLoopGoing)
{
    TempHome home;
    StartedProgram program;
    addContacts(program.main->local(), ThreeContacts);
    // The main window is shown so that closing it has a window to hide into the tray.
    program.main->show();
    TFrmSend& send = *program.main->openSendWindow();
    send.contacts().refresh();
    program.modem.holdResults = true;
    send.messageEditor()->setPlainText(QStringLiteral("你好"));
    click(send, "btnSend");
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.modem.heldCount() == 1; }, 1000));
    // While the loop runs the close button leaves the subwindow open, and closing the main window
    // returns false and hides it in the tray instead.
    click(send, "btnClose");                      // does nothing while sending
    EXPECT_FALSE(program.main->mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(program.main->close());          // the main window hides instead
    EXPECT_TRUE(program.main->isInTray());
    program.modem.answerNext(devices::SmsSent);
    // The loop keeps running after both close attempts, so both selected contacts are still sent
    // and logged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.modem.heldCount() == 1 && program.modem.sent.size() == 2; }, 1000));
    program.modem.answerNext(devices::SmsSent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.main->isSending(); }, 1000));
    EXPECT_EQ(texts(program.main->local(), QStringLiteral("select count(*) from MSendLog")), QStringList{QStringLiteral("2")});
    // endedWith staying false shows the program itself was never ended by the close attempts.
    EXPECT_FALSE(program.endedWith);
}

TEST(SendWindow, ListCommandsChangeTheTableAtOnce)
{
    TempHome home;
    StartedProgram program;
    addContacts(program.main->local(), ThreeContacts);
    TFrmSend& send = *program.main->openSendWindow();
    send.contacts().refresh();
    remote::Connection& local = program.main->local();
    const QString selected = QStringLiteral("select CName from MClient where isSel=true order by Aut_ID");

    // Each click of the "all" box writes isSel for every row to the database straight away; a
    // second click clears all three, and the current row stays at 0.
    child<QCheckBox>(send, "cbAll").click();   // on
    EXPECT_EQ(texts(local, selected).size(), 3);
    child<QCheckBox>(send, "cbAll").click();   // off
    EXPECT_TRUE(texts(local, selected).isEmpty());
    EXPECT_EQ(send.contacts().currentRow(), 0);

    // A tick in the grid is written as soon as it is made.
    auto& grid = child<DataGrid>(send, "GridClient");
    // The tick is made through the model's check-state role, as a click in the check column would
    // make it; the write to the database happens later, so the query is polled.
    const QModelIndex tick = grid.view()->model()->index(1, grid.columnOfField(QStringLiteral("isSel")));
    ASSERT_TRUE(grid.view()->model()->setData(tick, Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts(local, selected) == QStringList{QStringLiteral("李四")}; }, 1000));

    send.contacts().moveTo(0);
    // Delete removes only the current row, 张三, and keeps the order of the others by Aut_ID.
    click(send, "btnDelete");
    EXPECT_EQ(texts(local, QStringLiteral("select CName from MClient order by Aut_ID")),
              (QStringList{QStringLiteral("李四"), QStringLiteral("王五")}));
    // Clear empties MClient entirely and the grid with it.
    click(send, "btnClear");
    EXPECT_TRUE(texts(local, QStringLiteral("select CName from MClient")).isEmpty());
    EXPECT_TRUE(send.contacts().isEmpty());
}

TEST(ContactList, ImportsMembersThroughTheServerAndKeepsTheDoNotSendListOut)
{
    // Imports the demo data with the member and staff statements, so the start finds a main
    // database and both statements are run by the import button.
    TestServer server(demoServerOptions());
    importFromServer(server, {MembersSql, StaffSql});
    SmsProgram program;
    ASSERT_TRUE(program.window().firstShow()) << program.desktop.prompter->texts().join(u'|').toStdString();
    TFrmADDNum dialog(*program.main);
    click(dialog, "btnImport");
    EXPECT_TRUE(program.desktop.prompter->texts().isEmpty()) << program.desktop.prompter->texts().join(u'|').toStdString();
    // Every distinct mobile number of the demo's members and staff, the members first.
    db::Database company = server.openDatabase();
    // The expected count is computed from the source tables with the same rule the import is
    // expected to keep: distinct 11-character numbers that do not start with 0 and contain no
    // dash, taken from members and staff together.
    db::Statement mobiles = company.prepare(
        u"select count(distinct t) from (select VIPMobile t from P_VIP union all select Tel from B_Emp) "
        u"where length(t)=11 and t not like '0%' and instr(t,'-')=0");
    ASSERT_TRUE(mobiles.step());
    const int expected = int(mobiles.value(0).toLongLong());
    remote::Connection& local = program.main->local();
    const QStringList imported = texts(local, QStringLiteral("select CName from MClient order by Aut_ID"));
    ASSERT_EQ(imported.size(), expected);
    // Members are imported first, so the first row in Aut_ID order is a member and a staff name
    // appears further down.
    EXPECT_EQ(imported.first(), QStringLiteral("张先生"));
    EXPECT_TRUE(imported.contains(QStringLiteral("技师小李")));
    EXPECT_EQ(dialog.sendList().recordCount(), expected);

    dialog.sendList().moveTo(1);
    // Moving a contact to the do-not-send list takes it out of MClient and puts it into MNClient.
    click(dialog, "btnToNoSend");
    EXPECT_EQ(texts(local, QStringLiteral("select CName from MNClient")), QStringList{imported.at(1)});
    EXPECT_EQ(dialog.doNotSendList().recordCount(), 1);
    // A second import finds nothing new and does not bring back the number now in MNClient, so
    // MClient holds one row fewer than the expected count.
    click(dialog, "btnImport");   // nothing new, and the moved contact stays out
    const QStringList left{QString::number(expected - 1)};
    EXPECT_EQ(texts(local, QStringLiteral("select count(*) from MClient")), left);

    dialog.showPage(1);
    // Emptying the do-not-send list on page 1 clears MNClient but does not put those contacts back
    // into MClient, whose count stays the same.
    click(dialog, "btnDeleteAll");
    EXPECT_TRUE(texts(local, QStringLiteral("select * from MNClient")).isEmpty());
    EXPECT_EQ(texts(local, QStringLiteral("select count(*) from MClient")), left);
}

TEST(ContactList, AFailingStatementKeepsWhatEarlierOnesImported)
{
    TestServer server(demoServerOptions());
    // The second statement returns only CID without CName and fails; the third, on a missing
    // table, comes after it.
    importFromServer(server, {MembersSql, QStringLiteral("select EID as CID from B_Emp"),
                              QStringLiteral("select * from NoSuchTable")});
    SmsProgram program;
    ASSERT_TRUE(program.window().firstShow());
    TFrmADDNum dialog(*program.main);
    click(dialog, "btnImport");
    // Only one message appears, so the import stops at the first failing statement and never runs
    // the third; the members from the first statement stay imported, and nothing from the second
    // is added.
    ASSERT_EQ(program.desktop.prompter->messages().size(), 1);
    EXPECT_EQ(program.desktop.prompter->messages().first(), QStringLiteral("导入失败：导入语句的结果缺少字段 CName"));
    EXPECT_EQ(texts(program.main->local(), QStringLiteral("select CName from MClient order by Aut_ID")),
              demoMemberNames(server));
}

TEST(ContactList, WithoutAMainDatabaseTheImportSaysSo)
{
    TempHome home;
    StartedProgram program;
    // The statement is written after the start, so the program started without a main database and
    // the import then has a statement to run but nothing to run it on.
    writeSmsSet({.kind = QStringLiteral("7"), .statements = {QStringLiteral("select 1")}});
    TFrmADDNum dialog(*program.main);
    click(dialog, "btnImport");
    EXPECT_EQ(program.desktop.prompter->messages(), QStringList{QStringLiteral("导入失败：未连接主数据库")});
}

TEST(PhraseDialog, KeepsThePhrasesAndPutsTheChosenOneIntoTheMessage)
{
    TempHome home;
    StartedProgram program;
    TFrmSend& send = *program.main->openSendWindow();
    // Queued scripts run on the next dialog the runner shows; this one works the phrase dialog
    // while it is open modally and ends it by choosing a phrase.
    program.desktop.runner->scripts << [](QDialog& dialog) {
        auto& phrases = dynamic_cast<TFrmFastSMS&>(dialog);
        phrases.kindBox()->setCurrentText(QStringLiteral("生日祝福"));
        phrases.textBox()->setPlainText(QStringLiteral("生日快乐！\n万事如意"));
        click(dialog, "btnAdd");
        phrases.textBox()->setPlainText(QString());
        // The second add with an empty text leaves the list at two phrases, and after each add the
        // text box is cleared.
        click(dialog, "btnAdd");   // an empty text adds nothing
        phrases.kindBox()->setCurrentText(QStringLiteral("教师节"));
        phrases.textBox()->setPlainText(QStringLiteral("老师辛苦了"));
        click(dialog, "btnAdd");
        EXPECT_TRUE(phrases.textBox()->toPlainText().isEmpty());
        // Item 0 is the first phrase added, so the chosen text is the birthday phrase with its
        // line break kept.
        phrases.list()->topLevelItem(0)->setSelected(true);
        click(dialog, "btnChoose");
    };
    click(send, "btnPhrase");
    EXPECT_EQ(send.messageText(), QStringLiteral("生日快乐！\n万事如意"));
    // Phrases are kept in a file in the order they were added, each with its kind and text.
    EXPECT_EQ(PhraseFile::load(), (QList<Phrase>{{QStringLiteral("生日祝福"), QStringLiteral("生日快乐！\n万事如意")},
                                                 {QStringLiteral("教师节"), QStringLiteral("老师辛苦了")}}));

    // Reopened: the same list; every phrase deleted and closed: no file.
    TFrmFastSMS again(program.main->interaction());
    ASSERT_EQ(again.list()->topLevelItemCount(), 2);
    EXPECT_EQ(again.list()->topLevelItem(1)->text(0), QStringLiteral("教师节"));
    again.list()->selectAll();
    click(again, "btnDelete");
    click(again, "btnClose");
    // Deleting every phrase and closing removes the file instead of leaving an empty one, and
    // closing without choosing leaves chosenText empty.
    EXPECT_FALSE(QFile::exists(PhraseFile::path()));
    EXPECT_FALSE(again.chosenText());
}

TEST(SendLogWindow, ShowsEverythingThenTheChosenDaysAndExportsThem)
{
    TempHome home;
    StartedProgram program;
    remote::Connection& local = program.main->local();
    // The three rows fall on either side of midnight before and after 31 May, to test the edges of
    // a one-day period.
    recordSendResult(local, QStringLiteral("13800000001"), QStringLiteral("早"), QStringLiteral("成功"), QDateTime(QDate(2024, 5, 30), QTime(8, 0)));
    recordSendResult(local, QStringLiteral("13800000002"), QStringLiteral("晚"), QStringLiteral("失败"), QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59)));
    recordSendResult(local, QStringLiteral("13800000003"), QStringLiteral("次日"), QStringLiteral("成功"), QDateTime(QDate(2024, 6, 1), QTime(0, 0, 1)));
    TFrmSendLog log(local, program.main->interaction(), QDate(2024, 6, 1));
    // Although the window is given 1 June as its date, it first shows every row, not only that
    // day's.
    EXPECT_EQ(log.rows().recordCount(), 3);
    log.setPeriod(QDate(2024, 5, 31), QDate(2024, 5, 31));
    click(log, "btnRefresh");
    // A period of 31 May to 31 May includes 23:59:59 on that day and leaves out 08:00 on 30 May
    // and 00:00:01 on 1 June.
    ASSERT_EQ(log.rows().recordCount(), 1);
    EXPECT_EQ(log.rows().field(QStringLiteral("SStatus")).asString(), QStringLiteral("失败"));

    program.desktop.files->name = home.path(QStringLiteral("发送记录.xls"));
    click(log, "btnExport");
    // The chosen name ends in .xls, but the file written has the .xlsx extension.
    EXPECT_TRUE(QFile::exists(home.path(QStringLiteral("发送记录.xlsx"))));
    EXPECT_TRUE(program.desktop.prompter->texts().isEmpty());
    // A path inside a folder that does not exist makes the export fail with a message instead of
    // an exception.
    program.desktop.files->name = home.path(QStringLiteral("no-such-folder/log"));
    click(log, "btnExport");
    ASSERT_EQ(program.desktop.prompter->messages().size(), 1);
    EXPECT_TRUE(program.desktop.prompter->messages().first().startsWith(QStringLiteral("导出失败：")));
}

TEST(ModemSettings, TestsAndSavesTheEnteredValues)
{
    TempHome home;
    // COM15 is stored as the port but is not among the combo box's entries.
    writeSmsSet({.port = QStringLiteral("COM15"), .kind = QStringLiteral("7"), .statements = {}});
    SmsProgram program;
    program.modem.initResult = devices::SmsInitNoAnswer;
    program.window();
    bool connectedFlag = false;
    TFrmSet dialog(program.modem, [&] { return connectedFlag; }, program.desktop.interaction());
    dialog.show();
    // A port outside the list shows none; saving then needs one.
    EXPECT_EQ(child<QComboBox>(dialog, "cbPort").currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(dialog, "cbBaud").currentText(), QStringLiteral("9600"));
    click(dialog, "btnSave");
    EXPECT_FALSE(dialog.saved());
    EXPECT_EQ(program.desktop.prompter->messages().last(), QStringLiteral("请输入完整设置信息！"));

    child<QComboBox>(dialog, "cbPort").setCurrentText(QStringLiteral("COM13"));
    // Testing with an init that gets no answer reports failure; after switching to SmsInitOk the
    // same test succeeds.
    click(dialog, "btnTest");
    EXPECT_EQ(program.desktop.prompter->messages().last(), QStringLiteral("设备连接失败！"));
    program.modem.initResult = devices::SmsInitOk;
    click(dialog, "btnTest");
    EXPECT_EQ(program.desktop.prompter->messages().last(), QStringLiteral("设备连接成功，可以保存！"));
    // The init string is the port, the baud rate and the centre number joined by commas, taken
    // from the dialog's current entries.
    EXPECT_EQ(program.modem.inits.last(), QStringLiteral("COM13,9600,+8613800100500"));
    EXPECT_EQ(SmsSettings::readModem().port, QStringLiteral("COM15"));   // a test saves nothing
    // After a successful test the modem is active, so a further test reports it as already
    // connected without another init.
    click(dialog, "btnTest");   // the modem is active now
    EXPECT_EQ(program.desktop.prompter->messages().last(), QStringLiteral("设备已经连接！"));
    click(dialog, "btnSave");
    EXPECT_TRUE(dialog.saved());
    EXPECT_EQ(SmsSettings::readModem().port, QStringLiteral("COM13"));

    // The connected flag answers first.
    TFrmSet again(program.modem, [] { return true; }, program.desktop.interaction());
    click(again, "btnTest");
    EXPECT_EQ(program.desktop.prompter->messages().last(), QStringLiteral("设备已经连接！"));
}

TEST(ModemSettings, WithTheModemConnectedOnlyClosingIsLeft)
{
    TempHome home;
    StartedProgram program;
    // StartedProgram connects the modem at the start, so the dialog locks every setting and button
    // except close.
    program.desktop.runner->scripts << [](QDialog& dialog) {
        for (const char* name : {"cbPort", "cbBaud", "edCentre", "btnTest", "btnSave"})
            EXPECT_FALSE(child<QWidget>(dialog, name).isEnabled()) << name;
        EXPECT_TRUE(child<QWidget>(dialog, "btnClose").isEnabled());
    };
    program.main->openModemSettings();
    // The runner records each dialog it shows by object name; exactly one dialog, FrmSet, was
    // shown.
    EXPECT_EQ(program.desktop.runner->shown, QStringList{QStringLiteral("FrmSet")});
}

TEST(ModemSettings, ASuccessfulTestThenSaveLeavesTheModemConnected)
{
    TempHome home;
    writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
    SmsProgram program;
    program.modem.initResult = devices::SmsInitNoAnswer;
    // The init at the start fails, so firstShow opens the settings dialog; the script makes the
    // init succeed, tests and saves inside it.
    program.desktop.runner->scripts << [&program](QDialog& dialog) {
        program.modem.initResult = devices::SmsInitOk;
        click(dialog, "btnTest");
        click(dialog, "btnSave");
    };
    ASSERT_TRUE(program.window().firstShow());
    EXPECT_TRUE(program.main->modemConnected());
    EXPECT_EQ(program.main->modemStateText(), QStringLiteral("设备连接成功!"));
    // Two inits in all: the failed one at the start and the successful test; saving keeps the
    // modem the test left active and does not initialise it again.
    EXPECT_EQ(program.modem.inits.size(), 2);   // the start and the test; the active modem is kept
}

TEST(SmsEndToEnd, TheLoopSendsThroughTheSerialModemToTheFake)
{
    TempHome home;
    modemfake::FakeModem fake;
    ASSERT_TRUE(fake.isOpen());
    // Maps the name COM3 to the fake modem's device path under the port settings key, so opening
    // COM3 opens the fake.
    SettingsKey::open(QString::fromLatin1(devices::PortSettingsKey)).writeString(QStringLiteral("COM3"), fake.devicePath());
    writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
    devices::SerialSmsModem modem({300, 2, 1000, 1000});
    ScriptedInteraction desktop;
    SmsProgramOptions options;
    options.interaction = desktop.interaction();
    options.pauseMs = 1;
    // The real serial modem talks to the fake, and a pause of 1 ms after each contact keeps the
    // loop short.
    TFrMian main(modem, options);
    ASSERT_TRUE(main.firstShow());
    ASSERT_TRUE(main.modemConnected());
    addContacts(main.local(), ThreeContacts);
    TFrmSend& send = *main.openSendWindow();
    send.contacts().refresh();
    // The fake answers the first message with an acceptance and the second with CMS error 500,
    // matching the two selected contacts in order.
    fake.queueOutcome({modemfake::SubmitOutcome::Kind::Accept, 0, 0});
    fake.queueOutcome({modemfake::SubmitOutcome::Kind::CmsError, 500, 0});
    send.messageEditor()->setPlainText(QStringLiteral("你好，张先生"));
    click(send, "btnSend");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.isSending(); }, 5000));
    // The fake reads both; the network refuses the second.
    ASSERT_EQ(fake.messages().size(), 2);
    // The numbers reach the modem with the +86 prefix added in front of the stored 11-digit
    // phones.
    EXPECT_EQ(fake.messages().last().number, QStringLiteral("+8613800138002"));
    EXPECT_EQ(fake.messages().first().number, QStringLiteral("+8613800138000"));
    EXPECT_EQ(fake.messages().first().text, QStringLiteral("你好，张先生"));
    // The submit command carries a length of 27 for the first message.
    EXPECT_TRUE(fake.commands().contains(QStringLiteral("AT+CMGS=27")));
    EXPECT_EQ(resultRows(send), (QStringList{QStringLiteral("13800138000 成功"), QStringLiteral("13800138002 失败")}));
    EXPECT_EQ(texts(main.local(), QStringLiteral("select SStatus from MSendLog order by Aut_ID")),
              (QStringList{QStringLiteral("成功"), QStringLiteral("失败")}));
}

TEST(SmsScreens, TheSendWindowOverTheDemoContacts)
{
    TestServer server(demoServerOptions());
    installChineseDesktop(*qApp);
    importFromServer(server, {MembersSql, StaffSql});
    SmsProgram program;
    // A fixed clock makes the times in the screenshot the same on every run.
    program.options.clock = [] { return QDateTime(QDate(2024, 5, 31), QTime(9, 30, 15)); };
    ASSERT_TRUE(program.window().firstShow());
    TFrMian& main = *program.main;
    {
        // The import dialog sits in its own scope, so it is destroyed before the send window
        // opens.
        TFrmADDNum dialog(main);
        click(dialog, "btnImport");
    }
    // All contacts are ticked and one is then cleared, so the grid shows both states.
    setAllSelected(main.local(), true);
    main.local().execute(QStringLiteral("DPSQL"), QStringLiteral("update MClient set isSel=false where CName='王经理'"));
    main.resize(1100, 700);
    main.show();
    TFrmSend& send = *main.openSendWindow();
    send.contacts().refresh();
    send.messageEditor()->setPlainText(QStringLiteral("感谢您一直以来的支持！本周末会员到店消费享九折优惠，欢迎光临。"));
    child<QCheckBox>(send, "cbSalutation").setChecked(true);
    send.contacts().moveTo(1);
    click(send, "btnPreview");
    // Results are added straight to the list without sending, to fill the list for the picture,
    // including a long failure text.
    send.addResult(QStringLiteral("13900000001"), QStringLiteral("成功"));
    send.addResult(QStringLiteral("13800000001"), QStringLiteral("成功"));
    send.addResult(QStringLiteral("13800000002"), QStringLiteral("失败：设备没有应答，无法确认是否已发出"));
    // Events are processed so that the layout and painting catch up before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage image = withTitleBar(main.grab().toImage(), main.windowTitle());
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvsms-send.png");
}

TEST(AboutBox, ShowsTheBrandingUnderTheProgramsTitle)
{
    TempHome home;
    StartedProgram program;
    QString title;
    QStringList texts;
    // The script copies the dialog's title and every label's text while it is open, for checks
    // after it closes.
    program.desktop.runner->scripts << [&](QDialog& dialog) {
        title = dialog.windowTitle();
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
    };
    program.main->openAbout();
    EXPECT_EQ(program.desktop.runner->shown, QStringList{QStringLiteral("FrmAbout")});
    EXPECT_EQ(title, QStringLiteral("关于--手机群发系统"));
    EXPECT_TRUE(texts.contains(QStringLiteral("KV 服务场所管理系统"))) << texts.join(u'|').toStdString();
}
