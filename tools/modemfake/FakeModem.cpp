/*
 * Emulates a GSM modem on the master end of a pseudo-terminal. The constructor opens the pty and
 * starts a thread running run(), which polls the master and a wake pipe and passes incoming bytes
 * to take(). take() splits them into command lines, or into a message body that ends with Ctrl-Z
 * after an AT+CMGS prompt. commandLine() and answer() build the replies that say() and write()
 * send, while collected() passes bodies to submit() or textModeMessage() and then record(). The
 * script and the results are shared with the caller under m_mutex, and m_changed wakes the
 * waiters; the destructor stops the thread through the wake pipe before closing descriptors.
 */
#include "modemfake/FakeModem.h"

#include "modemfake/PduDecoder.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kv::modemfake {

namespace {

// CtrlZ ends a message body and submits it; Escape throws away either a body or a partly typed
// command line.
constexpr char CtrlZ = 0x1A;
constexpr char Escape = 0x1B;

// Single bytes sent through the wake pipe: run() reads one and either returns (WakeStop) or closes
// the line (WakeDisappear).
constexpr char WakeStop = 1;
constexpr char WakeDisappear = 2;

// Frames an answer line the way a modem does, with CR LF on both sides, so "OK" goes out as
// "\r\nOK\r\n".
QByteArray lineBytes(const QString& line)
{
    return "\r\n" + line.toLatin1() + "\r\n";
}

// Hexadecimal UCS2, four digits a unit, as text mode with UCS2 carries texts; nullopt when it is none.
std::optional<QString> fromUcs2Hex(const QByteArray& hex)
{
    // An empty body gives an empty text rather than nullopt, since zero digits is a multiple of
    // four.
    const QByteArray digits = hex.trimmed();
    // A partial unit makes the whole string unreadable, e.g. "004" has three digits.
    if (digits.size() % 4 != 0)
        return std::nullopt;
    QString text;
    for (qsizetype i = 0; i < digits.size(); i += 4) {
        bool ok = false;
        // Base 16 parsing fails on any non-hex digit, so "00480069" yields "Hi" but "00G8" rejects
        // the whole text.
        const ushort unit = digits.mid(i, 4).toUShort(&ok, 16);
        if (!ok)
            return std::nullopt;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

FakeModem::FakeModem()
{
    char name[256] = {};
    // When openpty fails, no thread starts and m_slaveName stays empty, so isOpen() reports false.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return;
    // Raw both ways from the start: nothing the fake writes is echoed back or changed before a
    // serial port has opened the slave and set its own mode.
    termios mode{};
    if (::tcgetattr(m_slave, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(m_slave, TCSANOW, &mode);
    }
    // Without the wake pipe the thread could never be stopped, so the pty is given up and the fake
    // stays closed.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_master);
        ::close(m_slave);
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slaveName = QString::fromLocal8Bit(name);
    // The thread is started last, once every descriptor it uses exists.
    m_thread = std::thread([this] { run(); });
}

FakeModem::~FakeModem()
{
    // The thread is not joinable when setup failed, so nothing is written to the pipe then.
    if (m_thread.joinable()) {
        const char stop = WakeStop;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    // closeLine() sets closed descriptors to -1, so they are skipped here.
    for (int fd : {m_master, m_slave, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void FakeModem::setPinState(const QString& state)
{
    const std::lock_guard lock(m_mutex);
    m_pinState = state;
}

void FakeModem::setPduMode(bool supported)
{
    const std::lock_guard lock(m_mutex);
    m_pduMode = supported;
}

void FakeModem::setCharacterSets(const QStringList& sets)
{
    const std::lock_guard lock(m_mutex);
    m_characterSets = sets;
}

void FakeModem::setGarbage(const QByteArray& bytes)
{
    const std::lock_guard lock(m_mutex);
    m_garbage = bytes;
}

// The fake's thread does the closing; the caller waits up to five seconds for m_gone and returns
// either way.
void FakeModem::disappear()
{
    const char gone = WakeDisappear;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &gone, 1);
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_gone; });
}

bool FakeModem::hasDisappeared() const
{
    const std::lock_guard lock(m_mutex);
    return m_gone;
}

void FakeModem::closeLine()
{
    // Setting -1 makes run() leave the master out of poll and makes write() drop any output.
    for (int* fd : {&m_master, &m_slave}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_gone = true;
    }
    m_changed.notify_all();
}

void FakeModem::setSilent(bool silent)
{
    const std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void FakeModem::setReply(const QString& command, const QStringList& lines)
{
    const std::lock_guard lock(m_mutex);
    // Keys are upper-cased and answer() receives the upper-cased line, so letter case is ignored.
    m_replies.insert(command.toUpper(), lines);
}

void FakeModem::setUnsolicited(const QStringList& lines)
{
    const std::lock_guard lock(m_mutex);
    m_unsolicited = lines;
}

void FakeModem::queueOutcome(const SubmitOutcome& outcome)
{
    const std::lock_guard lock(m_mutex);
    // commandLine() takes one outcome from the front for each AT+CMGS.
    m_outcomes << outcome;
}

void FakeModem::setLineSpeed(int baud)
{
    const std::lock_guard lock(m_mutex);
    m_baud = baud;
}

void FakeModem::setMessageHandler(std::function<void(const ReceivedMessage&)> handler)
{
    const std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

QStringList FakeModem::commands() const
{
    const std::lock_guard lock(m_mutex);
    return m_commands;
}

QList<ReceivedMessage> FakeModem::messages() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

QStringList FakeModem::problems() const
{
    const std::lock_guard lock(m_mutex);
    return m_problems;
}

LineStats FakeModem::stats() const
{
    const std::lock_guard lock(m_mutex);
    LineStats stats;
    stats.bytesIn = m_bytesIn;
    stats.bytesOut = m_bytesOut;
    stats.baud = m_baud;
    // m_lastByte is set only by write(), so the time runs from the first byte taken to the last
    // byte given.
    if (m_bytesIn > 0)
        stats.elapsedSeconds = std::chrono::duration<double>(m_lastByte - m_firstByte).count();
    return stats;
}

void FakeModem::resetStats()
{
    const std::lock_guard lock(m_mutex);
    // m_firstByte is left alone, but take() sets it again once m_bytesIn is zero, so the next
    // measurement starts at the next incoming byte.
    m_bytesIn = 0;
    m_bytesOut = 0;
}

bool FakeModem::waitForMessages(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // record() notifies m_changed after each message, so the predicate is checked again then.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_messages.size() >= count; });
}

bool FakeModem::waitForCommand(const QString& command, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_commands.contains(command); });
}

void FakeModem::run()
{
    for (;;) {
        // A negative descriptor is left out by poll: a line that went dead waits for the stop.
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The wake pipe is handled first, so a stop wins over pending data.
        if (fds[1].revents) {
            char wake = WakeStop;
            // If this read fails, wake keeps WakeStop and the thread returns.
            [[maybe_unused]] const ssize_t got = ::read(m_wake[0], &wake, 1);
            if (wake == WakeStop)
                return;
            closeLine();
            continue;
        }
        // After closeLine() the master is -1, which poll skips, leaving revents at zero.
        if (m_master < 0 || !(fds[0].revents & POLLIN))
            continue;
        char buffer[4096];
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0)
            take(QByteArray(buffer, got));
    }
}

void FakeModem::take(const QByteArray& bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_bytesIn == 0)
            m_firstByte = Clock::now();
        m_bytesIn += bytes.size();
    }
    // The pacing sleep comes before the bytes are handled, so answers cannot come sooner than the
    // line could have carried the command.
    paceIn(bytes.size());
    for (char c : bytes) {
        // While collecting, every byte except Ctrl-Z and Escape belongs to the body, CR and LF
        // included.
        if (m_stage == Stage::Collecting) {
            if (c == CtrlZ) {
                m_stage = Stage::Command;
                collected(std::exchange(m_body, {}));
            } else if (c == Escape) {
                m_stage = Stage::Command;
                m_body.clear();
                commandLine(QStringLiteral("<ESC>"));
            } else {
                m_body.append(c);
            }
            continue;
        }
        if (c == Escape) {
            m_line.clear();
            commandLine(QStringLiteral("<ESC>"));
        } else if (c == '\r') {
            // CR ends a command and LF is ignored, so both CR LF and a bare CR work.
            const QString line = QString::fromLatin1(std::exchange(m_line, {})).trimmed();
            bool echo = false;
            {
                const std::lock_guard lock(m_mutex);
                echo = m_echo;
            }
            // With echo on, even an empty line is echoed back as a bare CR.
            if (echo)
                write(line.toLatin1() + '\r');
            if (!line.isEmpty())
                commandLine(line);
        } else if (c != '\n') {
            m_line.append(c);
        }
    }
}

void FakeModem::commandLine(const QString& line)
{
    bool silent = false;
    {
        const std::lock_guard lock(m_mutex);
        // Each line is logged, even in silent mode, and waiters in waitForCommand are woken.
        m_commands << line;
        silent = m_silent;
    }
    m_changed.notify_all();
    if (silent || line == QLatin1String("<ESC>"))
        return;
    const QString upper = line.toUpper();
    // The prefix is tested on the upper-cased line, so "at+cmgs=" counts too.
    if (upper.startsWith(QLatin1String("AT+CMGS="))) {
        {
            const std::lock_guard lock(m_mutex);
            // With no queued outcome, the default SubmitOutcome accepts the message.
            m_outcome = m_outcomes.isEmpty() ? SubmitOutcome{} : m_outcomes.takeFirst();
        }
        if (m_outcome.kind == SubmitOutcome::Kind::NoPrompt)
            return;
        if (m_outcome.kind == SubmitOutcome::Kind::VanishAtCommand) {
            closeLine();
            return;
        }
        // The argument is cut from the original line, so the number keeps its letter case.
        const QString argument = line.mid(8).trimmed();
        if (argument.startsWith(u'"')) {
            // "<number>" with an optional ",<type>".
            m_announced = -1;
            // For "\"+4912345\",145" the closing quote sits at 9, so mid(1, 8) gives +4912345;
            // without a closing quote, mid(1, -1) keeps the rest.
            const qsizetype end = argument.indexOf(u'"', 1);
            m_textModeNumber = argument.mid(1, end < 0 ? -1 : end - 1);
        } else {
            bool ok = false;
            // In PDU mode the argument is the TPDU length, which submit() checks later.
            m_announced = argument.toInt(&ok);
            if (!ok) {
                say({QStringLiteral("ERROR")});
                return;
            }
        }
        m_stage = Stage::Collecting;
        m_body.clear();
        // The prompt goes through write() directly, so no garbage or unsolicited lines come before
        // it.
        write("\r\n> ");
        return;
    }
    say(answer(upper));
}

QStringList FakeModem::answer(const QString& command)
{
    // The lock is held for the whole answer because m_echo, m_characterSet and m_dataCoding are
    // changed here and m_echo is read under the same lock in take().
    const std::lock_guard lock(m_mutex);
    // Scripted replies win, even over built-in commands such as ATE0.
    if (const auto scripted = m_replies.constFind(command); scripted != m_replies.constEnd())
        return *scripted;
    const QStringList ok{QStringLiteral("OK")};
    if (command == QLatin1String("AT") || command == QLatin1String("AT+CMEE=1") || command == QLatin1String("AT+CMGF=1")
        || command.startsWith(QLatin1String("AT+CSCA=")))
        return ok;
    if (command == QLatin1String("ATE0") || command == QLatin1String("ATE1")) {
        m_echo = command.endsWith(u'1');
        return ok;
    }
    if (command == QLatin1String("AT+CPIN?"))
        return {QStringLiteral("+CPIN: ") + m_pinState, QStringLiteral("OK")};
    if (command == QLatin1String("AT+CMGF=0"))
        return m_pduMode ? ok : QStringList{QStringLiteral("ERROR")};
    if (command == QLatin1String("AT+CSCS=?")) {
        if (m_characterSets.isEmpty())
            return {QStringLiteral("ERROR")};
        return {QStringLiteral("+CSCS: (\"%1\")").arg(m_characterSets.join(QStringLiteral("\",\""))), QStringLiteral("OK")};
    }
    if (command.startsWith(QLatin1String("AT+CSCS=\""))) {
        // "AT+CSCS=\"UCS2\"" yields UCS2 once the first nine characters and the closing quote are
        // cut off.
        const QString set = command.mid(9).chopped(command.endsWith(u'"') ? 1 : 0);
        if (!m_characterSets.contains(set, Qt::CaseInsensitive))
            return {QStringLiteral("ERROR")};
        m_characterSet = set;
        return ok;
    }
    if (command.startsWith(QLatin1String("AT+CSMP="))) {
        // For "AT+CSMP=17,167,0,8" the fourth field sets m_dataCoding to 8; with fewer fields,
        // value(3) is empty and toInt fails.
        const QStringList fields = command.mid(8).split(u',');
        bool numeric = false;
        const int coding = fields.value(3).toInt(&numeric);
        if (fields.size() != 4 || !numeric)
            return {QStringLiteral("ERROR")};
        m_dataCoding = coding;
        return ok;
    }
    return {QStringLiteral("ERROR")};
}

void FakeModem::collected(const QByteArray& body)
{
    // The delay also comes before the message is recorded, not just before the answer.
    if (m_outcome.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_outcome.delayMs));
    // A quoted AT+CMGS argument set m_announced to -1, marking text mode.
    if (m_announced < 0)
        record(textModeMessage(body));
    else
        submit(body);
    switch (m_outcome.kind) {
    case SubmitOutcome::Kind::Accept:
        // The reference is pre-incremented modulo 256: the first message gets 1, and the one after
        // 255 gets 0.
        say({QStringLiteral("+CMGS: %1").arg(++m_messageReference % 256), QStringLiteral("OK")});
        break;
    case SubmitOutcome::Kind::CmsError:
        say({QStringLiteral("+CMS ERROR: %1").arg(m_outcome.code)});
        break;
    case SubmitOutcome::Kind::Error:
        say({QStringLiteral("ERROR")});
        break;
    case SubmitOutcome::Kind::Vanish:
        closeLine();
        break;
    case SubmitOutcome::Kind::NoPrompt:
    case SubmitOutcome::Kind::NoResult:
    case SubmitOutcome::Kind::VanishAtCommand:
        break;
    }
}

ReceivedMessage FakeModem::textModeMessage(const QByteArray& body)
{
    ReceivedMessage message;
    message.textMode = true;
    message.number = m_textModeNumber;
    message.text = QString::fromLatin1(body);
    const std::optional<QString> number =
        m_characterSet.compare(QLatin1String("UCS2"), Qt::CaseInsensitive) == 0 ? fromUcs2Hex(m_textModeNumber.toLatin1())
                                                                               : std::optional<QString>(m_textModeNumber);
    const std::optional<QString> text = m_dataCoding == 8 ? fromUcs2Hex(body) : std::optional<QString>(message.text);
    // If either part is unreadable, the message is still recorded, with the raw number and text,
    // and a problem is logged.
    if (number && text) {
        message.number = *number;
        message.text = *text;
    } else {
        const std::lock_guard lock(m_mutex);
        m_problems << QStringLiteral("unreadable text-mode message to %1: %2")
                             .arg(m_textModeNumber, QString::fromLatin1(body));
    }
    return message;
}

void FakeModem::submit(const QByteArray& body)
{
    const DecodedSubmit part = decodeSubmitPdu(body.trimmed());
    QString problem;
    if (!part.ok)
        problem = QStringLiteral("unreadable PDU (%1): %2").arg(part.error, QString::fromLatin1(body));
    else if (part.tpduLength != m_announced)
        problem = QStringLiteral("AT+CMGS=%1 announced, the PDU has %2 octets").arg(m_announced).arg(part.tpduLength);
    if (!problem.isEmpty()) {
        const std::lock_guard lock(m_mutex);
        m_problems << problem;
        // A real modem refuses such a PDU; so does the fake, whatever was scripted.
        m_outcome = SubmitOutcome{SubmitOutcome::Kind::CmsError, 304, 0};
        return;
    }
    if (part.total <= 1) {
        record(ReceivedMessage{part.number, part.text, 1, -1, false});
        return;
    }
    // Keying by number and reference keeps apart equal references sent to different numbers.
    const QString key = part.number + u'/' + QString::number(part.reference);
    QMap<int, QString>& parts = m_partsByReference[key];
    // A repeated sequence number overwrites its text and does not count twice.
    parts.insert(part.sequence, part.text);
    if (parts.size() < part.total)
        return;
    QString text;
    // QMap walks the parts in sequence order, so they are joined correctly whatever order they
    // arrived in.
    for (const QString& piece : parts)
        text += piece;
    record(ReceivedMessage{part.number, text, part.total, part.reference, false});
    m_partsByReference.remove(key);
}

void FakeModem::record(const ReceivedMessage& message)
{
    std::function<void(const ReceivedMessage&)> handler;
    {
        const std::lock_guard lock(m_mutex);
        m_messages << message;
        handler = m_handler;
    }
    m_changed.notify_all();
    // The handler runs outside the lock, so it can call the fake's getters, which lock m_mutex,
    // without deadlock.
    if (handler)
        handler(message);
}

void FakeModem::say(const QStringList& lines)
{
    QStringList unsolicited;
    QByteArray bytes;
    {
        const std::lock_guard lock(m_mutex);
        unsolicited = m_unsolicited;
        bytes = m_garbage;
    }
    // Garbage comes first, then the unsolicited lines, then the answer, all in one write.
    for (const QString& line : unsolicited + lines)
        bytes += lineBytes(line);
    write(bytes);
}

// Bytes the line carries towards the modem arrive no faster than the line speed allows.
void FakeModem::paceIn(qsizetype bytes)
{
    int baud = 0;
    {
        const std::lock_guard lock(m_mutex);
        baud = m_baud;
    }
    if (baud <= 0)
        return;
    // Ten bits a byte: 96 bytes at 9600 baud take 0.1 seconds.
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes * 10.0 / baud));
    // Taking the later of the clock and now stops idle time from being saved up for a later burst.
    m_inClock = std::max(m_inClock, Clock::now()) + duration;
    std::this_thread::sleep_until(m_inClock);
}

void FakeModem::write(const QByteArray& bytes)
{
    // After closeLine() nothing is sent or counted.
    if (m_master < 0)
        return;
    int baud = 0;
    {
        const std::lock_guard lock(m_mutex);
        baud = m_baud;
    }
    if (baud > 0) {
        const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes.size() * 10.0 / baud));
        m_outClock = std::max(m_outClock, Clock::now()) + duration;
        std::this_thread::sleep_until(m_outClock);
    }
    // Nobody may be reading any more (the port was closed): what the line cannot take within a
    // second is dropped instead of holding the fake up.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        pollfd writable{m_master, POLLOUT, 0};
        // Errors other than EAGAIN and EINTR stop sending, e.g. when the slave side is gone.
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            break;
        // The loop waits up to a second for room; on a timeout or poll error the rest is dropped.
        if (::poll(&writable, 1, 1000) <= 0)
            break;
    }
    const std::lock_guard lock(m_mutex);
    // Bytes are counted as given even when some were dropped.
    m_bytesOut += bytes.size();
    m_lastByte = Clock::now();
}

} // namespace kv::modemfake
