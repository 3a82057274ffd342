/*
 * Tests for the account-set tools on a live PostgreSQL cluster: creating a set from the template
 * together with its administrator, refusing bad or duplicate names, marking the main set in the
 * catalogue, deleting, backing up to pg_dump archives and restoring from them, and clearing. Each
 * test starts from an empty catalogue with no set databases. It checks the message in each
 * MaintenanceResult and what remains in the catalogue and the databases.
 */
#include "AccountTestSupport.h"

#include "core/AccountSetNames.h"
#include "core/AccountTexts.h"
#include "core/MaintenanceTexts.h"

#include "pg/ClientPrograms.h"
#include "pg/PgError.h"
#include "scramble/Scramble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kv;
using namespace kv::accounts;
using namespace kv::test;

namespace {

TEST_F(AccountSetsTest, ACreatedSetHasItsDefaultsAndItsAdministratorWithAScrambledPassword)
{
    const AccountSet set = createSet(QStringLiteral("总店"));
    // The database name is "tovcrm_" followed by the set name, Chinese characters included.
    EXPECT_EQ(set.database, QStringLiteral("tovcrm_总店"));
    EXPECT_EQ(set.company, QStringLiteral("示范休闲会所"));
    EXPECT_FALSE(set.isMain);
    // Rows in dit_billid show that the procedure filling the defaults ran during creation.
    EXPECT_GT(count(set, QStringLiteral("dit_billid")), 0) << "mp_createdefalut ran";
    const QString stored = scalar(set, QStringLiteral("SELECT pwd FROM b_user WHERE u_id = '00' AND is_admin = 1")).toString();
    // The stored password is not the plain one, but it unscrambles back to it.
    EXPECT_NE(stored, SetPassword);
    EXPECT_EQ(unscramblePassword(stored), SetPassword);
    // Only user "00" with the right password gives Confirmed. A wrong password, or the right one
    // for user "01", gives Wrong.
    EXPECT_EQ(sets->checkAdministrator(set.database, QStringLiteral("00"), SetPassword), server::AdministratorCheck::Confirmed);
    EXPECT_EQ(sets->checkAdministrator(set.database, QStringLiteral("00"), QStringLiteral("guess")), server::AdministratorCheck::Wrong);
    EXPECT_EQ(sets->checkAdministrator(set.database, QStringLiteral("01"), SetPassword), server::AdministratorCheck::Wrong);
}

TEST_F(AccountSetsTest, ADuplicateNameIsRefusedAndTheFirstSetStaysAsItWas)
{
    const AccountSet first = createSet(QStringLiteral("main"));
    connectPostgres(first.database).execute(QStringLiteral("INSERT INTO b_goods (g_id) VALUES ('G1')"));
    // Only the name matches the first set; the file name and company differ. The refusal must
    // leave the catalogue at one row and the first set's goods untouched.
    const server::MaintenanceResult again =
        sets->create({QStringLiteral("other"), QStringLiteral("main"), QStringLiteral("另一家"), QStringLiteral("x"), SetPassword});
    EXPECT_FALSE(again.succeeded);
    EXPECT_TRUE(again.message.startsWith(texts::CreateFailed)) << again.message.toStdString();
    EXPECT_EQ(sets->list().size(), 1);
    EXPECT_EQ(count(first, QStringLiteral("b_goods")), 1);
}

TEST_F(AccountSetsTest, HostileOrUnusableNamesAreRefusedBeforeAnythingRuns)
{
    const struct {
        QString fileName;
        QString name;
        QString company;
        QString administrator;
        QString password;
        QString refusal;
    } cases[] = {
        {QString(), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::FileNameMissing},
        {QStringLiteral("f"), QString(), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::SetNameMissing},
        {QStringLiteral("f"), QStringLiteral("a"), QString(), QStringLiteral("m"), SetPassword, texts::CompanyMissing},
        {QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral(" "), SetPassword, texts::AdministratorMissing},
        {QStringLiteral("f"), QStringLiteral("x\"; DROP DATABASE \"DARUzurovo"), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::SetNameInvalid},
        {QStringLiteral("f"), QStringLiteral("o'brien"), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::SetNameInvalid},
        {QStringLiteral("f"), QStringLiteral("a b"), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::SetNameInvalid},
        {QStringLiteral("a/b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::FileNameInvalid},
        {QStringLiteral("f"), QString(14, QChar(0x5E97)), QStringLiteral("c"), QStringLiteral("m"), SetPassword, texts::SetNameTooLong},
        {QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("m"), QString(), server::texts::AdministratorPasswordMissing},
    };
    // Each case differs from a valid request in one field, and the message must match that field's
    // refusal exactly.
    for (const auto& test : cases) {
        // Names with a double quote, an apostrophe or a space are refused as invalid; a blank
        // administrator (" ") counts as missing.
        SCOPED_TRACE(test.name.toStdString());
        const server::MaintenanceResult result =
            sets->create({test.fileName, test.name, test.company, test.administrator, test.password});
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.message, test.refusal);
    }
    // No database exists after any case, so each check runs before anything is created.
    EXPECT_TRUE(setDatabases().isEmpty());
    // A name of 14 copies of one Chinese character is too long, while 13 are accepted; an
    // underscore and a digit are also allowed.
    EXPECT_EQ(checkSetName(QString(13, QChar(0x5E97))), NameCheck::Valid) << "13 Chinese characters still fit";
    EXPECT_EQ(checkSetName(QStringLiteral("演示_2")), NameCheck::Valid);
}

TEST_F(AccountSetsTest, MarkingAMainSetLeavesExactlyOneMainSet)
{
    createSet(QStringLiteral("a"));
    const AccountSet second = createSet(QStringLiteral("b"));
    const AccountSet third = createSet(QStringLiteral("c"));
    EXPECT_FALSE(sets->mainSet().has_value());
    for (const AccountSet& chosen : {second, third}) {
        // Each call leaves exactly one catalogue row with is_Pos=1 and reports that a restart is
        // needed, so choosing third after second moves the mark rather than adding one.
        const server::MaintenanceResult result = sets->setMain(chosen.id);
        EXPECT_EQ(result.message, texts::RestartNeeded);
        EXPECT_EQ(catalogue().query(QStringLiteral("select * from Account where is_Pos=1")).rowCount(), 1);
        ASSERT_TRUE(sets->mainSet().has_value());
        EXPECT_EQ(sets->mainSet()->id, chosen.id);
    }
    // An id that names no set makes setMain throw, and the main set is still third.
    EXPECT_THROW(sets->setMain(-7), pg::PgError) << "an id that is no set changes nothing";
    EXPECT_EQ(sets->mainSet()->id, third.id);
}

TEST_F(AccountSetsTest, DeletingEndsOtherSessionsAndAFailedDropChangesNothing)
{
    const AccountSet doomed = createSet(QStringLiteral("doomed"));
    const AccountSet kept = createSet(QStringLiteral("kept"));
    sets->setMain(kept.id);
    // The main set is refused before any database work is done.
    EXPECT_EQ(sets->remove(setNamed(QStringLiteral("kept"))).message, texts::MainCannotBeDeleted);

    pg::Connection otherProgram = connectPostgres(doomed.database);
    // The open session makes the set count as in use, yet remove still succeeds; it ends other
    // sessions first.
    EXPECT_TRUE(sets->isInUse(doomed.database));
    const server::MaintenanceResult removed = sets->remove(doomed);
    EXPECT_TRUE(removed.succeeded) << removed.message.toStdString();
    EXPECT_EQ(setDatabases(), QStringList{kept.database});
    EXPECT_EQ(sets->list().size(), 1);

    // A template database cannot be dropped: the row and the database stay.
    const AccountSet stuck = createSet(QStringLiteral("stuck"));
    // A database marked as a template cannot be dropped, which forces the drop to fail. Both the
    // catalogue row and the database must remain.
    connectPostgres().execute(QStringLiteral("ALTER DATABASE %1 IS_TEMPLATE true").arg(pg::quoteIdentifier(stuck.database)));
    const server::MaintenanceResult refused = sets->remove(stuck);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(refused.message.startsWith(texts::DeleteFailed));
    EXPECT_EQ(sets->list().size(), 2);
    EXPECT_TRUE(setDatabases().contains(stuck.database));
    // The mark is cleared so that the next test's SetUp can drop this database.
    connectPostgres().execute(QStringLiteral("ALTER DATABASE %1 IS_TEMPLATE false").arg(pg::quoteIdentifier(stuck.database)));
}

TEST(BackupFileNameTest, ANameWithoutADotGetsCbt)
{
    const struct {
        const char* chosen;
        const char* used;
    } cases[] = {
        {"/backups/day", "/backups/day.cbt"}, {"/backups/day.cbt", "/backups/day.cbt"},
        {"/backups/day.bak", "/backups/day.bak"}, {"/back.ups/day", "/back.ups/day.cbt"}, {"", ""},
    };
    // ".cbt" is added only when the file part of the path has no dot. "/back.ups/day" gets it
    // because its only dot is in the folder; an empty name stays empty.
    for (const auto& test : cases)
        EXPECT_EQ(backupFileName(QString::fromLatin1(test.chosen)), QString::fromLatin1(test.used)) << test.chosen;
}

TEST_F(AccountSetsTest, ARestoreBringsBackTheSetAsItWasBackedUp)
{
    const AccountSet set = createSet(QStringLiteral("daily"));
    connectPostgres(set.database).execute(QStringLiteral("INSERT INTO b_goods (g_id, g_name) VALUES ('G1', '绿茶')"));
    const QString file = home.path(QStringLiteral("BackUp/daily.cbt"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    const server::MaintenanceResult backedUp = sets->backup(set.database, file);
    ASSERT_TRUE(backedUp.succeeded) << backedUp.message.toStdString();
    EXPECT_EQ(backedUp.message, texts::BackupDone);
    // The archive must not be readable by group or others.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    connectPostgres(set.database).executeScript(QStringLiteral("DELETE FROM b_goods; INSERT INTO b_goods (g_id) VALUES ('G2')"));
    const server::MaintenanceResult restored = sets->restore(set.database, file);
    ASSERT_TRUE(restored.succeeded) << restored.message.toStdString();
    EXPECT_EQ(restored.message, texts::RestoreDone);
    // Only 绿茶 comes back; G2, inserted after the backup, is gone.
    EXPECT_EQ(scalar(set, QStringLiteral("SELECT string_agg(g_name, ',') FROM b_goods")).toString(), QStringLiteral("绿茶"));
    // The restore brings the set's functions back too, and exactly once.
    EXPECT_EQ(scalar(set, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'mp_clearaccount'")).toLongLong(), 1);
}

TEST_F(AccountSetsTest, AFileThatIsNoArchiveOfASetIsRefusedAndTheSetStays)
{
    const AccountSet set = createSet(QStringLiteral("safe"));
    connectPostgres(set.database).execute(QStringLiteral("INSERT INTO b_goods (g_id) VALUES ('G1')"));
    const QString text = home.path(QStringLiteral("notes.cbt"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an archive");
    notes.close();
    ScratchDatabase other;
    other.connect().execute(QStringLiteral("CREATE TABLE b_user (id integer)"));
    const QString foreign = home.path(QStringLiteral("foreign.cbt"));
    ASSERT_TRUE(pg::runClientProgram(QStringLiteral("pg_dump"), {QStringLiteral("-Fc"), QStringLiteral("--file=") + foreign},
                                     other.values()).succeeded);
    const struct {
        QString file;
        // Three kinds of bad file: plain text, where only the RestoreFailed prefix is checked; a
        // real archive of a database that has a b_user table but is not a set; and a missing file,
        // whose message names the path.
        QString reason;   // empty: pg_restore's own
    } cases[] = {{text, QString()}, {foreign, texts::NotASetArchive}, {home.path(QStringLiteral("missing.cbt")), texts::BackupFileMissing.arg(home.path(QStringLiteral("missing.cbt")))}};
    // This session must survive each refusal, which shows the file is checked before other
    // sessions are ended.
    pg::Connection otherProgram = connectPostgres(set.database);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file.toStdString());
        const server::MaintenanceResult refused = sets->restore(set.database, test.file);
        EXPECT_FALSE(refused.succeeded);
        EXPECT_TRUE(refused.message.startsWith(texts::RestoreFailed)) << refused.message.toStdString();
        if (!test.reason.isEmpty()) {
            EXPECT_TRUE(refused.message.endsWith(test.reason)) << refused.message.toStdString();
        }
        // After every refusal the set keeps its one goods row.
        EXPECT_EQ(count(set, QStringLiteral("b_goods")), 1);
    }
    EXPECT_EQ(otherProgram.query(QStringLiteral("SELECT 1 AS one")).integer(0, u"one"), 1)
        << "no session ended for a file that is no set's archive";
}

TEST_F(AccountSetsTest, ClearingWithBaseDataAlsoEmptiesTheGoods)
{
    const AccountSet set = createSet(QStringLiteral("clear"));
    // In both passes the stock is emptied. Goods are kept without base data and emptied with it,
    // and only the administrator's user row remains.
    for (const bool withBaseData : {false, true}) {
        SCOPED_TRACE(withBaseData);
        connectPostgres(set.database).executeScript(QStringLiteral(
            "INSERT INTO b_goods (g_id) VALUES ('G1'); INSERT INTO s_storegoodssum (storeid, g_id, s_sum) VALUES ('A', 'G1', 2)"));
        const qint64 goodsBefore = count(set, QStringLiteral("b_goods"));
        const server::MaintenanceResult cleared = sets->clear(set.database, withBaseData);
        EXPECT_EQ(cleared.message, texts::ClearDone);
        EXPECT_EQ(count(set, QStringLiteral("s_storegoodssum")), 0);
        EXPECT_EQ(count(set, QStringLiteral("b_goods")), withBaseData ? 0 : goodsBefore);
        EXPECT_EQ(count(set, QStringLiteral("b_user")), 1) << "users stay";
    }
}

} // namespace
