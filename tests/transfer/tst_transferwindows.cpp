// The transfer's windows as staff use them: the console's page, the registration dialog, the
// login, the settings, time and content editors, and the page's picture.
#include "TransferTestSupport.h"

#include "transfer/core/BranchSteps.h"
#include "transfer/core/TransferTexts.h"
#include "transfer/window/TransferPage.h"
#include "transfer/window/TransferWindowPrompts.h"
#include "transfer/window/UFDStore.h"
#include "transfer/window/Uimg.h"
#include "transfer/window/URegFD.h"
#include "transfer/window/USet.h"
#include "transfer/window/USetTime.h"
#include "transfer/window/Uupdownset.h"

#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"
#include "window/UFrmMisServer.h"

#include "common/ScreenshotSupport.h"
#include "common/ScriptedInteraction.h"
#include "dataset/ClientDataset.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "schema/LocalDatabases.h"
#include "schema/TransferDemoRows.h"
#include "db/Database.h"
#include "settings/SettingsStore.h"
#include "text/Gbk.h"

#include <QCheckBox>
#include <QFile>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;
using namespace std::chrono_literals;

namespace {

// Drives the transfer's Qt windows in process, as staff would, against the head office and branch
// that TransferTest sets up. Each test gets a prepared ServerController; console() builds the main
// window, installs the transfer page on it and starts the TransferController, with either the real
// branch steps or steps that only log their names. Dialogs never block: ScriptedInteraction runs
// the scripts a test queues, one per dialog in the order the dialogs open, records each dialog
// shown and collects the messages prompted. Results are read from widgets, head-office rows, the
// branch's sysinit.db and the controller's log, and idleWorker waits for the controller to stop
// before any of these are checked.
QPushButton* buttonNamed(QWidget& parent, const char* name)
{
    return parent.findChild<QPushButton*>(QString::fromLatin1(name));
}

class TransferWindowTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // ASSERTs in the base SetUp leave only that function, so a fatal failure there must end
        // this one too.
        if (HasFatalFailure())
            return;
        addBranch(false);
        server = std::make_unique<ServerController>(m_site->controllerOptions());
        server->prepare();
        // The list initListeners returns must be empty before any test goes on.
        ASSERT_TRUE(server->initListeners().isEmpty());
    }

    // The console with the transfer installed, as KVServer's window program builds it (its steps
    // only when asked for, else steps that only log their names).
    TransferPage& console(bool withSteps = false)
    {
        // Built once per test: later calls return the cached page and ignore withSteps, so a test
        // that wants the real steps must ask for them on its first call. The prompts must exist
        // before the controller, which takes them by reference.
        if (!m_console) {
            m_console = std::make_unique<TFrmMisServer>(*server, ui.interaction());
            m_prompts = std::make_unique<TransferWindowPrompts>(ui.interaction(), m_console.get());
            transfer = std::make_unique<TransferController>(
                *server, *m_prompts,
                TransferOptions{withSteps ? branchTransferSteps() : namingSteps(), branchClock.function()});
            m_page = installTransfer(*m_console, *transfer);
            transfer->start();
        }
        return *m_page;
    }

    // Returns false if the controller still runs after 20 seconds, so callers wrap it in
    // ASSERT_TRUE before reading any result.
    bool idleWorker() { return QTest::qWaitFor([this] { return !transfer->isRunning(); }, 20000); }

    QString sysinf(const QString& column) const
    {
        // Opens the branch's sysinit.db afresh on each call. The column name is pasted into the
        // SQL, so pass only a literal column name; a table with no row gives an empty string.
        db::Database settings = db::Database::open(m_site->home().path(QStringLiteral("sysinit.db")));
        db::Statement row = settings.prepare(QStringLiteral("SELECT %1 FROM sysinf").arg(column));
        return row.step() ? row.value(0).toString() : QString();
    }

    // Stands in for every dialog and message box: tests queue one script per dialog they expect,
    // then read back the names of the dialogs shown and the messages prompted.
    ScriptedInteraction ui;
    std::unique_ptr<ServerController> server;
    std::unique_ptr<TFrmMisServer> m_console;
    std::unique_ptr<TransferWindowPrompts> m_prompts;
    std::unique_ptr<TransferController> transfer;
    // Points at a widget inside the console, so it is valid only while m_console lives.
    TransferPage* m_page = nullptr;
};

} // namespace

