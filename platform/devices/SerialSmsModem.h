#pragma once
// A GSM modem on a serial port, spoken to with the AT commands of GSM 07.05/07.07: 8N1 without
// flow control; "AT", "ATE0", "AT+CMEE=1", "AT+CPIN?", "AT+CMGF=0" and "AT+CSCA" to prepare it;
// messages as PDUs (UCS2, so Chinese arrives intact). A modem without PDU mode takes text mode:
// with the UCS2 character set ("AT+CSCS", "AT+CSMP" with data coding 8) where it offers it, so
// Chinese still arrives; without it only plain ASCII texts, and any other text is refused before
// a byte is written. Lines the modem sends on its own (a new message, a ring, signal reports),
// the echo of commands and garbage are skipped wherever they come; a line that never ends is
// dropped once it outgrows any answer.
//
// A message goes "AT+CMGS=...", waits for the "> " prompt, writes the part and Ctrl-Z, and waits
// for "+CMGS" and "OK", part after part. No prompt in time cancels it with ESC. No answer in time
// writes ESC too and then listens a while longer: a confirmation or an error that comes late is
// still this message's, and no other message starts before its answer came or the wait ran out;
// after that the line is brought back to a known state ("AT", "OK") before the next message.
//
// A port that fails (the device unplugged, its line closed or its path gone) is noticed at
// once: the modem becomes inactive, portLost() is emitted and every message it held is answered
// with SmsPortLost, the one in flight marked uncertain when a part of it had been written.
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
    int lateMs = 30000;       // for an answer that comes after ESC, before the message counts as timed out
};

// How the modem takes messages, as its initialisation found out.
enum class SmsMessageMode { Pdu, TextUcs2, TextAscii };

class SerialSmsModem : public SmsModem {
    Q_OBJECT
public:
    explicit SerialSmsModem(SmsModemTimings timings = {}, QObject* parent = nullptr);
    ~SerialSmsModem() override;

    bool isActive() const override;
    // port: a port name ("COM3", see DevicePorts.h) or a device path.
    int init(const QString& port, const QString& baudRate, const QString& smsCentre) override;
    void sendSms(const QString& phone, const QString& text) override;

    SmsMessageMode messageMode() const { return m_mode; }
    // The modem refused PDU mode at initialisation and takes text instead.
    bool inTextMode() const { return m_mode != SmsMessageMode::Pdu; }
    void close();

private:
    struct Message {
        QString phone;
        QString text;
        QList<QByteArray> commands;   // the AT+CMGS line of each part
        QList<QByteArray> bodies;     // what follows each prompt, Ctrl-Z included
        int next = 0;                 // the part being sent; the parts before it were confirmed
        bool bodyWritten = false;     // the current part went to the modem
    };
    enum class Stage { Idle, Resyncing, AwaitingPrompt, AwaitingResult, Overdue };

    // Initialisation: one command and its final answer ("OK", "ERROR", ...) with the lines before.
    struct Answer {
        bool complete = false;
        bool ok = false;
        QStringList lines;
    };
    Answer command(const QByteArray& text);
    int prepare(const QString& smsCentre);
    bool offersUcs2();

    // The parts of a message, or the SmsSendResult that refuses it.
    int compose(Message& message);
    void startNext();
    void sendPart();
    void resync();
    // Writes to the port; false when the port failed meanwhile (everything was answered then).
    bool writeToPort(const QByteArray& bytes);
    void readArrived();
    void handleLine(const QString& line);
    void promptArrived();
    void partConfirmed();
    void timedOut();
    void finish(int result, bool uncertain = false);
    void portFailed();
    bool devicePresent() const;

    SmsModemTimings m_timings;
    std::unique_ptr<QSerialPort> m_port;
    QString m_device;
    bool m_active = false;
    bool m_portFailing = false;   // the port reported a failure that is about to be handled
    SmsMessageMode m_mode = SmsMessageMode::Pdu;
    quint8 m_reference = 0;
    QByteArray m_buffer;
    QQueue<Message> m_queue;
    Stage m_stage = Stage::Idle;
    bool m_partAccepted = false;
    bool m_resyncNeeded = false;
    QTimer m_timer;
};

} // namespace kv::devices
