/*
 * Runs the send loop on signals: start resets the state and calls sendCurrent, which skips
 * contacts without a message and hands the next one to the modem. The modem's result reaches
 * resultArrived, which either ends the run or starts the single-shot pause, and the pause's
 * timeout advances to the next contact. m_current, m_waiting and m_running carry the state between
 * these steps. Each path that stops the run goes through end(), which clears the list and emits
 * finished.
 */
#include "sms/SendQueue.h"

#include <algorithm>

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
    // Contacts with nothing to send pass at once: the pause is the modem's rest between messages.
    while (m_current < m_recipients.size() && !hasMessage(m_recipients.at(m_current))) {
        ++m_current;
        emit progressed(m_current, int(m_recipients.size()));
    }
    if (m_current >= m_recipients.size()) {
        end();
        return;
    }
    m_waiting = true;
    m_modem.sendSms(m_recipients.at(m_current).phone, m_recipients.at(m_current).text);
}

bool SendQueue::hasMessage(const Recipient& recipient)
{
    return recipient.selected && !recipient.text.isEmpty();
}

bool SendQueue::messagesAfterCurrent() const
{
    return std::any_of(m_recipients.cbegin() + m_current + 1, m_recipients.cend(), &SendQueue::hasMessage);
}

void SendQueue::resultArrived(const QString&, const QString&, const devices::SmsOutcome& outcome)
{
    // A result that comes while no message of this run is awaited is ignored.
    if (!m_waiting)
        return;
    m_waiting = false;
    // The current contact is recorded before a lost modem is checked, so interrupted() includes
    // it.
    if (outcome.wentOut())
        m_reached << m_recipients.at(m_current).contactId;
    if (modemGone(outcome)) {
        emit interrupted(m_reached);
        end();
        return;
    }
    // After the last message the run ends at once, without a pause nobody waits for.
    if (!messagesAfterCurrent()) {
        // Example: A selected with text, B not selected, C with empty text: after A's answer
        // nothing follows, so progress jumps to 3 of 3 and the run ends without the pause.
        m_current = int(m_recipients.size());
        emit progressed(m_current, m_current);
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