TEST_F(TransferWindowTest, ThePageShowsOnlyWhileTheTransferIsOn)
{
    // The stored head-office account that the page's account box is expected to show.
    setNetValue(QStringLiteral("LSServer"), QStringLiteral("fd"));
    // Off first, then on, each time with a freshly built server and console, so the flag is read
    // when the console starts.
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings"))
            .writeString(QString::fromLatin1(TransferEnabledValue), enabled ? QStringLiteral("1") : QStringLiteral("0"));
        // Dropping the controller and then the console makes console() build everything again from
        // the new settings.
        m_page = nullptr;
        transfer.reset();
        m_console.reset();
        server = std::make_unique<ServerController>(m_site->controllerOptions());
        server->prepare();
        TransferPage& page = console();
        QTabWidget* pages = m_console->pages();
        // The tab exists in both states; only its visibility, the start timer and the port label
        // follow the flag.
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(&page)), enabled);
        EXPECT_EQ(pages->tabText(pages->indexOf(&page)), texts::TransferPageTitle);
        EXPECT_EQ(transfer->isStartTimerActive(), enabled);
        const QLabel* port = m_console->findChild<QLabel*>(QStringLiteral("LblPort"));
        ASSERT_NE(port, nullptr);
        // With the transfer off the label stays empty; with it on the label names the head
        // office's port.
        EXPECT_EQ(port->text(), enabled ? texts::PortLabel.arg(m_headOffice->port()) : QString());
    }
    // The account box is filled from the store, so a server that starts again reaches its head office.
    EXPECT_EQ(m_page->findChild<QLineEdit*>(QStringLiteral("edtServerPort"))->text(), QString::number(m_headOffice->port()));

    // "清空账号" empties the head-office account on this page as well.
    EXPECT_EQ(m_page->findChild<QLineEdit*>(QStringLiteral("edtServerAccount"))->text(), QStringLiteral("fd"));
    m_console->clearAccounts();
    EXPECT_TRUE(m_page->findChild<QLineEdit*>(QStringLiteral("edtServerAccount"))->text().isEmpty());
    // Only the account is emptied; the port box still holds the head office's port.
    EXPECT_FALSE(m_page->findChild<QLineEdit*>(QStringLiteral("edtServerPort"))->text().isEmpty());

    // A double click on the clock shows the three buttons of the bottom row, a second hides them.
    QPushButton* settings = buttonNamed(*m_console, "bsSkinButton3");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isHidden());
    QLabel* clock = m_console->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
    // The double click goes to the status bar's clock label, which is found by its object name.
    QTest::mouseDClick(clock, Qt::LeftButton);
    EXPECT_FALSE(settings->isHidden());
    EXPECT_FALSE(buttonNamed(*m_console, "bsSkinButton4")->isHidden());
    QTest::mouseDClick(clock, Qt::LeftButton);
    EXPECT_TRUE(settings->isHidden());
}

