#pragma once
// A GSM modem on a serial port, spoken to with the AT commands of GSM 07.05/07.07: 8N1 without
// flow control; "AT", "ATE0", "AT+CMEE=1", "AT+CPIN?", "AT+CMGF=0" and "AT+CSCA" to prepare it;
// messages as PDUs (UCS2, so Chinese arrives intact), or in text mode for a modem that has no PDU
// mode. Lines the modem sends on its own (a new message, a ring, signal reports) and the echo of
// commands are skipped wherever they come.
//
// A message goes "AT+CMGS=<length>", waits for the "> " prompt, writes the PDU and Ctrl-Z, and
// waits for "+CMGS" and "OK". No prompt or no answer in time cancels it with ESC and answers it as
// timed out, so a modem that stops answering never holds the caller up.
#include "devices/SmsModem.h"

#include <QByteArray>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <memory>

class QSerialPort;

namespace kv::devices {

struct SmsModemTimings {
    int commandMs = 2000;     // for each initialisation command's answer
    int initTries = 3;        // "AT" until the modem answers
    int promptMs = 10000;     // for the "> " prompt of a message
    int resultMs = 60000;     // for the answer once the message was written
};

class SerialSmsModem : public SmsModem {
    Q_OBJECT
public:
    // countryCode is put in front of a home-country number (see smsAddress).
    explicit SerialSmsModem(SmsModemTimings timings = {}, QString countryCode = QStringLiteral("86"),
                            QObject* parent = nullptr);
    ~SerialSmsModem() override;

    bool isActive() const override;
    // port: a port name ("COM3", see DevicePorts.h) or a device path.
    int init(const QString& port, const QString& baudRate, const QString& smsCentre) override;
    void sendSms(const QString& phone, const QString& text) override;

    // The modem refused PDU mode at initialisation and takes text instead.
    bool inTextMode() const { return m_textMode; }
    void close();

private:
    struct Message {
        QString phone;
        QString text;
        QList<QByteArray> parts;      // what follows each prompt, Ctrl-Z included
        QList<int> announced;         // the AT+CMGS argument of each part
        int next = 0;
    };
    enum class Stage { Idle, AwaitingPrompt, AwaitingResult };

    // Initialisation: one command and its final answer ("OK", "ERROR", ...) with the lines before.
    struct Answer {
        bool complete = false;
        bool ok = false;
        QStringList lines;
    };
    Answer command(const QByteArray& text);
    int prepare(const QString& smsCentre);

    Message compose(const QString& phone, const QString& text);
    void startNext();
    void sendPart();
    void readArrived();
    void handleLine(const QString& line);
    void timedOut();
    void finish(int result);
    void portFailed();

    SmsModemTimings m_timings;
    QString m_countryCode;
    std::unique_ptr<QSerialPort> m_port;
    bool m_active = false;
    bool m_textMode = false;
    quint8 m_reference = 0;
    QByteArray m_buffer;
    QQueue<Message> m_queue;
    Stage m_stage = Stage::Idle;
    bool m_partAccepted = false;
    QTimer m_timer;
};

} // namespace kv::devices
