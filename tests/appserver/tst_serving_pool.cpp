// The threads that serve the connections: a bounded few wait, more come while requests run long,
// and the extra ones go again once idle.
#include "AppServerTestSupport.h"

#include "appserver/ServedDatabase.h"
#include "appserver/ServingPool.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace kv;
using namespace kv::test;
using server::ServingPool;

TEST(ServingPoolTest, LongWorkAddsThreadsUpToTheBoundAndIdleOnesGoAgain)
{
    ServingPool::Sizes sizes;
    sizes.waitingThreads = 2;
    sizes.maxThreads = 4;
    sizes.spareAfterMs = 20;
    sizes.idleExitMs = 200;
    ServingPool pool(sizes);
    EXPECT_EQ(pool.threadCount(), 2);

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> running{0};
    std::atomic<int> done{0};
    for (int task = 0; task < 6; ++task) {
        pool.post([&] {
            ++running;
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
            ++done;
        });
    }
    ASSERT_TRUE(waitUntil([&] { return running.load() == 4; })) << "long tasks got no further threads";
    QThread::msleep(100);
    EXPECT_EQ(pool.threadCount(), 4) << "the bound was passed";
    EXPECT_EQ(running.load(), 4);
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] { return done.load() == 6; })) << "the tasks beyond the bound waited for ever";
    EXPECT_TRUE(waitUntil([&] { return pool.threadCount() == 2; })) << "the extra threads stayed";
}

// Writers waiting for their turn hold threads of the pool: as many as it keeps waiting, and
// more. A reader still gets its rows at once, and the writers then write in turn.
TEST(ServingPoolTest, ReadersAreServedWhileWritersWaitOnEveryThread)
{
    TestServer server;
    const std::shared_ptr<server::ServedDatabase> served = server::ServedDatabase::of(server.databasePath());
    auto holder = server.connect();
    holder->dbTran();
    holder->execute(Provider, InsertType);
    const int writers = ServingPool::defaultWaitingThreads() + 2;
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int writer = 0; writer < writers; ++writer) {
        waiting.push_back(std::make_unique<RawClient>(server.port()));
        waiting.back()->call(HelloRequest{});
        waiting.back()->send(ExecuteRequest{Provider, InsertType, {}});
    }
    ASSERT_TRUE(waitUntil([&] { return served->writers.waiting() == writers; }))
        << served->writers.waiting() << " of " << writers << " writers are waiting";
    auto reader = server.connect();
    EXPECT_TRUE(stillWorks(*reader));
    holder->dbComit();
    for (const auto& writer : waiting)
        EXPECT_TRUE(std::holds_alternative<ExecuteReply>(writer->receive()));
    EXPECT_EQ(scalar(server, PendingTypes), writers + 1);
}
