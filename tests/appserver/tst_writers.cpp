// Writers of one database take their turns in the order they asked, and their commits leave the
// checkpoints to a thread of their own.
#include "AppServerTestSupport.h"

#include "appserver/Checkpointer.h"
#include "appserver/CommitSync.h"
#include "appserver/ServedDatabase.h"
#include "appserver/WriterQueue.h"
#include "common/TempHome.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace kv;
using namespace kv::test;
using server::WriterQueue;

TEST(WriterQueueTest, WritersAreServedInTheOrderTheyAsked)
{
    WriterQueue queue;
    ASSERT_EQ(queue.acquire(0), WriterQueue::Outcome::Granted);
    std::mutex mutex;
    std::vector<int> served;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 5; ++writer) {
        writers.emplace_back([&, writer] {
            ASSERT_EQ(queue.acquire(-1), WriterQueue::Outcome::Granted);
            {
                const std::lock_guard lock(mutex);
                served.push_back(writer);
            }
            queue.release();
        });
        ASSERT_TRUE(waitUntil([&] { return queue.waiting() == writer + 1; }));
    }
    queue.release();
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(queue.isHeld());
}

TEST(WriterQueueTest, AWriterThatGivesUpLeavesItsPlaceToTheNext)
{
    WriterQueue queue;
    ASSERT_EQ(queue.acquire(0), WriterQueue::Outcome::Granted);
    EXPECT_EQ(queue.acquire(30), WriterQueue::Outcome::TimedOut);
    std::atomic<bool> stop{false};
    std::atomic<int> outcome{-1};
    std::thread stopped([&] { outcome = int(queue.acquire(-1, [&] { return stop.load(); }, 10)); });
    ASSERT_TRUE(waitUntil([&] { return queue.waiting() == 1; }));
    stop = true;
    stopped.join();
    EXPECT_EQ(outcome.load(), int(WriterQueue::Outcome::Stopped));
    EXPECT_EQ(queue.waiting(), 0);
    // The turn that was never taken is not handed to anyone: the next writer gets it at once.
    queue.release();
    EXPECT_EQ(queue.acquire(0), WriterQueue::Outcome::Granted);
}

// Four clients write while a fifth holds a transaction; one of them goes away while it waits.
// The rest are stored in the order they asked, where SQLite's own waiting lets the luckiest win.
TEST(WriterQueueTest, ClientsWritingAtOnceAreServedInArrivalOrder)
{
    TestServer server;
    const std::shared_ptr<server::ServedDatabase> served = server::ServedDatabase::of(server.databasePath());
    auto holder = server.connect();
    holder->dbTran();
    holder->execute(Provider, QStringLiteral("insert into B_BaseType (BType, TName) values ('order', 'first')"));

    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    RawClient leaving(server.port());
    for (int writer = 0; writer < 4; ++writer) {
        if (writer == 2) {
            leaving.call(HelloRequest{});
            leaving.send(ExecuteRequest{Provider, QStringLiteral("insert into B_BaseType (BType, TName) values ('order', 'gone')"), {}});
        } else {
            writers.emplace_back([&, writer] {
                try {
                    auto connection = server.connect();
                    connection->execute(Provider, QStringLiteral("insert into B_BaseType (BType, TName) values ('order', '%1')")
                                                      .arg(writer));
                } catch (const RemoteError&) {
                    ++failures;
                }
            });
        }
        ASSERT_TRUE(waitUntil([&] { return served->writers.waiting() == writer + 1; })) << "writer " << writer;
    }
    leaving.socket().abort();
    ASSERT_TRUE(waitUntil([&] { return served->writers.waiting() == 3; })) << "the writer that went away kept its place";
    holder->dbComit();
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);

    db::Database database = server.openDatabase();
    db::Statement stored = database.prepare(u"select TName from B_BaseType where BType = 'order' order by rowid");
    QStringList order;
    while (stored.step())
        order.append(stored.value(0).toString());
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3")}));
}

