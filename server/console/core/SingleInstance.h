#pragma once
// One KVServer per home folder: a lock file named after the instance in the home's run folder.
// The lock dies with its process, so a crashed server never blocks the next start.
#include <QString>

#include <memory>

class QLockFile;

namespace kv::server {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();

    // True when this process now holds the lock (or already held it).
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace kv::server
