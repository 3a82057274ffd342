#pragma once
// One KVServer per home folder: a lock on a file named after the instance in the home's run
// folder. The lock is the kernel's (flock), so it dies with its process and a crashed server never
// blocks the next start; the file holds the number of the process that holds it.
#include <QString>

namespace kv::server {

class SingleInstance {
public:
    enum class Outcome {
        Acquired,       // this process holds the lock (or already held it)
        HeldElsewhere,  // a running server holds it
        CannotWrite,    // the lock file cannot be opened or written; failure() says why
    };

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome acquire();
    // What the user reads when acquire() failed: the server runs already, or why its lock file
    // cannot be written (no space left, no permission).
    QString failure() const { return m_failure; }
    QString lockPath() const { return m_path; }

private:
    Outcome cannotWrite(int error);

    QString m_path;
    int m_descriptor = -1;
    QString m_failure;
};

} // namespace kv::server
