#pragma once
// CPU time of the two sides of a load: a server's whole process tree (KVServer's process, or
// PostgreSQL's postmaster with its backends and helpers) read from /proc, and a client thread's
// own CPU clock. Also what puts the benchmark's clients in a scheduling group below the servers.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace kv::bench {

// User and system seconds of a process and every process below it, as far as they still run.
inline double treeCpuSeconds(qint64 root)
{
    struct Entry {
        qint64 parent = 0;
        double seconds = 0;
    };
    std::map<qint64, Entry> processes;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold blanks; the fields after it do not.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        processes[pid] = {fields[1].toLongLong(), (fields[11].toDouble() + fields[12].toDouble()) / tick};
    }
    double total = 0;
    for (const auto& [pid, entry] : processes) {
        for (qint64 at = pid; at > 1;) {
            if (at == root) {
                total += entry.seconds;
                break;
            }
            const auto up = processes.find(at);
            if (up == processes.end())
                break;
            at = up->second.parent;
        }
    }
    return total;
}

inline double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Puts the process in a session, and so a scheduling group (autogroup), of its own, leaving the
// caller's shell and its other work where they were: a process that leads its process group
// cannot start a session, so it goes on in a child and returns only the child's exit status.
// Call before any thread starts.
inline void runInSessionOfOwn()
{
    if (::getsid(0) == ::getpid() || ::setsid() >= 0)
        return;
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::setsid();
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The load's clients stand for other machines: the benchmark's own scheduling group (its session's
// autogroup, see runInSessionOfOwn) is placed below the servers', each of which runs in a session
// of its own.
inline void placeClientsBelowServers(int niceness)
{
    QFile autogroup(QStringLiteral("/proc/self/autogroup"));
    if (autogroup.open(QIODevice::WriteOnly))
        autogroup.write(QByteArray::number(niceness));
    ::setpriority(PRIO_PROCESS, 0, niceness);
}

} // namespace kv::bench
