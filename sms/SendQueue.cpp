#include "sms/SendQueue.h"

namespace kv::sms {

namespace {

bool modemGone(const devices::SmsOutcome& outcome)
{
    return outcome.result == devices::SmsPortLost || outcome.result == devices::SmsNotActive;
}

} // namespace

SendQueue::SendQueue(devices::SmsModem& modem, int pauseMs, QObject* parent) : QObject(parent), m_modem(modem)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &SendQueue::paused);
    connect(&m_modem, &devices::SmsModem::sendMessageResult, this, &SendQueue::resultArrived);
}

bool SendQueue::start(const QList<Recipient>& recipients)
{
    if (m_running)
        return false;
    m_recipients = recipients;
    m_reached.clear();
    m_current = 0;
    m_running = true;
    emit progressed(0, int(m_recipients.size()));
    sendCurrent();
    return true;
}

void SendQueue::sendCurrent()
{
    if (m_current >= m_recipients.size()) {
        end();
        return;
    }
    const Recipient& recipient = m_recipients.at(m_current);
    if (recipient.selected && !recipient.text.isEmpty()) {
        m_waiting = true;
        m_modem.sendSms(recipient.phone, recipient.text);
        return;
    }
    m_pause.start();
}

void SendQueue::resultArrived(const QString&, const QString&, const devices::SmsOutcome& outcome)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (outcome.wentOut())
        m_reached << m_recipients.at(m_current).contactId;
    if (modemGone(outcome)) {
        emit interrupted(m_reached);
        end();
        return;
    }
    m_pause.start();
}

void SendQueue::paused()
{
    ++m_current;
    emit progressed(m_current, int(m_recipients.size()));
    sendCurrent();
}

void SendQueue::end()
{
    m_running = false;
    m_recipients.clear();
    m_reached.clear();
    emit finished();
}

} // namespace kv::sms
