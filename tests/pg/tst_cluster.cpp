#include "common/postgres/PostgresSupport.h"

#include "pg/ClientPrograms.h"
#include "pgcluster/PostgresCluster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

using ClientProgramTest = PostgresTest;

TEST_F(ClientProgramTest, PgDumpGetsThePasswordOnlyThroughAPassfile)
{
    ScratchDatabase scratch;
    scratch.connect().executeScript(QStringLiteral("create table marker (id integer)"));
    const pg::ProgramResult dumped =
        pg::runClientProgram(QStringLiteral("pg_dump"), {QStringLiteral("--schema-only")}, scratch.values());
    EXPECT_TRUE(dumped.succeeded) << dumped.error.toStdString();
    EXPECT_TRUE(dumped.output.contains(QStringLiteral("marker")));

    pg::ConnectionValues wrong = scratch.values();
    wrong.password = QStringLiteral("not-the-password");
    const pg::ProgramResult refused = pg::runClientProgram(QStringLiteral("pg_dump"), {QStringLiteral("--schema-only")}, wrong);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("password authentication failed"))) << refused.error.toStdString();

    pg::ConnectionValues settings = scratch.values();
    settings.database = QStringLiteral("host=elsewhere dbname=postgres");
    EXPECT_THROW(pg::runClientProgram(QStringLiteral("pg_dump"), {}, settings), std::invalid_argument);
}

TEST(ClusterTest, AClusterInItsFolderKeepsItsDataAcrossAStopAndAStart)
{
    QTemporaryDir parent(QDir::tempPath() + QStringLiteral("/kv-cluster-test-XXXXXX"));
    ASSERT_TRUE(parent.isValid());
    // As root the cluster's user must reach the folder: a temporary folder is the parent's only.
    if (::geteuid() == 0)
        QFile::setPermissions(parent.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ExeOther | QFileDevice::ExeGroup);
    const QString folder = parent.filePath(QStringLiteral("pg"));
    const pgcluster::ClusterValues first = pgcluster::startCluster(folder, pgcluster::ClusterOptions{false});
    EXPECT_FALSE(first.temporary);
    EXPECT_EQ(first.host, QStringLiteral("127.0.0.1"));
    {
        pg::Connection connection = pg::Connection::open(first.connection());
        connection.executeScript(QStringLiteral("create table kept (v text); insert into kept values ('门店')"));
        const QString listening = connection.query(QStringLiteral("show listen_addresses")).text(0, u"listen_addresses");
        EXPECT_EQ(listening, QStringLiteral("127.0.0.1"));
    }
    pgcluster::stopCluster(first);
    const pgcluster::ClusterValues second = pgcluster::startCluster(folder, pgcluster::ClusterOptions{false});
    {
        pg::Connection socket = pg::Connection::open(second.socketConnection());
        EXPECT_EQ(socket.query(QStringLiteral("select v from kept")).text(0, u"v"), QStringLiteral("门店"));
    }
    pgcluster::stopCluster(second);
    EXPECT_TRUE(QFile::exists(pgcluster::valuesFileIn(folder))) << "a cluster of a given folder stays there";
}

TEST(ClusterTest, AsRootAFolderTheClusterUserCannotReachIsRefusedWithTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root hands the cluster to another user";
    QTemporaryDir closed(QDir::tempPath() + QStringLiteral("/kv-cluster-closed-XXXXXX"));   // 0700, root's
    try {
        pgcluster::startCluster(closed.filePath(QStringLiteral("pg")));
        FAIL() << "the cluster started where its user cannot reach";
    } catch (const pgcluster::ClusterError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("cannot reach"))) << error.what();
    }
}

} // namespace