// With the checkpoints left to the checkpointer, commits never wait for one, yet the log does not
// grow with every commit: a log the writers keep from starting again is copied back while they
// wait, and once all is copied the next commit starts it again and cuts its file.
TEST(CheckpointerTest, CommitsLeaveTheLogToTheCheckpointerWhichKeepsItBounded)
{
    TempHome home;
    const QString path = home.path(QStringLiteral("wal.db"));
    db::Database database = db::Database::open(path, db::OpenMode::Create);
    database.exec(u"CREATE TABLE t (x BLOB)");
    server::CheckpointLimits limits;
    limits.pagesBeforeCheckpoint = 16;
    limits.pagesBeforeRestart = 32;
    limits.keptLogBytes = 64 * 1024;
    WriterQueue writers;
    server::Checkpointer checkpointer(path, writers, limits);
    checkpointer.adopt(database.handle());
    const auto logBytes = [&] { return QFileInfo(path + QStringLiteral("-wal")).size(); };

    constexpr int Rows = 400;   // a page each: 1.6 MB of log without checkpoints
    constexpr qint64 PageBytes = 4096 + 24;
    db::Statement statement = database.prepare(u"INSERT INTO t VALUES (zeroblob(3000))");
    const auto insert = [&] {
        writers.acquire(-1);
        const server::WriterTurn turn(writers);
        statement.execute();
    };
    // The checkpointer's thread may be slow to get a core: each commit waits until it has caught up
    // with what the commits asked of it, so that the bound below holds on a busy machine too.
    const auto caughtUp = [&] { return checkpointer.checkpointsRun() == checkpointer.checkpointsAsked(); };
    qint64 largest = 0;
    for (int row = 0; row < Rows; ++row) {
        insert();
        ASSERT_TRUE(waitUntil(caughtUp, 60000)) << "the checkpointer stopped at row " << row;
        largest = qMax(largest, logBytes());
    }
    EXPECT_GT(checkpointer.checkpointsRun(), 0u);
    EXPECT_LT(largest, Rows * PageBytes / 3) << "the log grew with every commit";
    int more = 0;
    EXPECT_TRUE(waitUntil([&] {
        insert();
        ++more;
        return logBytes() <= limits.keptLogBytes;
    }));
    db::Statement rows = database.prepare(u"SELECT count(*) FROM t");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.value(0).toInt(), Rows + more);
}

// Every caller returns only after a sync that began after its own commit, however the callers and
// the syncs interleave; a sync runs alone; a failed sync fails the callers that waited for it.
TEST(CommitSyncTest, EveryCallerWaitsForASyncThatBeganAfterItsCommit)
{
    server::CommitSync sync;
    std::atomic<int> commits{0};
    std::atomic<int> durableUpTo{0};
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> early{0};
    const auto syncLog = [&] {
        if (running.fetch_add(1) != 0)
            overlapped = true;
        const int covered = commits.load();
        std::this_thread::yield();
        int known = durableUpTo.load();
        while (known < covered && !durableUpTo.compare_exchange_weak(known, covered)) {
        }
        running.fetch_sub(1);
    };
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 8; ++writer) {
        writers.emplace_back([&] {
            for (int save = 0; save < 50; ++save) {
                const int mine = commits.fetch_add(1) + 1;
                sync.makeDurable(syncLog);
                if (durableUpTo.load() < mine)
                    ++early;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(early.load(), 0);
    EXPECT_FALSE(overlapped.load());
    EXPECT_GE(sync.syncs(), 1u);
    EXPECT_LE(sync.syncs(), 400u);

    EXPECT_THROW(sync.makeDurable([] { throw db::DbError(SQLITE_IOERR, QStringLiteral("disk gone")); }), db::DbError);
    EXPECT_NO_THROW(sync.makeDurable([] {}));
}

// An answered save waited for a sync of the log; an open syncs nothing.
TEST(CommitSyncTest, AnAnsweredSaveWaitedForASyncAndAnOpenDidNot)
{
    TestServer server;
    const std::shared_ptr<server::ServedDatabase> served = server::ServedDatabase::of(server.databasePath());
    auto client = server.connect();
    client->open(Provider, QStringLiteral("select * from B_BaseType"));
    const quint64 before = served->commitSync.syncs();
    client->open(Provider, QStringLiteral("select * from B_BaseType where BType = 'x'"));
    EXPECT_EQ(served->commitSync.syncs(), before);
    client->execute(Provider, QStringLiteral("insert into B_BaseType (BType, TName) values ('synced', 'one')"));
    EXPECT_EQ(served->commitSync.syncs(), before + 1);
    client->dbTran();
    client->execute(Provider, QStringLiteral("insert into B_BaseType (BType, TName) values ('synced', 'two')"));
    EXPECT_EQ(served->commitSync.syncs(), before + 1) << "nothing is committed inside the transaction";
    client->dbComit();
    EXPECT_EQ(served->commitSync.syncs(), before + 2);
}
