#include "appserver/StatementWatch.h"

#include <QString>

namespace kv::server {

void StatementWatch::attach(std::function<void()> interrupt)
{
    const QMutexLocker lock(&m_mutex);
    m_interrupt = std::move(interrupt);
}

void StatementWatch::detach()
{
    const QMutexLocker lock(&m_mutex);
    m_interrupt = nullptr;
}

void StatementWatch::requestStarted(qint64 nowMs)
{
    const QMutexLocker lock(&m_mutex);
    m_state.busy = true;
    m_state.requestStartedMs = nowMs;
    m_reason = StopReason::None;
}

void StatementWatch::requestFinished(bool inTransaction)
{
    const QMutexLocker lock(&m_mutex);
    m_state.busy = false;
    if (inTransaction && !m_state.inTransaction)
        m_state.transactionStartedMs = m_state.requestStartedMs;
    m_state.inTransaction = inTransaction;
}

StatementWatch::State StatementWatch::state() const
{
    const QMutexLocker lock(&m_mutex);
    return m_state;
}

void StatementWatch::stop(StopReason reason)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_state.busy)
        return;
    if (m_reason == StopReason::None)
        m_reason = reason;
    if (m_interrupt)
        m_interrupt();
}

StopReason StatementWatch::stopReason() const
{
    const QMutexLocker lock(&m_mutex);
    return m_reason;
}

QString stopMessage(StopReason reason)
{
    switch (reason) {
    case StopReason::None:
        break;
    case StopReason::Closed:
        return QStringLiteral("the statement was stopped because the connection is being closed");
    case StopReason::Disconnected:
        return QStringLiteral("the statement was stopped because the client went away");
    case StopReason::RunTimeLimit:
        return QStringLiteral("the statement ran longer than the server's run-time limit and was stopped");
    case StopReason::IdleTransaction:
        return QStringLiteral("the statement was stopped: its transaction went longer than the idle-transaction "
                              "limit without a new request, and was rolled back");
    case StopReason::TransactionLimit:
        return QStringLiteral("the statement was stopped: its transaction stayed open longer than the server's "
                              "limit, and was rolled back");
    }
    return QStringLiteral("the statement was interrupted");
}

} // namespace kv::server
