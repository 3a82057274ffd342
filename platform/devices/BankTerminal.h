#pragma once
// The bank card payment terminal on a serial line: one request frame out, one reply back.
//
// Request (23 bytes): STX, the data length 18 as BCD (00 18), the transaction code ('0' sale,
// '1' void), the amount in fen as 15 ASCII digits, "20", ETX, and the XOR of every byte after STX
// up to ETX. Reply: bytes 5-6 (counted from 1) are the response code, "00" approving, bytes
// 30-49 the terminal's 20-character reference.
//
// A reply may come in pieces (USB serial adapters split it): it is gathered until its length
// field says it is complete, or until 100 ms pass without data once bytes came (at most 3 s after
// the first byte), so that an approval is never judged from a fragment.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSerialPort;

namespace kv::devices {

enum class BankTransaction : char { Sale = '0', Void = '1' };

// The request for an amount in fen (0 .. 999 999 999 999 999).
QByteArray bankRequestFrame(BankTransaction transaction, qint64 fen);

struct BankReply {
    enum class Status { Approved, Declined, NoValidReply };
    Status status = Status::NoValidReply;
    QString responseCode;    // the two characters of bytes 5-6
    QString reference;       // bytes 30-49 of an approval
    bool checkFailed = false;   // a framed reply whose ETX or check byte is wrong
};

// Judges a gathered reply; shorter than 49 bytes is no valid reply.
BankReply parseBankReply(const QByteArray& bytes);
// True when bytes are a whole frame by their STX and BCD length.
bool isCompleteBankFrame(const QByteArray& bytes);

// The serial line to the terminal: 2400 baud 8N1, DTR and RTS on, XON/XOFF in both directions
// unless switched off (the check byte of some amounts is itself XON or XOFF).
class BankTerminalLine : public QObject {
    Q_OBJECT
public:
    static constexpr int SilenceMs = 100;
    static constexpr int ReplyLimitMs = 3000;

    explicit BankTerminalLine(QObject* parent = nullptr);
    ~BankTerminalLine() override;

    // device: a device path (see DevicePorts.h for port names). False when it does not open.
    bool open(const QString& device, bool softwareFlowControl = true);
    void close();
    bool isOpen() const;
    // Writes the frame in one write; the reply is awaited from now on.
    bool send(const QByteArray& frame);
    // A request went out and no reply came back yet.
    bool awaitingReply() const { return m_awaiting; }

signals:
    // The gathered reply, once.
    void replied(const QByteArray& bytes);

private:
    void readArrived();
    void silenceEnded();
    void finish();

    std::unique_ptr<QSerialPort> m_port;
    QByteArray m_reply;
    QTimer m_silence;
    QElapsedTimer m_sinceFirstByte;
    bool m_awaiting = false;
};

} // namespace kv::devices
