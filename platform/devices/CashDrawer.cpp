/*
 * Opens the cash drawer in one of two ways: by writing the kick-out pulse to a device file
 * resolved through devicePath, or by starting an outside program detached from this process. The
 * simulated variant records the same requests instead.
 */
#include "devices/CashDrawer.h"

#include "devices/DevicePorts.h"

#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv::devices {

namespace {

// Write-only, never created or truncated, and never the controlling terminal of this process.
int openForWriting(const QString& device)
{
    const QString path = devicePath(device);
    if (path.isEmpty())
        return -1;
    int fd = -1;
    do {
        // O_CLOEXEC keeps the descriptor out of programs this process starts; an open interrupted
        // by a signal is retried.
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 ends the loop as a failure instead of spinning.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

QByteArray drawerPulse()
{
    // The length is given because the third byte is zero and would otherwise end the array.
    return QByteArray("\x1b\x70\x00\x3c\xf0", 5);
}

bool PortCashDrawer::canOpen(const QString& device)
{
    const int fd = openForWriting(device);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool PortCashDrawer::pulse(const QString& device)
{
    const int fd = openForWriting(device);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, drawerPulse());
    // A printer driver reports a failed transfer only when the file is closed.
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

bool PortCashDrawer::startProgram(const QString& commandLine)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    // Started detached, so the drawer program outlives this call and is not waited for.
    return QProcess::startDetached(program, arguments);
}

bool SimulatedCashDrawer::canOpen(const QString& device)
{
    return !failingDevices.contains(device);
}

bool SimulatedCashDrawer::pulse(const QString& device)
{
    // Goes through canOpen, so a failing device fails pulses too and is not recorded.
    if (!canOpen(device))
        return false;
    pulsedDevices << device;
    return true;
}

bool SimulatedCashDrawer::startProgram(const QString& commandLine)
{
    if (programFails)
        return false;
    startedPrograms << commandLine;
    return true;
}

} // namespace kv::devices
