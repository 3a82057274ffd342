/*
 * Drives the server console window against a running ServerController and real loopback clients,
 * and checks what its connection table, status panels, actions, port property page and account
 * fields show and change. ConsoleTest builds a ServerSite, a controller over that site's options
 * and a scripted interaction. SetUp prepares the database and starts the listeners, and only then
 * creates the console, so each fixture test begins with a live listener on the first port.
 * Questions and messages go to a ScriptedPrompter, whose queued answers decide each prompt. Opened
 * URLs are recorded by a RecordingOpener instead of being launched. Clients run on their own
 * threads, so row counts are polled through the event loop before any cell is read.
 */
#include "ServerTestSupport.h"

#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"
#include "window/UFrmMisServer.h"

#include "remote/SiteCertificate.h"
#include "text/IniFile.h"

#include "common/MessageBoxProbe.h"
#include "common/ScriptedInteraction.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database check must pass before the listeners are started, and the list that
        // initListeners returns must be empty before a console is built on top of them.
        ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
        ASSERT_TRUE(controller.initListeners().isEmpty());
        // The console gets the controller and the scripted interaction, so its prompts reach
        // prompter and its URL openings reach opener.
        console = std::make_unique<TFrmMisServer>(controller, ui.interaction());
    }

    template<typename T>
    T* child(const char* name) const
    {
        // The child is looked up by object name. A missing child records a non-fatal failure that
        // names it, and null is returned, so the rest of the test still runs.
        T* found = console->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Status panels are labels named StatusPanel followed by their number. For example, panel(3)
    // reads the text of StatusPanel3.
    QString panel(int number) const { return child<QLabel>(qPrintable(QStringLiteral("StatusPanel%1").arg(number)))->text(); }
    QString cell(int row, int column) const
    {
        const QAbstractItemModel* model = child<QTableView>("ConnectionList")->model();
        // Reads a cell as a string through the table's model with the default display role, so row
        // and column are model indexes.
        return model->data(model->index(row, column)).toString();
    }
    int rows() const { return child<QTableView>("ConnectionList")->model()->rowCount(); }
    bool waitForRows(int count) const
    {
        // qWaitFor keeps processing events for up to 5000 ms. This lets the table take in
        // connections and drops reported from the server's threads. It returns false if the count
        // never matches.
        return QTest::qWaitFor([&] { return rows() == count; }, 5000);
    }
    std::unique_ptr<ThreadedClient> connectClient() const
    {
        // Each client connects to the port of the controller's first server. A failed connection
        // is recorded, but the client is still returned.
        auto client = std::make_unique<ThreadedClient>(controller.server(0).port());
        EXPECT_TRUE(client->isConnected());
        return client;
    }

    // Members are built in declaration order: site before controller, which is initialised from
    // site.controllerOptions(), and ui before the two references into it. Destruction runs the
    // other way, so the console goes first.
    ServerSite site;
    ServerController controller{site.controllerOptions()};
    ScriptedInteraction ui;
    // prompter and opener refer to objects owned by ui and are valid only as long as ui lives.
    ScriptedPrompter& prompter = *ui.prompter;
    RecordingOpener& opener = *ui.opener;
    // console is a pointer because it can be built only after SetUp has prepared the controller
    // and started its listeners.
    std::unique_ptr<TFrmMisServer> console;
};

} // namespace

TEST_F(ConsoleTest, RowsAppearAndVanishWithTheClients)
{
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(waitForRows(2));
    // Panel 3 counts the open connections in the form "N current connections". Each reset below
    // disconnects one client and lowers the count by one, down to 0.
    EXPECT_EQ(panel(3), QStringLiteral("2 current connections"));
    EXPECT_EQ(cell(0, ConnectionListModel::AddressColumn), QStringLiteral("127.0.0.1"));
    // While host names are switched off, the host column shows HostNotShown instead of a name.
    EXPECT_EQ(cell(1, ConnectionListModel::HostColumn), texts::HostNotShown);
    second.reset();
    ASSERT_TRUE(waitForRows(1));
    EXPECT_EQ(panel(3), QStringLiteral("1 current connections"));
    first.reset();
    ASSERT_TRUE(waitForRows(0));
    EXPECT_EQ(panel(3), QStringLiteral("0 current connections"));
}