TEST_F(TransferWindowTest, TheRegistrationDialogChecksInOrder)
{
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    struct Case {
        const char* name;
        QString guid;
        QString number;
        QString password;
        QString message;   // empty: accepted
    };
    // Rows follow the dialog's order of checks, number first, then password, then GUID, so each
    // refused row passes every earlier check and fails one. In the last row the spaces around the
    // number do not stop acceptance.
    const Case cases[] = {
        {"nothing typed", guid, {}, {}, texts::BranchNumberMissing},
        {"no password", guid, QStringLiteral("FD01"), {}, texts::BranchPasswordMissing},
        {"no identity", {}, QStringLiteral("FD01"), QStringLiteral("secret"), texts::NoIdentity},
        {"complete", guid, QStringLiteral(" FD01 "), QStringLiteral("secret"), {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Cleared for each row so that messages() holds only this row's prompt.
        ui.prompter->prompts.clear();
        // The second argument is the earlier entry; it is empty here, so both fields start blank.
        TFrmRegFD dialog(row.guid, {}, *ui.prompter);
        EXPECT_EQ(dialog.windowTitle(), texts::RegistrationTitle) << "no raw GUID in the title";
        dialog.findChild<QLineEdit*>(QStringLiteral("bsSkinEdit1"))->setText(row.number);
        dialog.findChild<QLineEdit*>(QStringLiteral("bsSkinPasswordEdit1"))->setText(row.password);
        dialog.show();
        QTest::mouseClick(buttonNamed(dialog, "bsSkinButton1"), Qt::LeftButton);
        // An accepted row prompts nothing and a refused row prompts exactly its message; only the
        // accepted row closes with Accepted.
        EXPECT_EQ(ui.prompter->messages(), row.message.isEmpty() ? QStringList() : QStringList{row.message});
        EXPECT_EQ(dialog.result() == QDialog::Accepted, row.message.isEmpty());
    }
}

// A refused attempt opens the dialog again: the number typed then is replaced by what is typed
// now, not appended to, and the password is typed afresh.
TEST_F(TransferWindowTest, TheRegistrationDialogTakesARetypedNumberAndPassword)
{
    // Opened with the number and password of the refused attempt: the number is shown again and
    // the password field starts empty.
    TFrmRegFD dialog(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), {QStringLiteral("FD01"), QStringLiteral("wrong")},
                     *ui.prompter);
    dialog.show();
    auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("bsSkinEdit1"));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("bsSkinPasswordEdit1"));
    EXPECT_EQ(number->text(), QStringLiteral("FD01"));
    EXPECT_TRUE(password->text().isEmpty());
    // Typing into the focused field must replace FD01 rather than append to it, as the check on
    // entry() shows.
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("FD02"));
    QTest::keyClicks(password, QStringLiteral("secret"));
    EXPECT_EQ(dialog.entry().number, QStringLiteral("FD02"));
    EXPECT_EQ(dialog.entry().password, QStringLiteral("secret"));
}

TEST_F(TransferWindowTest, AButtonRegistersThisServerThroughTheDialogAndRuns)
{
    // The naming steps are used here, so a run only logs each step's name.
    TransferPage& page = console();
    // Gives the controller the fixture's head-office account before the button is clicked.
    transfer->setAccount(account());
    // The first attempt with a wrong password, then the right one.
    for (const char* password : {"wrong", "secret"}) {
        // One script for each registration dialog, run in order. The first script enters the wrong
        // password and is refused, so the dialog opens again and the second script enters the
        // right one.
        ui.runner->scripts.append([password](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("bsSkinEdit1"))->setText(QStringLiteral("FD01"));
            dialog.findChild<QLineEdit*>(QStringLiteral("bsSkinPasswordEdit1"))->setText(QString::fromLatin1(password));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bsSkinButton1")), Qt::LeftButton);
        });
    }
    QTest::mouseClick(page.button(TransferButton::DownloadDeliveries), Qt::LeftButton);
    // The button stays enabled after the click; the run goes on in the controller until idleWorker
    // sees it stop.
    EXPECT_EQ(page.button(TransferButton::DownloadDeliveries)->isEnabled(), true);
    ASSERT_TRUE(idleWorker());
    EXPECT_EQ(ui.runner->shown, (QStringList{QStringLiteral("FrmRegFD"), QStringLiteral("FrmRegFD")}));
    EXPECT_EQ(ui.prompter->messages(), QStringList{texts::RegistrationRefused});
    // The head office now holds exactly one registered row for the GUID kept in the branch's Net
    // settings.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_fd"), QStringLiteral("isreg = 1 AND guid = '%1'").arg(netValue(QStringLiteral("FDGUID")))), 1);
    // The account box's title takes the name of the branch that registered.
    EXPECT_EQ(page.accountBox()->title(), QStringLiteral("日志记录--一分店"));
    EXPECT_EQ(page.innerPages()->currentIndex(), 1) << "the operation page after the run";
    EXPECT_TRUE(page.logView()->toPlainText().contains(stepName(TransferStep::DownloadDeliveryBills)));
    EXPECT_TRUE(transfer->isStartTimerActive()) << "started again when the dialog closed";
}

