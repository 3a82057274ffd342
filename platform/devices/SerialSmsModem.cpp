#include "devices/SerialSmsModem.h"

#include "devices/DevicePorts.h"
#include "devices/SmsPdu.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <optional>

namespace kv::devices {

namespace {

constexpr char CtrlZ = 0x1A;
constexpr char Escape = 0x1B;

bool isFinalOk(const QString& line)
{
    return line == QLatin1String("OK");
}

// The error number of a final error line, or nullopt for any other line. "ERROR" is -1; a
// "+CMS ERROR"/"+CME ERROR" in words (AT+CMEE=2) is -1 too.
std::optional<int> finalError(const QString& line)
{
    if (line == QLatin1String("ERROR"))
        return SmsModemError;
    for (const QLatin1String prefix : {QLatin1String("+CMS ERROR:"), QLatin1String("+CME ERROR:")}) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const int code = line.mid(prefix.size()).trimmed().toInt(&ok);
            return ok && code > 0 ? code : int(SmsModemError);
        }
    }
    return std::nullopt;
}

// Takes the complete lines off the front of buffer; empty lines are dropped.
QStringList takeLines(QByteArray& buffer)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const QString line = QString::fromLatin1(buffer.mid(start, i - start)).trimmed();
        if (!line.isEmpty())
            lines << line;
        start = i + 1;
    }
    buffer.remove(0, start);
    return lines;
}

bool isPrompt(QByteArrayView pending)
{
    return pending.trimmed().startsWith('>');
}

// Text mode carries only what the modem's default character set surely holds; Ctrl-Z and ESC
// would end or cancel the message.
QByteArray textModeBytes(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == CtrlZ || unit == Escape)
            continue;
        bytes.append(unit < 0x80 ? char(unit) : '?');
    }
    return bytes;
}

} // namespace

SerialSmsModem::SerialSmsModem(SmsModemTimings timings, QString countryCode, QObject* parent)
    : SmsModem(parent)
    , m_timings(timings)
    , m_countryCode(std::move(countryCode))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SerialSmsModem::timedOut);
}

SerialSmsModem::~SerialSmsModem()
{
    m_timer.stop();
    m_queue.clear();
    m_port.reset();
}

bool SerialSmsModem::isActive() const
{
    return m_active && m_port && m_port->isOpen();
}

void SerialSmsModem::close()
{
    m_timer.stop();
    m_active = false;
    m_stage = Stage::Idle;
    m_port.reset();
    m_buffer.clear();
    QQueue<Message> pending;
    pending.swap(m_queue);
    for (const Message& message : pending)
        emit sendMessageResult(message.phone, message.text, SmsNotActive);
}

int SerialSmsModem::init(const QString& port, const QString& baudRate, const QString& smsCentre)
{
    close();
    m_textMode = false;
    if (!isDialableNumber(smsCentre.trimmed()))
        return SmsInitCentreRefused;
    bool numeric = false;
    const int baud = baudRate.trimmed().toInt(&numeric);
    const QString device = devicePath(port);
    if (!numeric || baud <= 0 || device.isEmpty())
        return SmsInitPortFailed;

    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite) || !m_port->setBaudRate(baud) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        m_port.reset();
        return SmsInitPortFailed;
    }
    m_port->clear();
    const int result = prepare(smsCentre.trimmed());
    if (result != SmsInitOk) {
        m_port.reset();
        return result;
    }
    m_buffer.clear();
    connect(m_port.get(), &QSerialPort::readyRead, this, &SerialSmsModem::readArrived);
    connect(m_port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError)
            portFailed();
    });
    m_active = true;
    return SmsInitOk;
}

int SerialSmsModem::prepare(const QString& smsCentre)
{
    bool answered = false;
    for (int attempt = 0; attempt < m_timings.initTries && !answered; ++attempt)
        answered = command("AT").ok;
    if (!answered)
        return SmsInitNoAnswer;
    if (!command("ATE0").ok)
        return SmsInitEchoRefused;
    command("AT+CMEE=1");   // numeric error codes where the modem offers them; not needed
    const Answer pin = command("AT+CPIN?");
    if (!pin.ok || !pin.lines.contains(QStringLiteral("+CPIN: READY")))
        return SmsInitSimNotReady;
    if (!command("AT+CMGF=0").ok) {
        if (!command("AT+CMGF=1").ok)
            return SmsInitModeRefused;
        m_textMode = true;
    }
    const QByteArray type = smsCentre.startsWith(u'+') ? "145" : "129";
    if (!command("AT+CSCA=\"" + smsCentre.toLatin1() + "\"," + type).ok)
        return SmsInitCentreRefused;
    return SmsInitOk;
}