TEST_F(ConsoleTest, HostNameToggleRefillsEveryRow)
{
    site.hostNames->names.insert(QStringLiteral("127.0.0.1"), QStringLiteral("desk-1"));
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(waitForRows(2));
    QAction* toggle = child<QAction>("ShowHostItem");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(cell(0, ConnectionListModel::HostColumn), texts::HostNotShown);

    // Each trigger flips the check state and refills every existing row. The first trigger puts in
    // the mapped name, and the second puts HostNotShown back.
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(cell(0, ConnectionListModel::HostColumn), QStringLiteral("desk-1"));
    EXPECT_EQ(cell(1, ConnectionListModel::HostColumn), QStringLiteral("desk-1"));
    toggle->trigger();
    EXPECT_EQ(cell(1, ConnectionListModel::HostColumn), texts::HostNotShown);
}

TEST_F(ConsoleTest, DisconnectAsksAndClosesOnlyTheSelectedRows)
{
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(waitForRows(2));
    QTableView* list = child<QTableView>("ConnectionList");
    list->selectRow(0);
    // Answers are used one per question. A false answer declines, so neither client may be closed.
    prompter.answers = {false};
    child<QAction>("Disconnect1")->trigger();
    EXPECT_EQ(prompter.questions(), QStringList{texts::DisconnectQuestion});
    EXPECT_EQ(prompter.prompts.first().caption, texts::ApplicationTitle);
    // The 200 ms wait gives a wrongly closed connection time to show in the row count before the
    // count is checked.
    QTest::qWait(200);
    EXPECT_EQ(rows(), 2);

    // With a yes answer, only the client of the selected row 0 is closed, which leaves one row.
    prompter.answers = {true};
    child<QAction>("Disconnect1")->trigger();
    ASSERT_TRUE(waitForRows(1));
}

TEST_F(ConsoleTest, PauseAndResumeChangeTheCommandAndPanelThree)
{
    QAction* pause = child<QAction>("mnuPause");
    EXPECT_EQ(pause->text(), texts::PauseCommand);
    // Pausing changes the action text to ResumeCommand and closes the selected listener. Resuming
    // restores both.
    pause->trigger();
    EXPECT_EQ(pause->text(), texts::ResumeCommand);
    // The panels are checked only after the site clock moves on by one second, the point at which
    // the test expects them to be refreshed.
    site.clock->advance(1s);
    EXPECT_EQ(panel(3), texts::PausedStatus);
    EXPECT_FALSE(controller.selectedListenerOpen());

    pause->trigger();
    EXPECT_EQ(pause->text(), texts::PauseCommand);
    site.clock->advance(1s);
    EXPECT_TRUE(panel(3).isEmpty());
    EXPECT_TRUE(controller.selectedListenerOpen());
    // Panel 1 shows the site clock's time, year-month-day and then hours, minutes and seconds,
    // after the two one-second steps.
    EXPECT_EQ(panel(1), QStringLiteral("2024年05月06日 09:00:02"));
}

TEST_F(ConsoleTest, PortPropertiesAreShownAddedSavedAndTheLastPortStays)
{
    QListWidget* ports = child<QListWidget>("PortList");
    // The list starts with the one default port, 211. Remove stays disabled while a single port is
    // left, so the last port can never be removed.
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->item(0)->text(), QStringLiteral("211"));
    QSpinBox* portNo = child<QSpinBox>("PortNo");
    EXPECT_EQ(portNo->value(), 211);
    EXPECT_FALSE(child<QAction>("RemovePortItem")->isEnabled());

    // Adding appends the next port, 212 here, selects it and shows it in PortNo. With two ports,
    // Remove is enabled.
    child<QAction>("AddPortItem")->trigger();
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->item(1)->text(), QStringLiteral("212"));
    EXPECT_EQ(ports->currentRow(), 1);
    EXPECT_EQ(portNo->value(), 212);
    EXPECT_TRUE(child<QAction>("RemovePortItem")->isEnabled());

    // Update applies PortNo and Timeout to the selected entry. No prompter messages means the save
    // went through, and listener 1 is then open on port 5000 with a 4-minute timeout.
    portNo->setValue(5000);
    child<QSpinBox>("Timeout")->setValue(4);
    child<QPushButton>("UpdateButton")->click();
    EXPECT_TRUE(prompter.messages().isEmpty()) << qPrintable(prompter.messages().join('\n'));
    EXPECT_EQ(ports->item(1)->text(), QStringLiteral("5000"));
    EXPECT_TRUE(controller.isListenerOpen(1));
    EXPECT_EQ(controller.listenerSettings(1).timeoutMinutes, 4);

    // Selecting row 0 shows its own port again. Removing it leaves only the entry saved as 5000.
    ports->setCurrentRow(0);
    EXPECT_EQ(portNo->value(), 211);
    child<QAction>("RemovePortItem")->trigger();
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->item(0)->text(), QStringLiteral("5000"));
}