TEST_F(TransferWindowTest, TheLoginButtonIsEnabledAgainWhateverTheOutcome)
{
    TransferPage& page = console();
    // The server's own account; the page must refuse the same account when it is entered as the
    // head office's.
    server->setAccount({QStringLiteral("own"), QStringLiteral("pw"), QStringLiteral("本店")});
    // setText alone does not emit textEdited, so the signal is sent by hand for the page to take
    // the new value.
    const auto type = [&](const char* name, const QString& text) {
        QLineEdit* edit = page.findChild<QLineEdit*>(QString::fromLatin1(name));
        edit->setText(text);
        emit edit->textEdited(text);
    };
    // An empty company is refused first, and the button is enabled again at once.
    type("edtServerCompany", QString());
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    EXPECT_EQ(ui.prompter->messages(), QStringList{texts::CompanyMissing});
    EXPECT_TRUE(page.loginButton()->isEnabled());

    type("edtServerCompany", QStringLiteral("本店"));
    type("edtServerAccount", QStringLiteral("own"));
    type("edtServerPWD", QStringLiteral("pw"));
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    // messages() keeps every prompt of the test, so only the last one is compared.
    EXPECT_EQ(ui.prompter->messages().last(), texts::SameAsHeadOffice);
    EXPECT_TRUE(page.loginButton()->isEnabled());

    // A different company and account pass the local checks; the button stays disabled until the
    // answer comes, which may take up to ten seconds.
    type("edtServerCompany", QStringLiteral("连锁公司"));
    type("edtServerAccount", QStringLiteral("fd"));
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    EXPECT_FALSE(page.loginButton()->isEnabled()) << "while the registry is asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.loginButton()->isEnabled(); }, 10000));
    EXPECT_EQ(server->statusText(StatusPanel::Transfer), texts::ChainAccountConnected);
    // A login that succeeds also stores the company in the Net settings.
    EXPECT_EQ(netValue(QStringLiteral("LSCompany")), QStringLiteral("连锁公司"));
}

TEST_F(TransferWindowTest, TheScheduleEditorOpensItsRowAndSavesTheDeliveryDownloadOnItsOwn)
{
    TransferPage& page = console();
    // Set inside the script while the dialog is open, then checked after the dialog has closed.
    bool pausedWhileOpen = false;
    ui.runner->scripts.append([&](QDialog& dialog) {
        auto& settings = static_cast<TFrmSet&>(dialog);
        pausedWhileOpen = server->transferFlags()->isPaused();
        EXPECT_EQ(settings.intervalBox(ScheduleItem::Sales)->value(), 3) << "the row is read when the editor opens";
        settings.enabledBox(ScheduleItem::DeliveryDownload)->setChecked(true);
        settings.runAtStartBox(ScheduleItem::DeliveryDownload)->setChecked(true);
        settings.intervalBox(ScheduleItem::DeliveryDownload)->setValue(4);
        settings.intervalBox(ScheduleItem::MemberHistory)->setValue(99);   // beyond its bound of 12
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bsSkinButton1")), Qt::LeftButton);
    });
    // The click returns only after the queued script has run, because pausedWhileOpen is read
    // right after it.
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("sbtSet")), Qt::LeftButton);
    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_FALSE(server->transferFlags()->isPaused());
    EXPECT_EQ(ui.prompter->messages(), QStringList{texts::Saved});
    const TransferSchedule& schedule = transfer->schedule();
    // The saved row: the delivery download's 4 becomes a tick limit of 4 × 60 = 240. The member
    // history's 99 is held to its bound, giving 12 × 60 = 720, and that item stays off.
    EXPECT_TRUE(schedule[ScheduleItem::DeliveryDownload].enabled && schedule[ScheduleItem::DeliveryDownload].runAtStart);
    EXPECT_EQ(schedule.tickLimit(ScheduleItem::DeliveryDownload), 4 * 60);
    EXPECT_FALSE(schedule[ScheduleItem::MemberHistory].enabled);
    EXPECT_EQ(schedule.tickLimit(ScheduleItem::MemberHistory), 12 * 60);
    // The delivery download's switch is stored in sysinf as -1 when it is on.
    EXPECT_EQ(sysinf(QStringLiteral("StockisOpen")), QStringLiteral("-1"));

    // "关闭" keeps what is stored.
    ui.runner->scripts.append([](QDialog& dialog) {
        static_cast<TFrmSet&>(dialog).intervalBox(ScheduleItem::DeliveryDownload)->setValue(9);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bsSkinButton2")), Qt::LeftButton);
    });
    // The close button discards the 9 that was typed, so StockNum still holds the 4 saved before.
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("sbtSet")), Qt::LeftButton);
    EXPECT_EQ(sysinf(QStringLiteral("StockNum")), QStringLiteral("4"));
}

