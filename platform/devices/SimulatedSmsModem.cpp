/*
 * Simulates the modem for tests: init records its arguments, answers initResult and is active only
 * on SmsInitOk. sendSms records each message and either holds it for answerNext or answers it with
 * sendResult, or SmsNotActive when inactive, from a zero-delay timer so the answer comes after the
 * caller returns.
 */
#include "devices/SimulatedSmsModem.h"

#include <QTimer>

namespace kv::devices {

int SimulatedSmsModem::init(const QString& port, const QString& baudRate, const QString& smsCentre)
{
    inits << QStringList{port, baudRate, smsCentre}.join(u',');
    m_active = initResult == SmsInitOk;
    return initResult;
}

void SimulatedSmsModem::sendSms(const QString& phone, const QString& text)
{
    sent << Sent{phone, text};
    if (holdResults) {
        m_held << Sent{phone, text};
        return;
    }
    const int result = m_active ? sendResult : int(SmsNotActive);
    QTimer::singleShot(0, this, [this, phone, text, result] {
        emit sendMessageResult(phone, text, SmsOutcome{result, 1, result == SmsSent ? 1 : 0, false});
    });
}

bool SimulatedSmsModem::answerNext(int result)
{
    // A single-part outcome, with its one part confirmed only when result is SmsSent.
    return answerNext(SmsOutcome{result, 1, result == SmsSent ? 1 : 0, false});
}

bool SimulatedSmsModem::answerNext(const SmsOutcome& outcome)
{
    if (m_held.isEmpty())
        return false;
    const Sent message = m_held.takeFirst();
    emit sendMessageResult(message.phone, message.text, outcome);
    return true;
}

} // namespace kv::devices