TEST_F(ConsoleTest, SavingAPortWithConnectionsAsksFirst)
{
    auto client = connectClient();
    ASSERT_TRUE(waitForRows(1));
    // With a client connected, saving asks KillOnSave. A no answer saves nothing, so listener 0
    // keeps its default timeout of 0.
    prompter.answers = {false};
    child<QSpinBox>("Timeout")->setValue(3);
    child<QPushButton>("UpdateButton")->click();
    EXPECT_EQ(prompter.questions(), QStringList{texts::KillOnSave});
    EXPECT_EQ(controller.listenerSettings(0).timeoutMinutes, 0);

    // A yes answer applies the 3-minute timeout and drops the listener's clients, so the table
    // empties.
    prompter.answers = {true};
    child<QPushButton>("UpdateButton")->click();
    EXPECT_EQ(controller.listenerSettings(0).timeoutMinutes, 3);
    ASSERT_TRUE(waitForRows(0));
}

// The property page shows no TLS files, and saving it keeps the listener's.
TEST(ConsoleTlsTest, SavingThePortSettingsKeepsTheListenersTls)
{
    ServerSite site;
    QString error;
    // Creates a certificate and a key below the site home. On failure, error holds the reason and
    // is printed.
    ASSERT_TRUE(remote::createSiteCertificate(site.home().path(QStringLiteral("tls/kvserver.crt")),
                                              site.home().path(QStringLiteral("tls/kvserver.key")), &error))
        << qPrintable(error);
    // The TLS files are given in Settings as relative names with backslashes, which resolve below
    // the site home.
    site.setServerValue("Settings", "TlsCertificate", "tls\\kvserver.crt");
    site.setServerValue("Settings", "TlsKey", "tls\\kvserver.key");
    ServerController controller{site.controllerOptions()};
    ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
    ASSERT_TRUE(controller.initListeners().isEmpty());
    ScriptedInteraction ui;
    TFrmMisServer console(controller, ui.interaction());
    console.findChild<QSpinBox*>(QStringLiteral("Timeout"))->setValue(2);
    // Saving the page with only the timeout changed must keep both TLS files on the listener.
    console.findChild<QPushButton*>(QStringLiteral("UpdateButton"))->click();
    EXPECT_EQ(controller.listenerSettings(0).timeoutMinutes, 2);
    EXPECT_TRUE(controller.listenerSettings(0).usesTls());
    ASSERT_TRUE(controller.isListenerOpen(0));
    // A client without TLS must fail to connect. This shows that the listener reopened with TLS
    // after the save.
    const ThreadedClient plain(controller.server(0).port());
    EXPECT_FALSE(plain.isConnected()) << "a plain client was served";
}

