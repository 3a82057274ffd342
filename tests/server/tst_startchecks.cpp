/*
 * Drives the start checks in the test process itself, without starting kvserver. checkDatabase
 * sorts the state of the company database into a DatabaseCheck outcome. databaseCheckMessage and
 * endsProgram turn that outcome into the message and into the choice between ending and going on.
 * ServerController::prepare runs the check together with loading branding and account, making the
 * backup folder and starting the outside program. Each case builds a fresh ServerSite and alters
 * its database with SQL through execOnDatabase before the outcome, the files and the settings left
 * behind are checked.
 */
#include "ServerTestSupport.h"

#include "core/DatabaseCheck.h"
#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"

#include "db/Database.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"
#include "text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

struct CheckCase {
    const char* name;
    // An empty script keeps the fresh database as it is, because the loop runs only non-empty
    // scripts.
    const char* script;   // run on a fresh company database; nullptr: no database file at all
    DatabaseCheck outcome;
};

} // namespace

TEST(StartCheckTest, DatabaseCheckOutcomes)
{
    // An empty S_Sys counts as the wrong edition, while a missing table or an IIT that is missing
    // or not a number needs repair. In "the first row decides", one row with Aut_ID 0 and IIT 2
    // added beside the existing data is enough for WrongEdition.
    const CheckCase cases[] = {
        {"edition 3", "", DatabaseCheck::Passed},
        {"edition 2", "UPDATE S_Sys SET IIT = 2", DatabaseCheck::WrongEdition},
        {"the first row decides", "INSERT INTO S_Sys (Aut_ID, IIT) VALUES (0, 2)", DatabaseCheck::WrongEdition},
        {"empty S_Sys", "DELETE FROM S_Sys", DatabaseCheck::WrongEdition},
        {"no S_Sys", "DROP TABLE S_Sys", DatabaseCheck::NeedsRepair},
        {"no IIT", "DROP TABLE S_Sys; CREATE TABLE S_Sys (Aut_ID INTEGER PRIMARY KEY, Other TEXT); "
                   "INSERT INTO S_Sys VALUES (1, 'x')", DatabaseCheck::NeedsRepair},
        {"IIT not a number", "UPDATE S_Sys SET IIT = 'three'", DatabaseCheck::NeedsRepair},
        {"no file", nullptr, DatabaseCheck::CannotConnect},
    };
    for (const CheckCase& test : cases) {
        SCOPED_TRACE(test.name);
        ServerSite site(test.script != nullptr);
        if (test.script && *test.script)
            execOnDatabase(site.databasePath(), QString::fromUtf8(test.script));
        EXPECT_EQ(checkDatabase(site.databasePath()), test.outcome);
        // With no file, the check must fail to connect without leaving an empty database file
        // behind.
        EXPECT_EQ(QFile::exists(site.databasePath()), test.script != nullptr) << "the check created the file";
    }
}

