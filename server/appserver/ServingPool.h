#pragma once
// The threads that serve every connection of a server: about one per core wait together on one
// epoll set for whichever connection has something to read or write, and serve it right there (a
// request is answered by the thread that read it, with no hand-over). A connection is served by
// one thread at a time: its descriptor is armed for one event, and re-armed once served. While a
// request runs long (a report, a writer waiting for its turn, a client that does not read), a
// further thread is started so that others are still served, up to a bound; such extra threads
// end once they have been idle a while.
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kv::server {

class ServingPool {
public:
    class Client {
    public:
        virtual ~Client() = default;
        // On a pool thread, with the epoll events that came; the descriptor is not armed again
        // until the client re-arms it.
        virtual void serve(std::uint32_t events) = 0;
    };

    struct Sizes {
        int waitingThreads = 8;   // threads kept waiting for connections, about the number of cores
        int maxThreads = 64;
        int spareAfterMs = 50;    // a request running this long while none waits starts a thread
        int idleExitMs = 5000;    // an extra thread idle this long ends
    };

    explicit ServingPool(Sizes sizes);
    ~ServingPool();   // stops every thread; the clients must be gone
    ServingPool(const ServingPool&) = delete;
    ServingPool& operator=(const ServingPool&) = delete;

    // Registers the client for its descriptor, not armed yet; the key names it from now on (0:
    // the descriptor cannot be watched).
    quint64 add(std::shared_ptr<Client> client, int descriptor);
    // Arms the descriptor again for events; false when the descriptor is no longer registered.
    bool rearm(quint64 key, int descriptor, std::uint32_t events);
    // Forgets the client: events of it that are on their way find nobody. Call before closing the
    // descriptor.
    void remove(quint64 key, int descriptor);
    // Runs task on a pool thread.
    void post(std::function<void()> task);

    int threadCount() const { return m_threads.load(); }
    std::size_t clientCount() const;
    // The threads that the sizes keep waiting: the number of cores, at least 4.
    static int defaultWaitingThreads();

private:
    void run(int slot);
    void serveOne(quint64 key, std::uint32_t events);
    void runTasks();
    void startThread();
    void watchForLongRequests();
    bool someRequestRunsLong(qint64 nowMs) const;

    Sizes m_sizes;
    int m_epoll = -1;
    int m_taskSignal = -1;   // an eventfd in the epoll set
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_clientsMutex;
    std::unordered_map<quint64, std::shared_ptr<Client>> m_clients;
    quint64 m_nextKey = 1;

    std::mutex m_tasksMutex;
    std::deque<std::function<void()>> m_tasks;

    std::mutex m_threadsMutex;   // guards m_workers and the slots' use
    std::vector<std::thread> m_workers;
    std::vector<std::unique_ptr<std::atomic<qint64>>> m_servingSince;   // per slot: ms, 0 when waiting
    std::vector<bool> m_slotUsed;
    std::atomic<int> m_threads{0};
    std::atomic<int> m_waiting{0};

    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    std::thread m_watcher;
};

} // namespace kv::server
