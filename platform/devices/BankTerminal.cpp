/*
 * Builds the payment terminal's request frames, tells when gathered bytes form a whole frame,
 * judges a reply, and drives the serial line that carries them. BankTerminalLine::send clears the
 * gathered reply and marks it awaited. readArrived appends each piece and finishes as soon as
 * isCompleteBankFrame holds; otherwise it rearms the silence timer. When that timer ends,
 * silenceEnded either waits longer for a framed reply or finishes. finish emits replied once per
 * request, and the caller passes those bytes to parseBankReply.
 */
#include "devices/BankTerminal.h"

#include <QSerialPort>

namespace kv::devices {

namespace {

constexpr char Stx = 0x02;
constexpr char Etx = 0x03;
constexpr int RequestDataLength = 18;
constexpr int ShortestReply = 49;

// XOR of the bytes from through to, both ends included; the frames are checked from the byte after
// STX through ETX.
char checkByte(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    char check = 0;
    for (qsizetype i = from; i <= to; ++i)
        check = char(check ^ bytes.at(i));
    return check;
}

// Two decimal digits packed in one byte: 0x18 gives 1 * 10 + 8 = 18.
int bcd(unsigned char byte)
{
    return (byte >> 4) * 10 + (byte & 0x0f);
}

// The whole frame's size by its BCD length, or -1 when bytes do not start a frame.
qsizetype framedSize(const QByteArray& bytes)
{
    if (bytes.size() < 3 || bytes.at(0) != Stx)
        return -1;
    // Three header bytes, then the data length (bytes 2 and 3 as BCD hundreds and units), then ETX
    // and the check byte: 0x00 0x44 gives 3 + 44 + 2 = 49.
    return 3 + bcd(uchar(bytes.at(1))) * 100 + bcd(uchar(bytes.at(2))) + 2;
}

} // namespace

QByteArray bankRequestFrame(BankTransaction transaction, qint64 fen)
{
    QByteArray frame;
    frame.append(Stx);
    frame.append(char(0x00));
    // 18 packed as BCD is 0x18, matching 1 transaction byte + 15 amount digits + "20".
    frame.append(char((RequestDataLength / 10) << 4 | RequestDataLength % 10));
    frame.append(char(transaction));
    frame.append(QByteArray::number(fen).rightJustified(15, '0'));
    frame.append("20");
    frame.append(Etx);
    // ETX is the last byte at this point, so the check covers the byte after STX through ETX,
    // completing the 23-byte frame.
    frame.append(checkByte(frame, 1, frame.size() - 1));
    return frame;
}

bool isCompleteBankFrame(const QByteArray& bytes)
{
    const qsizetype size = framedSize(bytes);
    return size > 0 && bytes.size() >= size;
}

BankReply parseBankReply(const QByteArray& bytes)
{
    BankReply reply;
    if (bytes.size() < ShortestReply)
        return reply;
    reply.responseCode = QString::fromLatin1(bytes.mid(4, 2));
    const qsizetype size = framedSize(bytes);
    if (size > 0 && bytes.size() >= size)
        reply.checkFailed = bytes.at(size - 2) != Etx || checkByte(bytes, 1, size - 2) != bytes.at(size - 1);
    // The status rests on the response code alone; checkFailed is reported beside it.
    if (reply.responseCode == QLatin1String("00")) {
        reply.status = BankReply::Status::Approved;
        reply.reference = QString::fromLatin1(bytes.mid(29, 20));
    } else {
        reply.status = BankReply::Status::Declined;
    }
    return reply;
}

BankTerminalLine::BankTerminalLine(QObject* parent) : QObject(parent)
{
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &BankTerminalLine::silenceEnded);
}

BankTerminalLine::~BankTerminalLine() = default;

bool BankTerminalLine::open(const QString& device, bool softwareFlowControl)
{
    // Opening again first drops the old port and any reply being awaited.
    close();
    if (device.isEmpty())
        return false;
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    if (!port->open(QIODevice::ReadWrite))
        return false;
    port->setBaudRate(QSerialPort::Baud2400);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(softwareFlowControl ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl);
    // A pseudo-terminal or an adapter without modem lines refuses these; the line works anyway.
    port->setDataTerminalReady(true);
    port->setRequestToSend(true);
    // Clears whatever error the refused modem-line calls left on the port.
    port->clearError();
    connect(port.get(), &QSerialPort::readyRead, this, &BankTerminalLine::readArrived);
    m_port = std::move(port);
    return true;
}

void BankTerminalLine::close()
{
    m_silence.stop();
    m_awaiting = false;
    m_port.reset();
}

bool BankTerminalLine::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool BankTerminalLine::send(const QByteArray& frame)
{
    if (!isOpen())
        return false;
    m_reply.clear();
    m_awaiting = true;
    if (m_port->write(frame) != frame.size())
        return false;
    m_port->flush();
    return true;
}

void BankTerminalLine::readArrived()
{
    const QByteArray bytes = m_port->readAll();
    // Bytes that come while no request is outstanding are read and dropped.
    if (!m_awaiting || bytes.isEmpty())
        return;
    // The 3 s limit counts from the first byte of this reply, not from send.
    if (m_reply.isEmpty())
        m_sinceFirstByte.start();
    m_reply.append(bytes);
    // Each piece that leaves the frame incomplete restarts the 100 ms silence timer.
    if (isCompleteBankFrame(m_reply))
        finish();
    else
        m_silence.start(SilenceMs);
}

void BankTerminalLine::silenceEnded()
{
    // A frame that says more is coming is waited for, up to the limit.
    const bool framed = !m_reply.isEmpty() && m_reply.at(0) == Stx;
    if (framed && m_sinceFirstByte.elapsed() < ReplyLimitMs) {
        // Rearmed for at most the time left: 2950 ms after the first byte it waits 50 ms, not 100.
        m_silence.start(int(std::min<qint64>(SilenceMs, ReplyLimitMs - m_sinceFirstByte.elapsed())));
        return;
    }
    // A reply that does not start with STX ends at the first 100 ms of silence; a framed one ends
    // once the limit has passed.
    finish();
}

void BankTerminalLine::finish()
{
    m_silence.stop();
    // Cleared before emitting, so bytes arriving later are dropped and replied fires once for this
    // request.
    m_awaiting = false;
    emit replied(m_reply);
}

} // namespace kv::devices