TEST_F(ConsoleTest, ClosingHidesSavesAndCopiesAndAnExitWithClientsAsks)
{
    // The spy counts exitRequested emissions, which is how the console asks the program to end.
    QSignalSpy exits(console.get(), &TFrmMisServer::exitRequested);
    console->showConsole();
    // Closing only hides the window. It asks nothing and emits no exit, but it writes a daily copy
    // under DataBackup, named for the site clock's day, and stores port 211's settings as a
    // subkey.
    ASSERT_TRUE(console->closeConsole());
    EXPECT_FALSE(console->isVisible());
    EXPECT_TRUE(prompter.questions().isEmpty()) << "hiding asks nothing";
    EXPECT_EQ(exits.count(), 0);
    EXPECT_TRUE(QFile::exists(site.home().path("DataBackup/20240506.QDB")));
    EXPECT_TRUE(site.serverSubkeys().contains(QStringLiteral("211")));

    auto client = connectClient();
    ASSERT_TRUE(waitForRows(1));
    // With a client connected, requestExit asks KillOnExit. A no answer emits nothing and leaves
    // the listener open.
    prompter.answers = {false};
    console->requestExit();
    EXPECT_EQ(prompter.questions(), QStringList{texts::KillOnExit});
    EXPECT_EQ(exits.count(), 0);
    EXPECT_TRUE(controller.selectedListenerOpen());

    // A yes answer emits exitRequested once, closes the listener and drops the client.
    prompter.answers = {true};
    console->requestExit();
    EXPECT_EQ(exits.count(), 1);
    EXPECT_FALSE(controller.selectedListenerOpen());
    ASSERT_TRUE(waitForRows(0));
}

// Every question of the console ends connections: Enter must keep them.
TEST(ConsoleInteractionTest, EnterAnswersTheConsolesQuestionsWithNo)
{
    // Presses Enter on the next message box that appears, and records whether one appeared and
    // which button was preselected.
    const auto seen = pressEnterOnNextMessageBox();
    // The console's own prompter is used, so this covers the real yes/no box: with No preselected,
    // Enter gives false.
    EXPECT_FALSE(consoleInteraction().prompter->askYesNo(texts::ApplicationTitle, texts::KillOnExit));
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(seen->preselected, QMessageBox::No);
}

TEST_F(ConsoleTest, WithoutATrayClosingEndsTheProgram)
{
    QSignalSpy exits(console.get(), &TFrmMisServer::exitRequested);
    // Without a tray there is nowhere to hide the window, so btnClose emits exitRequested once
    // instead.
    console->setTrayAvailable(false);
    console->showConsole();
    child<QPushButton>("btnClose")->click();
    EXPECT_EQ(exits.count(), 1);
}

TEST_F(ConsoleTest, LoginAndClearAccountFields)
{
    // Edit1, Edit2 and Edit3 hold the account, the password and the company, in that order.
    QLineEdit* account = child<QLineEdit>("Edit1");
    QLineEdit* password = child<QLineEdit>("Edit2");
    QLineEdit* company = child<QLineEdit>("Edit3");
    QTest::keyClicks(account, "acct");
    QTest::keyClicks(company, "co");
    // With the password still empty, sbtRegedit only shows AccountIncomplete and registers
    // nothing.
    child<QPushButton>("sbtRegedit")->click();
    EXPECT_EQ(prompter.messages(), QStringList{texts::AccountIncomplete});
    QTest::keyClicks(password, "pw");
    child<QPushButton>("sbtRegedit")->click();
    // With all three fields filled, one account reaches the site's publisher, and the stored
    // account holds the three values in field order.
    EXPECT_EQ(site.publisher->accounts.size(), 1);
    EXPECT_EQ(PublishingAccount::load(), (PublishingAccount{"acct", "pw", "co"}));

    // The next start shows each value in its own field.
    ServerController restarted(site.controllerOptions());
    // A second controller and window over the same site stand for the next start and read the
    // stored account into the fields.
    restarted.prepare();
    TFrmMisServer next(restarted, ui.interaction());
    EXPECT_EQ(next.findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("acct"));
    EXPECT_EQ(next.findChild<QLineEdit*>("Edit2")->text(), QStringLiteral("pw"));
    EXPECT_EQ(next.findChild<QLineEdit*>("Edit3")->text(), QStringLiteral("co"));

    // bsSkinButton12 empties all three fields, and the stored account is no longer complete.
    child<QPushButton>("bsSkinButton12")->click();
    EXPECT_TRUE(account->text().isEmpty() && password->text().isEmpty() && company->text().isEmpty());
    EXPECT_FALSE(PublishingAccount::load().isComplete());
}

