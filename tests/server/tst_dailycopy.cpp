/*
 * Checks the controller's daily database copy and the copyDatabase function under it. Tests add
 * rows of BType 'copy' to the live database with addType, make copies, and open each copy
 * read-only through typeNames. typeNames both checks the copy's integrity and lists those rows, so
 * one string shows which rows a copy caught. The site clock decides the day and with it the copy's
 * file name under DataBackup.
 */
#include "ServerTestSupport.h"

#include "core/DatabaseCopy.h"
#include "core/ExceptionLog.h"

#include "db/Database.h"
#include "text/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

QString typeNames(const QString& path)
{
    // integrity_check must report "ok". The names come back sorted and comma-joined, for example
    // "first,second", and with no matching rows group_concat yields null, which becomes an empty
    // string.
    db::Database copy = db::Database::open(path, db::OpenMode::ReadOnly);
    db::Statement check = copy.prepare(u"PRAGMA integrity_check");
    EXPECT_TRUE(check.step());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    db::Statement rows = copy.prepare(u"SELECT group_concat(TName, ',') FROM (SELECT TName FROM B_BaseType WHERE BType = 'copy' ORDER BY TName)");
    return rows.step() ? rows.value(0).toString() : QString();
}

void addType(db::Database& database, const QString& name)
{
    // The name is bound as the first parameter and TID is left empty, so only TName tells the rows
    // apart.
    database.prepare(u"INSERT INTO B_BaseType (BType, TID, TName) VALUES ('copy', '', ?)").bind(1, name).execute();
}

} // namespace

TEST(DailyCopyTest, TwoCopiesOnOneDayLeaveOneFileWithTheLaterState)
{
    ServerSite site;
    ServerController controller(site.controllerOptions());
    ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
    db::Database live = db::Database::open(site.databasePath());

    addType(live, "first");
    // A second copy on the same day, three hours later, replaces that day's file instead of adding
    // one. The folder then holds one file with both rows.
    ASSERT_TRUE(controller.makeDailyCopy());
    site.clock->advance(3h);
    addType(live, "second");
    ASSERT_TRUE(controller.makeDailyCopy());

    const QDir backups(site.home().path("DataBackup"));
    EXPECT_EQ(backups.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("20240506.QDB")});
    EXPECT_EQ(typeNames(backups.filePath("20240506.QDB")), QStringLiteral("first,second"));
    // Masks out all but the group and other read bits, and both must be clear.
    EXPECT_EQ(QFileInfo(backups.filePath("20240506.QDB")).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFileDevice::Permissions())
        << "a copy of the members' data is readable by its owner only";

    // A day later the copy goes to a new file named for the next day.
    site.clock->advance(24h);
    ASSERT_TRUE(controller.makeDailyCopy());
    EXPECT_TRUE(backups.exists("20240507.QDB"));
}

TEST(DailyCopyTest, CopyHoldsOnlyCommittedRowsWhileAWriterIsBusy)
{
    ServerSite site;
    db::Database live = db::Database::open(site.databasePath());
    addType(live, "committed");
    // The open transaction holds the uncommitted row while the copy is taken, so only the
    // committed row may appear in it.
    db::Transaction writing(live);
    addType(live, "uncommitted");

    const QString target = site.home().path("copy.QDB");
    QString error;
    ASSERT_TRUE(copyDatabase(site.databasePath(), target, &error)) << qPrintable(error);
    EXPECT_EQ(typeNames(target), QStringLiteral("committed"));
    // No -wal file may appear beside the copy, so everything is in the one file.
    EXPECT_FALSE(QFile::exists(target + "-wal")) << "the copy is one file";
}

TEST(DailyCopyTest, FailedCopyIsLoggedAndKeepsTheEarlierCopy)
{
    ServerSite site;
    ServerController controller(site.controllerOptions());
    controller.prepare();
    ASSERT_TRUE(controller.makeDailyCopy());
    const QString copy = site.home().path("DataBackup/20240506.QDB");
    // Reads the earlier copy's bytes, or an empty array if the file can't be opened.
    const QByteArray before = [&] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // With the live file moved away, the next copy has nothing to read and must fail.
    ASSERT_TRUE(QFile::rename(site.databasePath(), site.databasePath() + ".away"));
    EXPECT_FALSE(controller.makeDailyCopy());
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The failed attempt leaves the earlier copy byte for byte and no second file, and it writes
    // one FDServer entry to the exception log.
    EXPECT_EQ(QDir(site.home().path("DataBackup")).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no partial file left";
    const IniFile log(ExceptionLog::path());
    EXPECT_EQ(log.keys(QStringLiteral("FDServer")).size(), 1);
}

TEST(DailyCopyTest, NameIsTheDayInDataBackup)
{
    // The name is DataBackup, a backslash, then the year in four digits and the month and day each
    // zero-padded to two digits, with the extension QDB.
    EXPECT_EQ(dailyCopyName(QDate(2025, 1, 9)), QStringLiteral("DataBackup\\20250109.QDB"));
}
