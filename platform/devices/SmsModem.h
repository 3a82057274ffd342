#pragma once
// The GSM modem that sends the SMS program's messages: initialised once with its port, baud rate
// and SMS centre, then given one message after another; each message is answered by exactly one
// sendMessageResult, never from inside sendSms itself.
#include <QObject>
#include <QString>

namespace kv::devices {

// The step an initialisation failed at (init's answer); 0 is success.
enum SmsInitResult : int {
    SmsInitOk = 0,
    SmsInitPortFailed = 1,       // no such device, it does not open, or an unusable baud rate
    SmsInitNoAnswer = 2,         // nothing answers "AT"
    SmsInitEchoRefused = 3,      // "ATE0"
    SmsInitSimNotReady = 4,      // "AT+CPIN?" answers anything but READY (a PIN is asked, no SIM)
    SmsInitModeRefused = 5,      // neither PDU nor text mode
    SmsInitCentreRefused = 6,    // an SMS centre that is no number, or "AT+CSCA" refused
};

// What a message came to (sendMessageResult's result): 0 sent; above 0 the network's or the
// modem's error number (+CMS ERROR, +CME ERROR); below 0 one of these.
enum SmsSendResult : int {
    SmsSent = 0,
    SmsModemError = -1,          // a plain "ERROR"
    SmsTimedOut = -2,            // no prompt or no answer in time; the message was cancelled (ESC)
    SmsInvalidNumber = -3,       // refused before a byte was written
    SmsNotActive = -4,           // the modem is not initialised, or its port went away
};

class SmsModem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Initialised and its port open.
    virtual bool isActive() const = 0;
    // Opens the port and prepares the modem; 0 or the SmsInitResult of the step that failed.
    // Blocks for a bounded time.
    virtual int init(const QString& port, const QString& baudRate, const QString& smsCentre) = 0;
    // Queues a message; its result comes later through sendMessageResult.
    virtual void sendSms(const QString& phone, const QString& text) = 0;

signals:
    void sendMessageResult(const QString& phone, const QString& text, int result);
};

} // namespace kv::devices
