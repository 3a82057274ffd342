#include "text/JetDate.h"
#include "text/ProcessTuning.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

#include <ctime>
#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

using namespace kv;

namespace {

// Puts the TZ variable back as it was before the test, set or not.
class ZoneVariableRestorer {
public:
    ZoneVariableRestorer() : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ")) {}
    ~ZoneVariableRestorer()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_wasSet = false;
    QByteArray m_saved;
};

// Local times of a winter and a summer day, which differ wherever the clocks change.
QList<qint64> localMoments()
{
    return {fromJetDays(45306.5).toMSecsSinceEpoch(), fromJetDays(45488.5).toMSecsSinceEpoch()};
}

} // namespace

TEST(ProcessTuning, keepsTheZoneOfTheSystemOrTheOneChosen)
{
    const ZoneVariableRestorer restorer;
    qunsetenv("TZ");
    tzset();
    const QList<qint64> systemMoments = localMoments();
    tuneProcess();
    EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
    EXPECT_EQ(localMoments(), systemMoments) << "the system's zone still applies";

    qputenv("TZ", "Asia/Shanghai");
    tuneProcess();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Shanghai")) << "a zone chosen for the program is kept";
}

// The test main tunes the process as every program does, before SQLite starts.
TEST(ProcessTuning, sqliteKeepsNoMemoryStatistics)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(100000));", nullptr, nullptr, nullptr);
    EXPECT_EQ(sqlite3_memory_used(), 0) << "statistics kept: every allocation takes SQLite's global lock";
    sqlite3_close(db);
}

qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    qint64 resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Freed memory beyond the amount a process keeps goes back when asked at an idle moment; up to
// that amount it stays for the next large result. (A small amount here: faulting in pages is
// slow on a busy machine.)
TEST(ProcessTuning, freedMemoryBeyondTheKeptAmountIsReturned)
{
    constexpr size_t BlockBytes = 64 * 1024;
    constexpr long long Kept = 4 * 1024 * 1024;
    returnExcessFreedMemory(Kept);
    std::vector<void*> blocks;
    for (int i = 0; i < 320; ++i) {
        blocks.push_back(std::malloc(BlockBytes));
        std::memset(blocks.back(), 1, BlockBytes);
    }
    std::free(blocks[0]);
    EXPECT_FALSE(returnExcessFreedMemory(Kept)) << "a little freed memory is kept";

    // Every other block, so that the freed memory lies between blocks still in use.
    for (size_t i = 2; i < blocks.size(); i += 2)
        std::free(blocks[i]);
    const qint64 before = residentBytes();
    EXPECT_TRUE(returnExcessFreedMemory(Kept));
    EXPECT_GT(before - residentBytes(), 4 * 1024 * 1024) << "the freed blocks went back";
    for (size_t i = 1; i < blocks.size(); i += 2)
        std::free(blocks[i]);
}
