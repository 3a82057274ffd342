#include "PasswordPrompt.h"

#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kv {

namespace {

// The terminal to talk to, or standard input and error when there is none.
class Console {
public:
    Console() : m_tty(::open("/dev/tty", O_RDWR | O_CLOEXEC)) {}
    ~Console()
    {
        if (m_tty >= 0)
            ::close(m_tty);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void write(const QString& text) const
    {
        const QByteArray bytes = text.toLocal8Bit();
        const int fd = m_tty >= 0 ? m_tty : STDERR_FILENO;
        [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    }

    // One line without its line break, with echo off on a terminal; nullopt at end of input.
    std::optional<QString> readSecretLine() const
    {
        const int fd = m_tty >= 0 ? m_tty : STDIN_FILENO;
        termios saved{};
        const bool terminal = ::tcgetattr(fd, &saved) == 0;
        if (terminal) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(fd, TCSAFLUSH, &quiet);
        }
        const std::optional<QByteArray> line = readLine(fd);
        if (terminal) {
            ::tcsetattr(fd, TCSAFLUSH, &saved);
            write(QStringLiteral("\n"));
        }
        if (!line)
            return std::nullopt;
        return QString::fromLocal8Bit(*line);
    }

private:
    static std::optional<QByteArray> readLine(int fd)
    {
        QByteArray line;
        char c = 0;
        while (true) {
            const ssize_t n = ::read(fd, &c, 1);
            if (n <= 0)
                return line.isEmpty() ? std::nullopt : std::optional<QByteArray>(line);
            if (c == '\n')
                break;
            line += c;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    int m_tty = -1;
};

} // namespace

std::optional<QString> askNewPassword(const QString& prompt, QString* reason)
{
    const Console console;
    console.write(prompt);
    const std::optional<QString> first = console.readSecretLine();
    if (!first) {
        *reason = QStringLiteral("no password was entered");
        return std::nullopt;
    }
    if (first->isEmpty()) {
        *reason = QStringLiteral("the password may not be empty");
        return std::nullopt;
    }
    console.write(QStringLiteral("Repeat the password: "));
    const std::optional<QString> second = console.readSecretLine();
    if (second != first) {
        *reason = QStringLiteral("the two entries differ");
        return std::nullopt;
    }
    return first;
}

} // namespace kv
