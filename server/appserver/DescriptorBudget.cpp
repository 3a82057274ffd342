#include "appserver/DescriptorBudget.h"

#include <QDir>

#include <sys/resource.h>

namespace kv::server {

namespace {

// Logs, copies of the database, the console's files and another listener.
int reserveFor(int limit)
{
    return 32 + limit / 32;
}

} // namespace

DescriptorBudget& DescriptorBudget::process()
{
    static DescriptorBudget budget;
    return budget;
}

int DescriptorBudget::openDescriptors()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    return int(descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

QString DescriptorBudget::prepare()
{
    if (m_prepared.exchange(true))
        return {};
    rlimit files{};
    QString note;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            const rlim_t before = files.rlim_cur;
            files.rlim_cur = files.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &files) == 0)
                note = QStringLiteral("open files: the limit was raised from %1 to %2").arg(before).arg(files.rlim_max);
            else
                files.rlim_cur = before;
        }
        m_limit = int(std::min<rlim_t>(files.rlim_cur, rlim_t(1) << 30));
    } else {
        m_limit = 1024;
    }
    m_baseline = openDescriptors();
    const QString capacityNote = QStringLiteral("open files: limit %1, %2 open, room for %3 connections")
                                     .arg(m_limit.load())
                                     .arg(m_baseline.load())
                                     .arg(capacity());
    return note.isEmpty() ? capacityNote : note + QStringLiteral("; ") + capacityNote;
}

int DescriptorBudget::capacity() const
{
    const int room = m_limit.load() - reserveFor(m_limit.load()) - m_baseline.load();
    return std::max(room / PerConnection, 0);
}

bool DescriptorBudget::claim()
{
    if (!m_prepared.load())
        prepare();
    const int most = capacity();
    int taken = m_connections.load();
    do {
        if (taken >= most)
            return false;
    } while (!m_connections.compare_exchange_weak(taken, taken + 1));
    return true;
}

void DescriptorBudget::release()
{
    m_connections.fetch_sub(1);
}

} // namespace kv::server
