#include "appserver/ConnectionClock.h"

#include <atomic>

namespace kv::server::ConnectionClock {

namespace {
std::atomic<qint64> shiftSeconds{0};
}

QDateTime now()
{
    return QDateTime::currentDateTime().addSecs(shiftSeconds.load());
}

void advance(qint64 seconds)
{
    shiftSeconds += seconds;
}

void reset()
{
    shiftSeconds = 0;
}

} // namespace kv::server::ConnectionClock
