#include "devices/SerialSmsModem.h"

#include "devices/DevicePorts.h"
#include "devices/SmsPdu.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>

#include <optional>

namespace kv::devices {

namespace {

constexpr char CtrlZ = 0x1A;
constexpr char Escape = 0x1B;
// No answer of a modem holds a longer line: beyond it an unended line is garbage and is dropped.
constexpr qsizetype LongestLine = 1024;
constexpr qsizetype MaxAnswerLines = 64;
constexpr qint64 PortReadBuffer = 16 * 1024;
// Text mode carries no header to join parts: each part is a message of its own.
constexpr int TextModeUcs2Units = 70;
constexpr int TextModeAsciiCharacters = 160;
// SMS-SUBMIT with a validity of one day; data coding 8 (UCS2) or 0 (the default alphabet).
constexpr char Ucs2Parameters[] = "AT+CSMP=17,167,0,8";
constexpr char DefaultParameters[] = "AT+CSMP=17,167,0,0";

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

// Takes the complete lines off the front of buffer; empty lines are dropped, and an unended rest
// longer than any answer is dropped but for what could be a prompt.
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
    if (buffer.size() > LongestLine)
        buffer = buffer.right(2);
    return lines;
}

// The modem waits for the text once it has written "> ", whatever came before on that line.
bool isPrompt(QByteArrayView pending)
{
    return pending.trimmed().endsWith('>');
}

// A text for text mode without UCS2: plain ASCII only; Ctrl-Z and ESC would end or cancel it.
std::optional<QString> asciiText(const QString& text)
{
    QString ascii;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        if (c != QChar(CtrlZ) && c != QChar(Escape))
            ascii.append(c);
    }
    return ascii;
}

QByteArray typeOfAddress(const SmsAddress& address)
{
    return address.international ? "145" : "129";
}

// ResourceError, ReadError, WriteError and the like: the device is gone or its line is dead.
bool isPortFailure(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::OpenError:
    case QSerialPort::UnsupportedOperationError:
        return false;
    default:
        return true;
    }
}

} // namespace

SerialSmsModem::SerialSmsModem(SmsModemTimings timings, QObject* parent) : SmsModem(parent), m_timings(timings)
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
    return m_active && m_port && m_port->isOpen() && !m_portFailing;
}

void SerialSmsModem::close()
{
    m_timer.stop();
    m_active = false;
    m_portFailing = false;
    m_resyncNeeded = false;
    m_stage = Stage::Idle;
    m_port.reset();
    m_buffer.clear();
    QQueue<Message> pending;
    pending.swap(m_queue);
    for (const Message& message : pending)
        emit sendMessageResult(message.phone, message.text, SmsOutcome{SmsNotActive, 1, 0, false});
}