TEST(StartCheckTest, FileThatIsNoDatabaseCannotConnect)
{
    ServerSite site(false);
    QDir().mkpath(site.home().path("Data"));
    QFile file(site.databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 'J' bytes make a file that exists but that no database can read. The outcome is
    // CannotConnect, not NeedsRepair.
    file.write(QByteArray(4096, 'J'));
    file.close();
    EXPECT_EQ(checkDatabase(site.databasePath()), DatabaseCheck::CannotConnect);
}

TEST(StartCheckTest, MessagesAndWhichOutcomesEndTheProgram)
{
    EXPECT_TRUE(databaseCheckMessage(DatabaseCheck::Passed).isEmpty());
    EXPECT_EQ(databaseCheckMessage(DatabaseCheck::CannotConnect), texts::CannotConnectDatabase);
    EXPECT_EQ(databaseCheckMessage(DatabaseCheck::WrongEdition), texts::WrongEdition);
    EXPECT_EQ(databaseCheckMessage(DatabaseCheck::NeedsRepair), texts::NeedsRepair);
    // Only CannotConnect and WrongEdition end the program. NeedsRepair has a message and the start
    // goes on.
    EXPECT_TRUE(endsProgram(DatabaseCheck::CannotConnect));
    EXPECT_TRUE(endsProgram(DatabaseCheck::WrongEdition));
    EXPECT_FALSE(endsProgram(DatabaseCheck::NeedsRepair));
    EXPECT_FALSE(endsProgram(DatabaseCheck::Passed));
}

TEST(StartCheckTest, PrepareLoadsBrandingAndAccountAndMakesTheBackupFolder)
{
    ServerSite site;
    SettingsKey net = SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Net"));
    // prepare reads these three values from the workstation's Net key into the account, in the
    // order server, password, company.
    net.writeString("ServerFBServer", "acct");
    net.writeString("ServerFBPWD", "pw");
    net.writeString("ServerFBCompany", "co");

    ServerController controller(site.controllerOptions());
    EXPECT_EQ(controller.prepare(), DatabaseCheck::Passed);
    // The title comes from the branding file, and the Temp.db check shows that prepare placed that
    // file under tmp.
    EXPECT_EQ(controller.account(), (PublishingAccount{"acct", "pw", "co"}));
    EXPECT_FALSE(controller.branding().title.isEmpty());
    EXPECT_TRUE(QFile::exists(site.home().path("tmp/Temp.db")));
    EXPECT_TRUE(QDir(site.home().path("DataBackup")).exists());
}

// The branding file is the workstation's own and easily damaged; the company database is what a
// server must refuse when it is of another edition.
TEST(StartCheckTest, ADamagedBrandingFileNeverSkipsTheDatabaseCheck)
{
    struct Row {
        const char* intent;
        // An empty value selects the database that lacks DBOEM. Any other value is written raw as
        // the branding file.
        QByteArray brandingFile;   // empty: a database without the table DBOEM
        const char* databaseScript;
        DatabaseCheck outcome;
    };
    const Row rows[] = {
        {"not a database, wrong edition", QByteArray(4096, 'J'), "UPDATE S_Sys SET IIT = 2", DatabaseCheck::WrongEdition},
        {"no DBOEM, wrong edition", {}, "UPDATE S_Sys SET IIT = 2", DatabaseCheck::WrongEdition},
        {"no DBOEM, edition unreadable", {}, "UPDATE S_Sys SET IIT = 'x'", DatabaseCheck::NeedsRepair},
        {"not a database, right edition", QByteArray(4096, 'J'), "", DatabaseCheck::Passed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        ServerSite site;
        const QString branding = site.home().path("tmp/Temp.db");
        QDir().mkpath(QFileInfo(branding).absolutePath());
        if (row.brandingFile.isEmpty()) {
            // Create mode makes a database file with a single other table, so it opens but has no
            // DBOEM.
            db::Database incomplete = db::Database::open(branding, db::OpenMode::Create);
            incomplete.exec(u"CREATE TABLE Other(x INTEGER)");
        } else {
            QFile file(branding);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.brandingFile);
        }
        if (*row.databaseScript)
            execOnDatabase(site.databasePath(), QString::fromUtf8(row.databaseScript));
        ServerController controller(site.controllerOptions());

        EXPECT_EQ(controller.prepare(), row.outcome);

        // Each row is a fresh site and must log exactly one branding failure under the FDServer
        // section, while the title stays empty.
        EXPECT_EQ(IniFile(ExceptionLog::path()).readSection(QStringLiteral("FDServer")).size(), 1)
            << "the branding failure is logged";
        EXPECT_TRUE(controller.branding().title.isEmpty());
    }
}

TEST(StartCheckTest, EndingCheckLeavesNoListenerNoSettingsAndNoBackupFolder)
{
    ServerSite site;
    // WrongEdition ends the program, so prepare must stop before it writes any settings subkey,
    // opens a listener or makes DataBackup.
    execOnDatabase(site.databasePath(), "UPDATE S_Sys SET IIT = 2");
    ServerController controller(site.controllerOptions());
    EXPECT_EQ(controller.prepare(), DatabaseCheck::WrongEdition);
    EXPECT_EQ(controller.listenerCount(), 0);
    EXPECT_TRUE(site.serverSubkeys().isEmpty());
    EXPECT_FALSE(QDir(site.home().path("DataBackup")).exists());
    // Nothing ticks afterwards either.
    site.clock->advance(std::chrono::minutes(5));
    EXPECT_TRUE(controller.statusText(StatusPanel::Clock).isEmpty());
}

TEST(StartCheckTest, OutsideProgramIsStartedWhenSetAndNothingWhenEmpty)
{
    ServerSite site;
    const QString marker = site.home().folder() + QStringLiteral("/started");
    // The space in the script name means the path has to reach the shell as one argument.
    const QString script = site.home().folder() + QStringLiteral("/outside program.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\npwd > '%1'\n").arg(marker).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    {
        ServerController controller(site.controllerOptions());
        controller.prepare();
    }
    // The first controller has no StartProgram. 200 ms without a marker shows that nothing was
    // started.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(marker));

    site.setServerValue({}, "StartProgram", script);
    ServerController controller(site.controllerOptions());
    controller.prepare();
    // The shell's redirection creates the marker before pwd writes to it, so the wait is for a
    // non-empty file, not just for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }, 5000));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), Home::root()) << "runs in the home folder";
}
