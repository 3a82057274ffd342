/*
 * Serves registered clients from threads that all block in epoll_wait on one set, where each
 * client descriptor is armed one-shot and an eventfd counts posted tasks. A woken thread stamps
 * its slot with its start time, then calls serve on the client named by the event's key or runs
 * one queued task. m_waiting counts threads not serving. When it falls to zero, the watcher thread
 * starts one more thread if some slot has run past spareAfterMs, and extra threads end after
 * idleExitMs without events.
 */
#include "appserver/ServingPool.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kv::server {

namespace {

// The epoll key of the task eventfd; client keys start at 1, so 0 never names a client and add can
// return it for failure.
constexpr quint64 TaskKey = 0;
constexpr int WatchSliceMs = 10;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int ServingPool::defaultWaitingThreads()
{
    return std::max(4, int(std::thread::hardware_concurrency()));
}

ServingPool::ServingPool(Sizes sizes) : m_sizes(sizes)
{
    // Clamped so that at least one thread waits and the bound is never below that number: sizes of
    // 0 waiting and 0 max become 1 and 1.
    m_sizes.waitingThreads = std::max(1, m_sizes.waitingThreads);
    m_sizes.maxThreads = std::max(m_sizes.waitingThreads, m_sizes.maxThreads);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    // A semaphore eventfd: each read takes one from the count, so one task is taken per read. It
    // is non-blocking, so a thread that finds the count already taken gets an error instead of
    // blocking.
    m_taskSignal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    if (m_epoll < 0 || m_taskSignal < 0)
        throw std::runtime_error("the server cannot make its epoll set");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = TaskKey;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_taskSignal, &event);
    for (int slot = 0; slot < m_sizes.maxThreads; ++slot)
        m_servingSince.push_back(std::make_unique<std::atomic<qint64>>(0));
    m_slotUsed.assign(size_t(m_sizes.maxThreads), false);
    m_workers.resize(size_t(m_sizes.maxThreads));
    for (int thread = 0; thread < m_sizes.waitingThreads; ++thread)
        startThread();
    m_watcher = std::thread([this] { watchForLongRequests(); });
}

ServingPool::~ServingPool()
{
    m_stopping = true;
    {
        // Taking and dropping the watcher's mutex before notifying means a watcher between its
        // check of m_stopping and its wait cannot miss the wake.
        const std::lock_guard lock(m_watchMutex);
    }
    m_watchWake.notify_all();
    m_watcher.join();
    // Every waiting thread wakes for the signal and, seeing the pool stop, ends.
    const std::uint64_t wakeAll = std::uint64_t(m_sizes.maxThreads) + 1;
    // A count above zero leaves the eventfd readable, so every thread in epoll_wait returns, sees
    // m_stopping and ends without reading it.
    [[maybe_unused]] const ssize_t written = ::write(m_taskSignal, &wakeAll, sizeof wakeAll);
    std::vector<std::thread> workers;
    {
        const std::lock_guard lock(m_threadsMutex);
        workers = std::move(m_workers);
    }
    for (std::thread& worker : workers) {
        if (worker.joinable())
            worker.join();
    }
    ::close(m_taskSignal);
    ::close(m_epoll);
}

quint64 ServingPool::add(std::shared_ptr<Client> client, int descriptor)
{
    quint64 key = 0;
    {
        const std::lock_guard lock(m_clientsMutex);
        key = m_nextKey++;
        m_clients.emplace(key, std::move(client));
    }
    epoll_event event{};
    event.events = EPOLLONESHOT;
    event.data.u64 = key;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0) {
        const std::lock_guard lock(m_clientsMutex);
        m_clients.erase(key);
        return 0;
    }
    return key;
}

bool ServingPool::rearm(quint64 key, int descriptor, std::uint32_t events)
{
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.u64 = key;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, descriptor, &event) == 0;
}

void ServingPool::remove(quint64 key, int descriptor)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, descriptor, nullptr);
    std::shared_ptr<Client> gone;
    {
        const std::lock_guard lock(m_clientsMutex);
        const auto found = m_clients.find(key);
        if (found == m_clients.end())
            return;
        gone = std::move(found->second);
        m_clients.erase(found);
    }
    // The client itself goes outside the lock, wherever the last reference to it is dropped.
}

std::size_t ServingPool::clientCount() const
{
    const std::lock_guard lock(m_clientsMutex);
    return m_clients.size();
}

