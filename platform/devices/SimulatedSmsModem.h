#pragma once
// A modem without hardware for the windows' tests: initialisation answers a chosen result,
// messages are recorded and answered with a chosen result after the event loop turned, or held
// until the test answers them.
#include "devices/SmsModem.h"

#include <QList>

namespace kv::devices {

class SimulatedSmsModem : public SmsModem {
    Q_OBJECT
public:
    using SmsModem::SmsModem;

    struct Sent {
        QString phone;
        QString text;
    };

    int initResult = SmsInitOk;      // what init answers
    int sendResult = SmsSent;        // what each message comes to
    bool holdResults = false;        // messages wait for answerNext()

    bool isActive() const override { return m_active; }
    int init(const QString& port, const QString& baudRate, const QString& smsCentre) override;
    void sendSms(const QString& phone, const QString& text) override;

    // Answers the oldest held message; false when none waits.
    bool answerNext(int result);
    bool answerNext(const SmsOutcome& outcome);
    // Makes the modem active or not without an initialisation.
    void setActive(bool active) { m_active = active; }

    QList<Sent> sent;                // every message given, in order
    QStringList inits;               // "port,baud,centre" of each init
    int heldCount() const { return int(m_held.size()); }

private:
    bool m_active = false;
    QList<Sent> m_held;
};

} // namespace kv::devices
