#pragma once
// A GSM modem for tests and the demo: an AT peer on the master side of a pseudo-terminal whose
// slave end a serial port opens like a real modem's. It runs on a thread of its own, so a caller
// that blocks on the port (the modem's initialisation) is answered.
//
// It answers the initialisation commands, takes messages after "AT+CMGS" and the "> " prompt,
// checks the announced length against the PDU, reads the PDU back into number, text and parts
// and joins the parts of one reference; in text mode it reads the number and the text in the
// character set and data coding the program chose ("AT+CSCS", "AT+CSMP"). What it answers can be
// scripted: lines of its own or garbage before each answer, a PIN asked for, no PDU mode,
// the character sets it offers, errors, silence, per-message outcomes, and a line that
// goes dead (its end closed, as a modem that is unplugged). With a line speed set, it takes and
// gives bytes no faster than the line would, and measures the run.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kv::modemfake {

// A message as it reached the fake: all its parts joined.
struct ReceivedMessage {
    QString number;
    QString text;
    int parts = 1;
    int reference = -1;          // of a concatenated message, else -1
    bool textMode = false;
};

// What the next message part comes to.
struct SubmitOutcome {
    enum class Kind {
        Accept,        // "+CMGS: <n>", "OK"
        CmsError,      // "+CMS ERROR: <code>"
        Error,         // "ERROR"
        NoPrompt,      // no "> " at all
        NoResult,      // the prompt, then nothing
        Vanish,        // the prompt, the text taken, then the line goes dead before any answer
        VanishAtCommand,   // the line goes dead at "AT+CMGS", before the prompt
    };
    Kind kind = Kind::Accept;
    int code = 0;
    int delayMs = 0;     // before the answer
};

// Bytes on the line and the time from the first byte the fake took to the last one it gave.
struct LineStats {
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    double elapsedSeconds = 0;
    int baud = 0;
    // What the bytes of both directions take one after the other at the line speed (10 bits a
    // byte: start, eight data bits, stop).
    double lineSeconds() const { return baud > 0 ? double(bytesIn + bytesOut) * 10.0 / baud : 0; }
};

class FakeModem {
public:
    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    bool isOpen() const { return !m_slaveName.isEmpty(); }
    // The device a serial port opens ("/dev/pts/5").
    QString devicePath() const { return m_slaveName; }

    void setPinState(const QString& state);             // "READY" unless set ("SIM PIN")
    void setPduMode(bool supported);                    // false: "AT+CMGF=0" is an error
    // The character sets "AT+CSCS=?" lists ("IRA", "GSM", "UCS2"); none: it is an error.
    void setCharacterSets(const QStringList& sets);
    void setSilent(bool silent);                        // answers nothing at all
    // The answer lines of one command (exact text, letter case ignored), before the built-in ones.
    void setReply(const QString& command, const QStringList& lines);
    // Lines written on the fake's own account before every answer ("+CMTI: ...", "RING").
    void setUnsolicited(const QStringList& lines);
    // Bytes written as they are before every answer: noise on the line, lines of no meaning.
    void setGarbage(const QByteArray& bytes);
    // Outcomes of the next message parts, in order; parts beyond them are accepted.
    void queueOutcome(const SubmitOutcome& outcome);
    // Takes and gives bytes at this line speed (bits per second); 0 as fast as they come.
    void setLineSpeed(int baud);
    // Called on the fake's thread for each whole message.
    void setMessageHandler(std::function<void(const ReceivedMessage&)> handler);

    // The command lines in order ("<ESC>" for a cancel), the messages, and what went wrong on
    // the line (a length that does not match, a PDU that cannot be read).
    QStringList commands() const;
    QList<ReceivedMessage> messages() const;
    QStringList problems() const;
    LineStats stats() const;
    void resetStats();

    bool waitForMessages(int count, int timeoutMs) const;
    bool waitForCommand(const QString& command, int timeoutMs) const;

    // Closes the fake's end of the line now, as an unplugged modem: the device goes away and the
    // side that opened it reads errors. Answers nothing afterwards.
    void disappear();
    bool hasDisappeared() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Stage { Command, Collecting };

    void run();
    void take(const QByteArray& bytes);
    void commandLine(const QString& line);
    void collected(const QByteArray& body);
    QStringList answer(const QString& command);
    void submit(const QByteArray& body);
    void say(const QStringList& lines);
    void write(const QByteArray& bytes);
    void paceIn(qsizetype bytes);
    void record(const ReceivedMessage& message);
    void closeLine();
    ReceivedMessage textModeMessage(const QByteArray& body);

    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    QString m_slaveName;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // The script, read by the fake's thread.
    bool m_echo = true;
    QString m_pinState = QStringLiteral("READY");
    bool m_pduMode = true;
    QStringList m_characterSets{QStringLiteral("IRA"), QStringLiteral("GSM")};
    QByteArray m_garbage;
    bool m_gone = false;
    bool m_silent = false;
    QMap<QString, QStringList> m_replies;
    QStringList m_unsolicited;
    QList<SubmitOutcome> m_outcomes;
    int m_baud = 0;
    std::function<void(const ReceivedMessage&)> m_handler;
    // What happened.
    QStringList m_commands;
    QList<ReceivedMessage> m_messages;
    QStringList m_problems;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    Clock::time_point m_firstByte{};
    Clock::time_point m_lastByte{};

    // The fake's thread only.
    Stage m_stage = Stage::Command;
    QByteArray m_line;
    QByteArray m_body;
    int m_announced = 0;          // the AT+CMGS length, -1 in text mode
    QString m_textModeNumber;
    QString m_characterSet = QStringLiteral("IRA");   // of the number in text mode
    int m_dataCoding = 0;                             // of the text in text mode: 8 is UCS2 as hex
    SubmitOutcome m_outcome;
    int m_messageReference = 0;
    QMap<QString, QMap<int, QString>> m_partsByReference;   // "number/reference" -> sequence -> text
    Clock::time_point m_inClock{};
    Clock::time_point m_outClock{};
};

} // namespace kv::modemfake
