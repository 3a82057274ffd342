#pragma once
// Open files of the whole process, reckoned per connection, so that the server turns a client away
// before the process runs out of descriptors instead of failing inside a request (a database that
// cannot open its journal, a socket that cannot be made). One budget for every listener of the
// process; the soft limit is raised to the hard one when the first listener opens.
#include <QString>

#include <atomic>

namespace kv::server {

class DescriptorBudget {
public:
    // A connection's socket, the wake-up descriptor of its thread's event loop, and its database
    // with journal, write-ahead log and shared-memory index, with one to spare.
    static constexpr int PerConnection = 8;

    static DescriptorBudget& process();

    // Raises the soft limit to the hard one (once) and counts what is open already; returns a
    // line for the log when something changed or could not be done.
    QString prepare();
    // Claims the descriptors of one more connection; false when they would pass the limit less
    // what the rest of the program needs.
    bool claim();
    void release();

    int limit() const { return m_limit.load(); }
    int claimedConnections() const { return m_connections.load(); }
    // The connections the budget holds, as reckoned when it was prepared.
    int capacity() const;

    static int openDescriptors();

private:
    std::atomic<bool> m_prepared{false};
    std::atomic<int> m_limit{0};
    std::atomic<int> m_baseline{0};   // open before the first connection
    std::atomic<int> m_connections{0};
};

} // namespace kv::server