TEST_F(TransferWindowTest, TheTimeEditorSavesOnlyAChangeAndHoldsTheTransferMeanwhile)
{
    TransferPage& page = console();
    bool busyWhileOpen = false;
    ui.runner->scripts.append([&](QDialog& dialog) {
        // Read while the editor is open: the transfer is marked busy only for that time.
        busyWhileOpen = server->isTransferBusy();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bsSkinButton1")), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "nothing changed: 保存 does nothing";
    });
    QTest::mouseClick(page.button(TransferButton::TransferTimes), Qt::LeftButton);
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(server->isTransferBusy());
    // Saving without a change prompts nothing.
    EXPECT_TRUE(ui.prompter->messages().isEmpty());

    // A time that differs from anything stored, so a saved change can be seen.
    const QDateTime chosen(QDate(2024, 4, 30), QTime(23, 0));
    ui.runner->scripts.append([&](QDialog& dialog) {
        // downFDPSDate names both the editor's field and the stored time.
        static_cast<TFrmSetTime&>(dialog).editor(QStringLiteral("downFDPSDate"))->setDateTime(chosen);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bsSkinButton1")), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    });
    QTest::mouseClick(page.button(TransferButton::TransferTimes), Qt::LeftButton);
    EXPECT_EQ(ui.prompter->messages(), QStringList{texts::TimesSaved});
    // The times come back in the order the names were asked for, so index 0 is the changed time.
    const TransferTimes times = loadTransferTimes(transfer->settingsDatabase(), {QStringLiteral("downFDPSDate"), QStringLiteral("upHistoryDate")});
    EXPECT_EQ(times[0].second, chosen);
    EXPECT_FALSE(times[1].second.isValid()) << "a time never set stays empty";
}

TEST_F(TransferWindowTest, ImportFieldsNeedsASavedRowAndAppendsEveryColumnEachTime)
{
    // No console is built in this test, so transfer is null and the branch's sysinit.db path is
    // used directly.
    TFrmupdownset editor(transfer ? transfer->settingsDatabase() : m_site->home().path(QStringLiteral("sysinit.db")),
                         m_site->home().path(QStringLiteral("Data/Branch.db")), *ui.prompter);
    // tables holds the master rows; fields holds the columns belonging to the current master row.
    ClientDataset& tables = editor.content().tables();
    ClientDataset& fields = editor.content().fields();
    // The new row is not posted, so it has no Aut_ID yet.
    tables.append();
    tables.field(QStringLiteral("iorder")).setAsInteger(1);
    tables.field(QStringLiteral("showTitle")).setAsString(QStringLiteral("银行"));
    editor.clientSqlEditor()->setPlainText(QStringLiteral("select * from B_Bank"));
    // Refused while the master row is unsaved: the prompt says so and no field row is added.
    editor.importFields();
    EXPECT_EQ(ui.prompter->messages(), QStringList{texts::MasterNotSaved});
    EXPECT_EQ(fields.recordCount(), 0);

    tables.post();
    ASSERT_FALSE(tables.field(QStringLiteral("Aut_ID")).isNull()) << "stored when posted";
    // Each import appends the query's columns again without looking at the ones already there, so
    // B_Bank's two columns imported twice give four rows.
    editor.importFields();
    editor.importFields();
    ASSERT_EQ(fields.recordCount(), 4) << "the columns twice, as asked";
    QStringList names;
    for (int row = 0; row < fields.recordCount(); ++row) {
        names << fields.row(row).field(QStringLiteral("Field")).asString();
        // Both of B_Bank's columns arrive with data type 1.
        EXPECT_EQ(fields.row(row).field(QStringLiteral("DataType")).asInteger(), 1);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Aut_ID"), QStringLiteral("B_Name"), QStringLiteral("Aut_ID"), QStringLiteral("B_Name")}));

    // An invalid text, or one that would write, appends nothing and says why.
    ui.prompter->prompts.clear();
    // A query on a missing table and a statement that writes each prompt once and add nothing, so
    // four rows remain.
    for (const QString& sql : {QStringLiteral("select * from no_such_table"), QStringLiteral("delete from B_Bank")}) {
        editor.clientSqlEditor()->setPlainText(sql);
        editor.importFields();
    }
    EXPECT_EQ(ui.prompter->prompts.size(), 2);
    EXPECT_EQ(fields.recordCount(), 4);

    // The rows are stored: a new editor shows them.
    TFrmupdownset again(m_site->home().path(QStringLiteral("sysinit.db")), m_site->home().path(QStringLiteral("Data/Branch.db")),
                        *ui.prompter);
    // A second editor on the same files reads back the saved master row, its four field rows and
    // its client SQL.
    EXPECT_EQ(again.content().tables().recordCount(), 1);
    EXPECT_EQ(again.content().fields().recordCount(), 4);
    EXPECT_EQ(again.clientSqlEditor()->toPlainText(), QStringLiteral("select * from B_Bank"));
}

TEST_F(TransferWindowTest, ThePictureAndStockWindowsOpenOnceConnectedAndHoldTheTransfer)
{
    // Registers the branch before the console starts, this time with the real steps.
    registerAs(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    TransferPage& page = console(true);
    transfer->setAccount(account());
    struct Case {
        TransferButton button;
        const char* window;
        bool paused;   // else busy
    };
    for (const Case& row : {Case{TransferButton::DownloadPictures, "Frmimg", true},
                            Case{TransferButton::BranchStock, "FrmFDStore", false}}) {
        SCOPED_TRACE(row.window);
        bool held = false;
        ui.runner->shown.clear();
        // Runs when the window opens and records whether the transfer is held at that moment: the
        // picture window pauses it, the stock window marks it busy.
        ui.runner->scripts.append([&](QDialog&) {
            held = row.paused ? server->transferFlags()->isPaused() : server->isTransferBusy();
        });
        QTest::mouseClick(page.button(row.button), Qt::LeftButton);
        // The window opens only after the step has connected, so the test waits up to 20 seconds
        // for it to be shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.runner->shown.isEmpty(); }, 20000));
        EXPECT_EQ(ui.runner->shown, QStringList{QString::fromLatin1(row.window)});
        EXPECT_TRUE(held);
        // Once the window has closed the pause is gone; busy clears only when the controller is
        // idle.
        EXPECT_FALSE(server->transferFlags()->isPaused());
        ASSERT_TRUE(idleWorker());
        EXPECT_FALSE(server->isTransferBusy());
    }
}

TEST_F(TransferWindowTest, EveryOperationOfTheDemoShowsItsWork)
{
    {
        // Replaces the head office's branches with the demo rows and gives the branch its demo
        // rows; the block closes these connections before the console starts.
        pg::Connection database = headOfficeDatabase();
        database.execute(QStringLiteral("DELETE FROM l_fd"));
        headoffice::insertHeadOfficeDemoRows(database, QStringLiteral("secret"));
        db::Database branch = schema::openTransferDatabase(m_site->home().path(QStringLiteral("Data/Branch.db")));
        db::Database settings = schema::openTransferDatabase(m_site->home().path(QStringLiteral("sysinit.db")));
        schema::insertBranchDemoRows(branch, settings, QStringLiteral("一分店"));
    }
    registerAs(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // The demo's rows are of today: both clocks show the time now.
    const qint64 sinceStart = ClockStart.msecsTo(QDateTime::currentDateTimeUtc());
    branchClock.setOffset(sinceStart);
    headOfficeClock.setOffset(sinceStart);
    TransferPage& page = console(true);
    transfer->setAccount(account());
    // The error log is GBK text and a missing file reads as empty; comparing it before and after
    // shows whether any operation wrote an error.
    const auto errorLog = [] {
        QFile file(ExceptionLog::path());
        return file.open(QIODevice::ReadOnly) ? fromGbk(file.readAll()) : QString();
    };
    const QString errorsBefore = errorLog();
    const struct {
        TransferButton button;
        QStringList done;
    } operations[] = {
        {TransferButton::DownloadBase, {texts::RegistrationsDone, texts::TablesDone, texts::NewRowsDone}},
        {TransferButton::DownloadMembers, {texts::DeliveryDone, texts::RetailHistoryDone, texts::GiftHistoryDone}},
        {TransferButton::DownloadDeliveries, {texts::DeliveryDone, texts::TransferInDone}},
        {TransferButton::UploadDeliveries, {texts::RequisitionsDone, texts::AcceptancesDone}},
        {TransferButton::UploadSales, {texts::SalesDone, texts::RetailDone, texts::GiftsDone, texts::PointsDone,
                                       texts::StoredValueUploadDone}},
        {TransferButton::UploadStock, {texts::BranchStockDone}},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(buttonCaption(operation.button).toStdString());
        // Cleared for each operation so that each check sees only that button's lines.
        transfer->log().clear();
        QTest::mouseClick(page.button(operation.button), Qt::LeftButton);
        // Operations run one at a time: the next click comes only after this run has finished.
        ASSERT_TRUE(idleWorker());
        const QStringList& lines = transfer->log().lines();
        for (const QString& done : operation.done)
            EXPECT_TRUE(lines.contains(done)) << done.toStdString() << "\n" << lines.join(u'\n').toStdString();
    }
    EXPECT_EQ(errorLog(), errorsBefore) << "nothing failed";
    // One batch an upload; the bills received wait for the branch's approval before their acceptance.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_transferbatch"), QStringLiteral("true")), 8);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("isdown = 1 OR isdown1 = 1")), 3);
}

TEST_F(TransferWindowTest, Screenshot)
{
    // Sets the access key, then rebuilds the server so it reads the new key.
    m_site->setServerValue(QStringLiteral("Settings"), QStringLiteral("AccessKey"), QStringLiteral("site-key"));
    server = std::make_unique<ServerController>(m_site->controllerOptions());
    server->prepare();
    ASSERT_TRUE(server->initListeners().isEmpty());
    registerAs(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // The page's account box is filled from these Net values.
    setNetValue(QStringLiteral("LSServer"), account().account.account);
    setNetValue(QStringLiteral("LSPWD"), account().account.password);
    setNetValue(QStringLiteral("LSCompany"), account().account.company);
    server->setAccount({QStringLiteral("yifendian"), QStringLiteral("secret"), QStringLiteral("一分店")});
    {
        pg::Connection database = headOfficeDatabase();
        database.execute(QStringLiteral("DELETE FROM l_fd"));
        headoffice::insertHeadOfficeDemoRows(database, QStringLiteral("secret"));
    }
    registerAs(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    TransferPage& page = console(true);
    server->setTransferStatus(texts::ChainAccountConnected);
    // The clock is set one second back and then advanced one second, which brings it to now.
    m_site->clock->setNow(QDateTime::currentDateTime().addSecs(-1));
    m_site->clock->advance(1s);
    QTest::mouseClick(page.button(TransferButton::DownloadDeliveries), Qt::LeftButton);
    ASSERT_TRUE(idleWorker());
    // Shows the transfer tab and its log page at a fixed size before the window is grabbed.
    m_console->pages()->setCurrentWidget(&page);
    page.showLogPage();
    m_console->resize(820, 520);
    m_console->show();
    // Gives the window time to paint before grab().
    QTest::qWait(50);
    const QImage image = withTitleBar(m_console->grab().toImage(), m_console->windowTitle());
    // showsSomething stops a blank picture from being saved.
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvserver-transfer.png");
}
