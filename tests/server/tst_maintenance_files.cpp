#include "tst_maintenance_support.h"

#include "core/BackupRestore.h"
#include "core/DatabaseCopy.h"
#include "core/DatabaseReplacement.h"
#include "core/MaintenanceTexts.h"

#include "common/server/TestServer.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

TEST(BackupNameTest, SuffixIsAppendedUnlessTheNameHoldsItExactly)
{
    const struct {
        const char* chosen;
        const char* file;
    } cases[] = {
        {"a", "a.QDB"},
        {"a.QDB", "a.QDB"},
        {"a.qdb", "a.qdb.QDB"},        // the comparison minds letter case
        {"a.QDB.old", "a.QDB.old"},    // anywhere in the name counts
        {"/srv/backups/day", "/srv/backups/day.QDB"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(backupFileName(QString::fromUtf8(row.chosen)), QString::fromUtf8(row.file)) << row.chosen;
}

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(folder());
        execOnDatabase(site.live(), QStringLiteral("INSERT INTO B_Emp(EID, EName) VALUES('LIVE', 'marker')"));
    }

    QString folder() const { return site.file(QStringLiteral("backups")); }
    QString inFolder(const QString& name) const { return folder() + u'/' + name; }
    QStringList employeeCodes(const QString& path) const
    {
        return column(path, QStringLiteral("SELECT EID FROM B_Emp ORDER BY Aut_ID"));
    }
    QStringList safetyCopies() const
    {
        return QDir(site.file(QStringLiteral("DataBackup"))).entryList({QStringLiteral("BeforeRestore*")}, QDir::Files);
    }
    // A copy of the live database with a change made to it.
    QString changedCopy(const QString& name, const QString& change) const
    {
        const QString path = inFolder(name);
        EXPECT_TRUE(copyDatabase(site.live(), path));
        if (!change.isEmpty())
            execOnDatabase(path, change);
        return path;
    }

    MaintenanceSite site;
};

TEST_F(BackupRestoreTest, BackupReplacesAnOlderFileOnlyWithACheckedCopy)
{
    QFile older(inFolder(QStringLiteral("day.QDB")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("yesterday's bytes");
    older.close();

    const MaintenanceResult result = backupDatabase(site.live(), inFolder(QStringLiteral("day")));

    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.message, texts::BackupDone);
    EXPECT_EQ(integrityProblem(inFolder(QStringLiteral("day.QDB")), IntegrityCheck::Full), QString());
    EXPECT_EQ(employeeCodes(inFolder(QStringLiteral("day.QDB"))), employeeCodes(site.live()));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("day.QDB")})
        << "nothing is left beside the copy";
}

TEST_F(BackupRestoreTest, BackupIntoAMissingFolderFailsWithTheReason)
{
    const MaintenanceResult result = backupDatabase(site.live(), inFolder(QStringLiteral("absent/day")));
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.message.startsWith(texts::BackupFailed.arg(QString()))) << result.message.toStdString();
    EXPECT_GT(result.message.size(), texts::BackupFailed.arg(QString()).size());
}

TEST(BackupWhileWritingTest, CopiesTakenWhileAClientWritesAreSound)
{
    TestServer server;
    LoopingWriter writer([&server] { return server.connect(); });
    ASSERT_TRUE(writer.waitForConfirmed(20));
    for (int round = 0; round < 3; ++round) {
        const int confirmedBefore = writer.confirmedCount();
        const QString target = server.home().path(QStringLiteral("copy%1").arg(round));
        const MaintenanceResult result = backupDatabase(server.databasePath(), target);
        ASSERT_TRUE(result.succeeded) << result.message.toStdString();
        EXPECT_EQ(integrityProblem(target + QStringLiteral(".QDB"), IntegrityCheck::Full), QString());
        EXPECT_GE(countRows(target + QStringLiteral(".QDB"), QStringLiteral("B_Emp WHERE EName = 'writer'")),
                  confirmedBefore);
    }
    writer.stop();
    EXPECT_FALSE(writer.failed()) << "the writer was never held up for good";
}