SerialSmsModem::Answer SerialSmsModem::command(const QByteArray& text)
{
    Answer answer;
    m_buffer.clear();
    m_port->readAll();
    if (m_port->write(text + '\r') < 0)
        return answer;
    const QDeadlineTimer deadline(m_timings.commandMs);
    while (!answer.complete) {
        for (const QString& line : takeLines(m_buffer)) {
            if (line.startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
                continue;   // the echo
            if (isFinalOk(line) || finalError(line)) {
                answer.complete = true;
                answer.ok = isFinalOk(line);
                break;
            }
            answer.lines << line;
        }
        if (answer.complete)
            break;
        // Writes go out while waiting for the answer.
        if (deadline.hasExpired() || !m_port->waitForReadyRead(int(deadline.remainingTime())))
            break;
        m_buffer.append(m_port->readAll());
    }
    return answer;
}

void SerialSmsModem::sendSms(const QString& phone, const QString& text)
{
    Message message;
    message.phone = phone;
    message.text = text;
    m_queue.enqueue(std::move(message));
    if (m_stage == Stage::Idle)
        QMetaObject::invokeMethod(this, &SerialSmsModem::startNext, Qt::QueuedConnection);
}

SerialSmsModem::Message SerialSmsModem::compose(const QString& phone, const QString& text)
{
    Message message;
    message.phone = phone;
    message.text = text;
    if (m_textMode) {
        message.parts << textModeBytes(text) + CtrlZ;
        message.announced << -1;
        return message;
    }
    for (const SmsSubmitPart& part : encodeSmsSubmit(smsAddress(phone, m_countryCode), text, ++m_reference)) {
        message.parts << part.hex + CtrlZ;
        message.announced << part.tpduLength;
    }
    return message;
}

void SerialSmsModem::startNext()
{
    if (m_stage != Stage::Idle || m_queue.isEmpty())
        return;
    const Message& head = m_queue.head();
    if (!isActive()) {
        finish(SmsNotActive);
        return;
    }
    if (!isDialableNumber(head.phone)) {
        finish(SmsInvalidNumber);
        return;
    }
    m_queue.head() = compose(head.phone, head.text);
    sendPart();
}

void SerialSmsModem::sendPart()
{
    const Message& message = m_queue.head();
    const int announced = message.announced.at(message.next);
    const QByteArray command = announced < 0 ? "AT+CMGS=\"" + message.phone.toLatin1() + '"'
                                             : "AT+CMGS=" + QByteArray::number(announced);
    m_buffer.clear();
    m_partAccepted = false;
    m_stage = Stage::AwaitingPrompt;
    m_timer.start(m_timings.promptMs);
    m_port->write(command + '\r');
    m_port->flush();
}

void SerialSmsModem::readArrived()
{
    m_buffer.append(m_port->readAll());
    for (const QString& line : takeLines(m_buffer)) {
        if (m_stage == Stage::Idle)
            return;
        handleLine(line);
    }
    if (m_stage == Stage::AwaitingPrompt && isPrompt(m_buffer)) {
        m_buffer.clear();
        Message& message = m_queue.head();
        m_stage = Stage::AwaitingResult;
        m_timer.start(m_timings.resultMs);
        m_port->write(message.parts.at(message.next));
        m_port->flush();
    }
}

void SerialSmsModem::handleLine(const QString& line)
{
    if (const std::optional<int> error = finalError(line)) {
        finish(*error);
        return;
    }
    if (m_stage == Stage::AwaitingPrompt) {
        if (isPrompt(line.toLatin1()))
            m_buffer.prepend("> ");   // a prompt the modem ended with a line break
        return;
    }
    if (line.startsWith(QLatin1String("+CMGS:"))) {
        m_partAccepted = true;
        return;
    }
    // An "OK" counts only after "+CMGS": a late "OK" of a cancelled message is not this one's.
    if (!isFinalOk(line) || !m_partAccepted)
        return;
    Message& message = m_queue.head();
    if (++message.next < message.parts.size())
        sendPart();
    else
        finish(SmsSent);
}

void SerialSmsModem::timedOut()
{
    if (m_stage == Stage::Idle)
        return;
    if (m_port) {
        m_port->write(QByteArray(1, Escape));
        m_port->flush();
    }
    finish(SmsTimedOut);
}

void SerialSmsModem::finish(int result)
{
    m_timer.stop();
    m_stage = Stage::Idle;
    const Message message = m_queue.dequeue();
    emit sendMessageResult(message.phone, message.text, result);
    if (!m_queue.isEmpty())
        QMetaObject::invokeMethod(this, &SerialSmsModem::startNext, Qt::QueuedConnection);
}

void SerialSmsModem::portFailed()
{
    // Called from the port's own signal: the port is released once that returns.
    m_timer.stop();
    m_active = false;
    m_stage = Stage::Idle;
    if (QSerialPort* port = m_port.release())
        port->deleteLater();
    QQueue<Message> pending;
    pending.swap(m_queue);
    for (const Message& message : pending)
        emit sendMessageResult(message.phone, message.text, SmsNotActive);
}

} // namespace kv::devices