TEST_F(ConsoleTest, StartWithSystemBoxShowsAndSetsTheAutostartEntry)
{
    QCheckBox* box = child<QCheckBox>("cbAutoRun");
    EXPECT_FALSE(box->isChecked());
    // Checking the box writes kvserver.desktop into the site's autostart folder. A console built
    // afterwards starts with the box checked, and unchecking removes the file.
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(QFile::exists(site.autostartFolder() + "/kvserver.desktop"));
    TFrmMisServer again(controller, ui.interaction());
    EXPECT_TRUE(again.findChild<QCheckBox*>("cbAutoRun")->isChecked());
    box->click();
    EXPECT_FALSE(QFile::exists(site.autostartFolder() + "/kvserver.desktop"));
}

TEST_F(ConsoleTest, HelpOpensTheHelpFileAndTheWebsiteOnlyAWebAddress)
{
    // openHelp opens the local file iphlp.chm below the site home as a file URL.
    console->openHelp();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(site.home().path("iphlp.chm")));

    // Each case holds the website value to store and the URL expected to open, or null when
    // nothing may be opened.
    const struct {
        const char* website;
        const char* opened;
    } cases[] = {
        {"https://www.example.com/kv", "https://www.example.com/kv"},
        {"www.example.com", "http://www.example.com"},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.website);
        // The website is read from the Http column of DBOEM in tmp/Temp.db. A fresh controller and
        // window are built after each update, so the updated value is the one used.
        execOnDatabase(site.home().path("tmp/Temp.db"), QStringLiteral("UPDATE DBOEM SET Http = '%1'").arg(test.website));
        ServerController controller(site.controllerOptions());
        controller.prepare();
        TFrmMisServer window(controller, ui.interaction());
        opener.opened.clear();
        window.openWebsite();
        if (test.opened) {
            ASSERT_EQ(opener.opened.size(), 1);
            EXPECT_EQ(opener.opened[0], QUrl(QString::fromLatin1(test.opened)));
        } else {
            EXPECT_TRUE(opener.opened.isEmpty());
        }
    }
}

// Renders the console with two clients; with KV_SCREENSHOT_DIR set it is saved there as
// kvserver-console.png.
TEST_F(ConsoleTest, ScreenshotWithTwoClients)
{
    site.hostNames->names.insert(QStringLiteral("127.0.0.1"), QStringLiteral("qiantai-01"));
    // Host names are shown and an account is filled in, so those parts of the window are not empty
    // in the image.
    controller.setShowHostNames(true);
    controller.setAccount({QStringLiteral("venue"), QStringLiteral("secret"), QStringLiteral("kv")});
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(waitForRows(2));
    // Setting the clock 20 seconds back and then advancing it 20 seconds ends at the real current
    // time after a step of the site clock.
    site.clock->setNow(QDateTime::currentDateTime().addSecs(-20));
    site.clock->advance(20s);
    console->resize(760, 420);
    console->show();
    // The short wait lets the shown window lay out and paint before it is grabbed.
    QTest::qWait(50);
    const QImage image = console->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // The image is written only when KV_SCREENSHOT_DIR is set, and the folder is created first if
    // it is missing.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/kvserver-console.png")));
    }
}

TEST(ConsoleKeyTest, ConsoleWarnsOnlyWhileClientsNeedNoAccessKey)
{
    // Runs once with an empty access key and once with a set key. Each pass builds its own site,
    // controller and console.
    for (const QString& key : {QString(), QStringLiteral("site-key")}) {
        SCOPED_TRACE(key.toStdString());
        ServerSite site;
        site.setServerValue(QStringLiteral("Settings"), QStringLiteral("AccessKey"), key);
        ServerController controller(site.controllerOptions());
        ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
        ASSERT_TRUE(controller.initListeners().isEmpty());
        EXPECT_EQ(controller.requiresAccessKey(), !key.isEmpty());
        ScriptedInteraction ui;
        const TFrmMisServer console(controller, ui.interaction());
        // The NoAccessKeyWarning label exists only without a key. Only then is exactly one entry
        // written to the FDServer section of the exception log.
        EXPECT_EQ(console.findChild<QLabel*>(QStringLiteral("NoAccessKeyWarning")) != nullptr, key.isEmpty());
        const QList<IniEntry> logged = IniFile(ExceptionLog::path()).readSection(QStringLiteral("FDServer"));
        EXPECT_EQ(logged.size(), key.isEmpty() ? 1 : 0);
    }
}