TEST_F(BackupRestoreTest, UnsuitableFilesAreRefusedAndTheLiveDataStays)
{
    const auto writeBytes = [this](const QString& name, const QByteArray& bytes) {
        QFile file(inFolder(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const auto damagedCopy = [&] {
        const QString path = changedCopy(QStringLiteral("damaged.QDB"), QString());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(4096);   // every page after the first, which holds the schema
        file.write(QByteArray(int(file.size()) - 4096, '\xff'));
        return path;
    };
    const QByteArray jetHeader = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(4076, '\0');
    const QByteArray aceHeader = QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20) + QByteArray(4076, '\0');
    const struct {
        const char* what;
        QString file;
        QString message;
    } cases[] = {
        {"a text file", writeBytes(QStringLiteral("text.QDB"), "no database here\n"), texts::RestoreNotDatabase},
        {"an empty file", writeBytes(QStringLiteral("empty.QDB"), QByteArray()), texts::RestoreNotDatabase},
        {"a Jet file", writeBytes(QStringLiteral("old.QDB"), jetHeader), texts::RestoreJetFile},
        {"an ACE file", writeBytes(QStringLiteral("ace.QDB"), aceHeader), texts::RestoreJetFile},
        {"edition 2", changedCopy(QStringLiteral("edition2.QDB"), QStringLiteral("UPDATE S_Sys SET IIT = 2")),
         texts::RestoreWrongEdition},
        {"no S_Sys", changedCopy(QStringLiteral("nosys.QDB"), QStringLiteral("DROP TABLE S_Sys")),
         texts::RestoreWrongEdition},
        {"a missing file", inFolder(QStringLiteral("absent.QDB")),
         texts::RestoreFileMissing.arg(inFolder(QStringLiteral("absent.QDB")))},
    };
    const QStringList liveBefore = employeeCodes(site.live());
    const QString safety = site.file(QStringLiteral("DataBackup/BeforeRestore.QDB"));
    for (const auto& row : cases) {
        const MaintenanceResult result = restoreDatabase(site.live(), row.file, safety);
        EXPECT_FALSE(result.succeeded) << row.what;
        EXPECT_EQ(result.message, row.message) << row.what;
    }
    const MaintenanceResult damaged = restoreDatabase(site.live(), damagedCopy(), safety);
    EXPECT_FALSE(damaged.succeeded);
    EXPECT_TRUE(damaged.message.startsWith(texts::RestoreDamaged.arg(QString()))) << damaged.message.toStdString();

    EXPECT_EQ(employeeCodes(site.live()), liveBefore);
    EXPECT_EQ(integrityProblem(site.live(), IntegrityCheck::Full), QString());
    EXPECT_FALSE(QFileInfo::exists(safety)) << "a refused file is refused before anything is copied";
}

TEST_F(BackupRestoreTest, RestoreReplacesTheDataAndKeepsASafetyCopy)
{
    ASSERT_TRUE(backupDatabase(site.live(), inFolder(QStringLiteral("day"))).succeeded);
    const QStringList atBackup = employeeCodes(site.live());
    execOnDatabase(site.live(), QStringLiteral("INSERT INTO B_Emp(EID, EName) VALUES('LATER', 'after the backup')"));
    const QString safety = site.file(QStringLiteral("DataBackup/BeforeRestore.QDB"));

    const MaintenanceResult result = restoreDatabase(site.live(), inFolder(QStringLiteral("day")), safety);

    ASSERT_TRUE(result.succeeded) << result.message.toStdString();
    EXPECT_EQ(result.message, texts::RestoreDone);
    EXPECT_EQ(employeeCodes(site.live()), atBackup);
    EXPECT_TRUE(employeeCodes(safety).contains(QStringLiteral("LATER")));
    EXPECT_EQ(scalar(site.live(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(integrityProblem(site.live(), IntegrityCheck::Full), QString());
    // The server's own connections work on the restored file as before.
    execOnDatabase(site.live(), QStringLiteral("INSERT INTO B_Emp(EID) VALUES('NEXT')"));
    EXPECT_TRUE(employeeCodes(site.live()).contains(QStringLiteral("NEXT")));
}

TEST_F(BackupRestoreTest, ABackupWithAnotherPageSizeRestoresToo)
{
    const QString path = changedCopy(QStringLiteral("small-pages.QDB"), QStringLiteral(
        "PRAGMA journal_mode = DELETE; PRAGMA page_size = 1024; VACUUM;"
        "INSERT INTO B_Emp(EID) VALUES('SMALL');"));
    ASSERT_EQ(scalar(path, QStringLiteral("PRAGMA page_size")).toInt(), 1024);
    const MaintenanceResult result =
        restoreDatabase(site.live(), path, site.file(QStringLiteral("DataBackup/BeforeRestore.QDB")));
    ASSERT_TRUE(result.succeeded) << result.message.toStdString();
    EXPECT_EQ(employeeCodes(site.live()), employeeCodes(path));
    EXPECT_EQ(scalar(site.live(), QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(integrityProblem(site.live(), IntegrityCheck::Full), QString());
}

TEST(SafetyCopyNameTest, NamesTheMomentBelowDataBackup)
{
    EXPECT_EQ(safetyCopyName(QDateTime(QDate(2024, 5, 6), QTime(9, 3, 7))),
              QStringLiteral("DataBackup\\BeforeRestore_20240506_090307.QDB"));
}

} // namespace
