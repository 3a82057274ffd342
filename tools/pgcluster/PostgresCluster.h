#pragma once
// A PostgreSQL 15 cluster of our own in a folder: Debian's programs (or $KV_PG_BIN), the socket
// in the folder and 127.0.0.1 on a free port, never another address. initdb refuses root, so as
// root the cluster belongs to the system user kvpg, made when missing; the folder must then be
// one that user can reach (a temporary folder always is).
#include "ClusterValues.h"

#include "pg/Connection.h"

#include <stdexcept>

namespace kv::pgcluster {

class ClusterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ClusterOptions {
    // False for throw-away clusters (tests): no waiting for the disk, which a crash would
    // punish only with the loss of data nobody keeps.
    bool durable = true;
    // The port to listen on; 0 takes a free one. A chosen port that is taken is an error, not a
    // reason to try another.
    int port = 0;
    // Sessions at once (a load benchmark opens one per simulated workstation).
    int maxConnections = 100;
};

// The system user that owns clusters started as root.
inline constexpr char ClusterUser[] = "kvpg";

// Starts the cluster in folder, creating it there first when the folder holds none (an empty
// folder: a new temporary one, removed when the cluster stops). Throws ClusterError with the
// reason, the server's log included.
ClusterValues startCluster(const QString& folder, const ClusterOptions& options = {});

// Stops the cluster (fast shutdown: sessions end, their transactions roll back) and removes a
// temporary folder. A cluster that is not running is no error. Throws ClusterError.
void stopCluster(const ClusterValues& values);

// A cluster for the life of an object, in a temporary folder.
class ScopedCluster {
public:
    explicit ScopedCluster(const ClusterOptions& options = {}) : m_values(startCluster(QString(), options)) {}
    ~ScopedCluster();
    ScopedCluster(const ScopedCluster&) = delete;
    ScopedCluster& operator=(const ScopedCluster&) = delete;

    const ClusterValues& values() const { return m_values; }
    pg::Connection connect(const QString& database = QStringLiteral("postgres")) const
    {
        return pg::Connection::open(m_values.connection(database));
    }

private:
    ClusterValues m_values;
};

} // namespace kv::pgcluster