void ServingPool::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_tasksMutex);
        m_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_taskSignal, &one, sizeof one);
}

void ServingPool::startThread()
{
    const std::lock_guard lock(m_threadsMutex);
    if (m_stopping || m_threads.load() >= m_sizes.maxThreads)
        return;
    int slot = 0;
    // A free slot exists whenever m_threads is below maxThreads, since each used slot is counted
    // in m_threads under this mutex.
    while (m_slotUsed[size_t(slot)])
        ++slot;
    // A thread that ended on its own left its slot to be joined by the next one to use it.
    if (m_workers[size_t(slot)].joinable())
        m_workers[size_t(slot)].join();
    m_slotUsed[size_t(slot)] = true;
    ++m_threads;
    ++m_waiting;
    m_workers[size_t(slot)] = std::thread([this, slot] { run(slot); });
}

void ServingPool::run(int slot)
{
    std::atomic<qint64>& servingSince = *m_servingSince[size_t(slot)];
    epoll_event event{};
    for (;;) {
        const bool extra = m_threads.load() > m_sizes.waitingThreads;
        const int ready = ::epoll_wait(m_epoll, &event, 1, extra ? m_sizes.idleExitMs : -1);
        if (m_stopping)
            break;
        if (ready == 0 && extra) {
            // Idle, and more threads than are kept waiting.
            const std::lock_guard lock(m_threadsMutex);
            // Checked again under the mutex: with 4 waiting and 5 threads, when two extras time
            // out together only the first ends; the second sees 4 and keeps waiting.
            if (m_threads.load() > m_sizes.waitingThreads) {
                m_slotUsed[size_t(slot)] = false;
                --m_threads;
                --m_waiting;
                return;
            }
            continue;
        }
        if (ready <= 0)
            continue;
        // The last waiting thread has gone to work, so the watcher is woken; the mutex keeps the
        // wake from falling between its check and its wait.
        if (--m_waiting == 0) {
            const std::lock_guard lock(m_watchMutex);
            m_watchWake.notify_one();
        }
        servingSince.store(steadyMs());
        if (event.data.u64 == TaskKey)
            runTasks();
        else
            serveOne(event.data.u64, event.events);
        servingSince.store(0);
        ++m_waiting;
    }
    const std::lock_guard lock(m_threadsMutex);
    m_slotUsed[size_t(slot)] = false;
    --m_threads;
    --m_waiting;
}

void ServingPool::serveOne(quint64 key, std::uint32_t events)
{
    // Copied under the lock and served outside it, so other threads can add and remove clients
    // meanwhile.
    std::shared_ptr<Client> client;
    {
        const std::lock_guard lock(m_clientsMutex);
        const auto found = m_clients.find(key);
        if (found == m_clients.end())
            return;
        client = found->second;
    }
    client->serve(events);
}

void ServingPool::runTasks()
{
    std::uint64_t count = 0;
    // The eventfd wakes every waiting thread; only a thread whose read takes one from the count
    // runs a task, and the others return.
    if (::read(m_taskSignal, &count, sizeof count) != sizeof count)
        return;
    std::function<void()> task;
    {
        const std::lock_guard lock(m_tasksMutex);
        if (m_tasks.empty())
            return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    task();
}

bool ServingPool::someRequestRunsLong(qint64 nowMs) const
{
    for (const auto& since : m_servingSince) {
        const qint64 started = since->load();
        // For spareAfterMs 50, a slot stamped at 1000 counts as long at 1050 and later; 0 marks a
        // waiting slot.
        if (started != 0 && nowMs - started >= m_sizes.spareAfterMs)
            return true;
    }
    return false;
}

// Short requests keep every thread busy only for moments; a long one would keep the connections
// behind it waiting, so a thread is added while no thread waits and some request runs long.
void ServingPool::watchForLongRequests()
{
    std::unique_lock lock(m_watchMutex);
    while (!m_stopping) {
        m_watchWake.wait(lock, [this] { return m_stopping || m_waiting.load() <= 0; });
        if (m_stopping)
            break;
        m_watchWake.wait_for(lock, std::chrono::milliseconds(WatchSliceMs), [this] { return m_stopping.load(); });
        if (m_stopping)
            break;
        if (m_waiting.load() <= 0 && someRequestRunsLong(steadyMs())) {
            // Unlocked because startThread takes m_threadsMutex and workers take this mutex to
            // wake the watcher.
            lock.unlock();
            startThread();
            lock.lock();
        }
    }
}

} // namespace kv::server
