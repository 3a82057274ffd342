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

// What a message came to (SmsOutcome::result): 0 sent; above 0 the network's or the modem's
// error number (+CMS ERROR, +CME ERROR); below 0 one of these.
enum SmsSendResult : int {
    SmsSent = 0,
    SmsModemError = -1,          // a plain "ERROR"
    SmsTimedOut = -2,            // no prompt or no answer in time; the message was cancelled (ESC)
    SmsInvalidNumber = -3,       // no mobile or service number; refused before a byte was written
    SmsNotActive = -4,           // the modem is not initialised; nothing was written
    SmsPortLost = -5,            // the modem's port went away before the message was answered
    SmsTextUnsupported = -6,     // the modem carries plain ASCII only and the text holds more; nothing was written
};

// A message's result with what the modem took of it: a long text goes in parts, and a part that
// was written but never answered may have gone out or not.
struct SmsOutcome {
    int result = SmsSent;
    int parts = 1;               // the parts the text was split into
    int partsSent = 0;           // the parts the modem confirmed
    bool uncertain = false;      // a part was written and no answer came: it may have gone out

    bool sent() const { return result == SmsSent; }
    // Something of the message reached the network, or may have.
    bool wentOut() const { return sent() || partsSent > 0 || uncertain; }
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
    void sendMessageResult(const QString& phone, const QString& text, const kv::devices::SmsOutcome& outcome);
    // The port went away (a device unplugged, its line closed): the modem is no longer active,
    // and the messages it held are answered with SmsPortLost right after.
    void portLost();
};

} // namespace kv::devices