int SerialSmsModem::init(const QString& port, const QString& baudRate, const QString& smsCentre)
{
    close();
    m_mode = SmsMessageMode::Pdu;
    if (!isDialableNumber(smsCentre.trimmed()))
        return SmsInitCentreRefused;
    bool numeric = false;
    const int baud = baudRate.trimmed().toInt(&numeric);
    m_device = devicePath(port);
    if (!numeric || baud <= 0 || m_device.isEmpty())
        return SmsInitPortFailed;

    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(m_device);
    if (!m_port->open(QIODevice::ReadWrite) || !m_port->setBaudRate(baud) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        m_port.reset();
        return SmsInitPortFailed;
    }
    m_port->setReadBufferSize(PortReadBuffer);
    m_port->clear();
    const int result = prepare(smsCentre.trimmed());
    if (result != SmsInitOk) {
        m_port.reset();
        return result;
    }
    m_buffer.clear();
    connect(m_port.get(), &QSerialPort::readyRead, this, &SerialSmsModem::readArrived);
    connect(m_port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (!isPortFailure(error) || m_portFailing)
            return;
        // Handled once the port's own call has returned; until then nothing more is written.
        m_portFailing = true;
        m_timer.stop();
        QMetaObject::invokeMethod(this, &SerialSmsModem::portFailed, Qt::QueuedConnection);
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
    bool textMode = false;
    if (!command("AT+CMGF=0").ok) {
        if (!command("AT+CMGF=1").ok)
            return SmsInitModeRefused;
        textMode = true;
    }
    const QByteArray type = smsCentre.startsWith(u'+') ? "145" : "129";
    if (!command("AT+CSCA=\"" + smsCentre.toLatin1() + "\"," + type).ok)
        return SmsInitCentreRefused;
    if (textMode)
        m_mode = offersUcs2() ? SmsMessageMode::TextUcs2 : SmsMessageMode::TextAscii;
    return SmsInitOk;
}

// Text mode with UCS2: the character set for the number, data coding 8 for the text. Both or
// neither: a modem that takes one and refuses the other is left as it was.
bool SerialSmsModem::offersUcs2()
{
    const Answer sets = command("AT+CSCS=?");
    if (!sets.ok || !sets.lines.join(u' ').contains(QLatin1String("\"UCS2\"")))
        return false;
    if (!command(Ucs2Parameters).ok)
        return false;
    if (command("AT+CSCS=\"UCS2\"").ok)
        return true;
    command(DefaultParameters);
    return false;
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
            if (answer.lines.size() < MaxAnswerLines)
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

int SerialSmsModem::compose(Message& message)
{
    const std::optional<SmsAddress> address = smsAddress(message.phone);
    if (!address)
        return SmsInvalidNumber;
    const auto addPart = [&message](const QByteArray& command, const QByteArray& body) {
        message.commands << command;
        message.bodies << body + CtrlZ;
    };
    switch (m_mode) {
    case SmsMessageMode::Pdu:
        for (const SmsSubmitPart& part : encodeSmsSubmit(*address, message.text, ++m_reference))
            addPart("AT+CMGS=" + QByteArray::number(part.tpduLength), part.hex);
        break;
    case SmsMessageMode::TextUcs2: {
        const QByteArray command = "AT+CMGS=\"" + ucs2Hex(address->dialString()) + "\"," + typeOfAddress(*address);
        for (const QString& piece : splitSmsText(message.text, TextModeUcs2Units, TextModeUcs2Units))
            addPart(command, ucs2Hex(piece));
        break;
    }
    case SmsMessageMode::TextAscii: {
        const std::optional<QString> ascii = asciiText(message.text);
        if (!ascii)
            return SmsTextUnsupported;
        const QByteArray command = "AT+CMGS=\"" + address->dialString().toLatin1() + "\"," + typeOfAddress(*address);
        for (const QString& piece : splitSmsText(*ascii, TextModeAsciiCharacters, TextModeAsciiCharacters))
            addPart(command, piece.toLatin1());
        break;
    }
    }
    return SmsSent;
}

void SerialSmsModem::startNext()
{
    if (m_stage != Stage::Idle || m_queue.isEmpty())
        return;
    if (!isActive()) {
        finish(SmsNotActive);
        return;
    }
    const int refused = compose(m_queue.head());
    if (refused != SmsSent) {
        finish(refused);
        return;
    }
    if (!devicePresent()) {
        portFailed();
        return;
    }
    if (m_resyncNeeded)
        resync();
    else
        sendPart();
}

// After a message that was given up on, "AT" and its "OK": a late answer of that message comes
// before the "OK" and is taken for nobody's.
void SerialSmsModem::resync()
{
    m_buffer.clear();
    m_stage = Stage::Resyncing;
    m_timer.start(m_timings.commandMs);
    writeToPort("AT\r");
}

void SerialSmsModem::sendPart()
{
    Message& message = m_queue.head();
    message.bodyWritten = false;
    m_buffer.clear();
    m_partAccepted = false;
    m_stage = Stage::AwaitingPrompt;
    m_timer.start(m_timings.promptMs);
    writeToPort(message.commands.at(message.next) + '\r');
}

bool SerialSmsModem::writeToPort(const QByteArray& bytes)
{
    if (!m_port || m_portFailing)
        return false;
    if (m_port->write(bytes) < 0) {
        portFailed();
        return false;
    }
    if (!m_portFailing)
        m_port->flush();
    return !m_portFailing;
}

void SerialSmsModem::readArrived()
{
    if (!m_port || m_portFailing)
        return;
    m_buffer.append(m_port->readAll());
    for (const QString& line : takeLines(m_buffer)) {
        if (m_stage == Stage::Idle)
            return;
        handleLine(line);
    }
    if (m_stage == Stage::AwaitingPrompt && isPrompt(m_buffer))
        promptArrived();
}

void SerialSmsModem::handleLine(const QString& line)
{
    if (m_stage == Stage::Resyncing) {
        if (isFinalOk(line)) {
            m_resyncNeeded = false;
            sendPart();
        }
        return;
    }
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
    if (!isFinalOk(line))
        return;
    if (m_partAccepted)
        partConfirmed();
    else if (m_stage == Stage::Overdue)
        finish(SmsTimedOut);   // the modem took the ESC: the part was cancelled, not sent
}

void SerialSmsModem::promptArrived()
{
    m_buffer.clear();
    Message& message = m_queue.head();
    m_stage = Stage::AwaitingResult;
    m_timer.start(m_timings.resultMs);
    // Marked before the write: a port that fails meanwhile leaves the part's fate unknown.
    message.bodyWritten = true;
    writeToPort(message.bodies.at(message.next));
}

void SerialSmsModem::partConfirmed()
{
    Message& message = m_queue.head();
    ++message.next;
    if (message.next < message.bodies.size())
        sendPart();
    else
        finish(SmsSent);
}

void SerialSmsModem::timedOut()
{
    switch (m_stage) {
    case Stage::Idle:
        return;
    case Stage::Resyncing:
        // A modem that does not answer "AT" fails the message by itself.
        m_resyncNeeded = false;
        sendPart();
        return;
    case Stage::AwaitingPrompt:
        if (!devicePresent()) {
            portFailed();
            return;
        }
        m_resyncNeeded = true;
        if (writeToPort(QByteArray(1, Escape)))
            finish(SmsTimedOut);
        return;
    case Stage::AwaitingResult:
        if (!devicePresent()) {
            portFailed();
            return;
        }
        m_stage = Stage::Overdue;
        m_timer.start(m_timings.lateMs);
        writeToPort(QByteArray(1, Escape));
        return;
    case Stage::Overdue:
        m_resyncNeeded = true;
        finish(SmsTimedOut, true);
        return;
    }
}

void SerialSmsModem::finish(int result, bool uncertain)
{
    m_timer.stop();
    m_stage = Stage::Idle;
    if (m_queue.isEmpty())
        return;
    const Message message = m_queue.dequeue();
    const int parts = std::max<int>(1, int(message.bodies.size()));
    emit sendMessageResult(message.phone, message.text,
                           SmsOutcome{result, parts, result == SmsSent ? parts : message.next, uncertain});
    if (!m_queue.isEmpty())
        QMetaObject::invokeMethod(this, &SerialSmsModem::startNext, Qt::QueuedConnection);
}

void SerialSmsModem::portFailed()
{
    if (!m_port)
        return;
    m_timer.stop();
    const bool partWritten = (m_stage == Stage::AwaitingResult || m_stage == Stage::Overdue) && !m_queue.isEmpty()
                             && m_queue.head().bodyWritten;
    m_stage = Stage::Idle;
    m_active = false;
    m_portFailing = false;
    m_resyncNeeded = false;
    m_port->disconnect(this);
    m_port.reset();
    m_buffer.clear();
    QQueue<Message> held;
    held.swap(m_queue);
    emit portLost();
    for (qsizetype i = 0; i < held.size(); ++i) {
        const Message& message = held.at(i);
        const int parts = std::max<int>(1, int(message.bodies.size()));
        emit sendMessageResult(message.phone, message.text,
                               SmsOutcome{SmsPortLost, parts, message.next, i == 0 && partWritten});
    }
}

bool SerialSmsModem::devicePresent() const
{
    return QFileInfo::exists(m_device);
}

} // namespace kv::devices
