#pragma once
// The writers of one database file take their turns in the order they asked. SQLite lets a
// writer that finds the lock taken sleep and try again, so among many waiting writers the
// lucky one wins and the unlucky one waits out its whole time-out; here the writer whose turn
// comes next is woken as soon as the one before it is done.
#include <condition_variable>
#include <functional>
#include <list>
#include <utility>
#include <mutex>

namespace kv::server {

class WriterQueue {
public:
    enum class Outcome { Granted, TimedOut, Stopped };

    // Waits for the caller's turn, at most waitMs (below 0: without limit). stopped is asked
    // every pollMs while waiting; true gives up the place in the queue.
    Outcome acquire(int waitMs, const std::function<bool()>& stopped = {}, int pollMs = 100);
    // Ends the turn of the writer that holds it and hands it to the next one waiting.
    void release();

    int waiting() const;
    bool isHeld() const;

private:
    struct Waiter {
        std::condition_variable woken;
        bool granted = false;
    };

    mutable std::mutex m_mutex;
    std::list<Waiter*> m_waiting;   // first come first
    bool m_held = false;
};

// A writer's turn for as long as it lives, unless released earlier.
class WriterTurn {
public:
    WriterTurn() = default;
    explicit WriterTurn(WriterQueue& queue) : m_queue(&queue) {}
    WriterTurn(WriterTurn&& other) noexcept : m_queue(std::exchange(other.m_queue, nullptr)) {}
    WriterTurn& operator=(WriterTurn&& other) noexcept
    {
        if (this != &other) {
            release();
            m_queue = std::exchange(other.m_queue, nullptr);
        }
        return *this;
    }
    ~WriterTurn() { release(); }

    bool isHeld() const { return m_queue != nullptr; }
    void release()
    {
        if (m_queue)
            std::exchange(m_queue, nullptr)->release();
    }

private:
    WriterQueue* m_queue = nullptr;
};

} // namespace kv::server
