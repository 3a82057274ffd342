#pragma once
// A pseudo-terminal pair whose slave end stands for a device's serial port, for tests that
// drive the real serial implementations. The slave stays open for the pair's life: without an
// open slave, reads on the master fail.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace kv::test {

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_slaveName = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return !m_slaveName.isEmpty(); }
    // The device path a serial port opens ("/dev/pts/3").
    QString slaveName() const { return m_slaveName; }

    // What the device was sent, once count bytes came or timeoutMs passed.
    QByteArray read(qsizetype count, int timeoutMs = 2000)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (bytes.size() < count && timer.elapsed() < timeoutMs) {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got > 0)
                bytes.append(buffer, got);
        }
        return bytes;
    }

    // What the device has sent so far, without waiting.
    QByteArray readAvailable()
    {
        QByteArray bytes;
        pollfd ready{m_master, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0) {
            char buffer[256];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, got);
        }
        return bytes;
    }

    // Sends bytes to the device, as the device's peer would.
    bool write(const QByteArray& bytes) { return ::write(m_master, bytes.constData(), bytes.size()) == bytes.size(); }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slaveName;
};

} // namespace kv::test
