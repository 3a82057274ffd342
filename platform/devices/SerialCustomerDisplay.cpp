/*
 * Drives pole displays on serial ports, with at most one open port per display kind. OpenCom looks
 * the kind up in the list kindNames returns and builds that kind's driver. It then opens the port
 * write-only at the driver's baud rate, 8N1 without flow control, and writes the driver's opening
 * bytes; only if all of this succeeds is the display kept in m_open. SendCom passes the four texts
 * to that driver's frame and writes the bytes, and CloseCom drops the entry, releasing port and
 * driver.
 */
#include "devices/SerialCustomerDisplay.h"

#include "devices/DevicePorts.h"
#include "devices/DisplayDriver.h"

#include <QSerialPort>

namespace kv::devices {

namespace {
constexpr int WriteTimeoutMs = 1000;
}

SerialCustomerDisplay::SerialCustomerDisplay(std::function<QStringList()> kindNames)
    : m_kindNames(std::move(kindNames))
{
}

SerialCustomerDisplay::~SerialCustomerDisplay() = default;

bool SerialCustomerDisplay::OpenCom(int kind, const QString& port)
{
    // Closing first means a reopen that fails leaves the kind closed rather than still on its old
    // port.
    CloseCom(kind);
    const QStringList kinds = m_kindNames ? m_kindNames() : QStringList();
    if (kind < 0 || kind >= kinds.size())
        return false;
    OpenDisplay display;
    display.driver = makeDisplayDriver(kinds.at(kind));
    const QString path = devicePath(port);
    if (!display.driver || path.isEmpty())
        return false;
    display.port = std::make_unique<QSerialPort>();
    display.port->setPortName(path);
    if (!display.port->open(QIODevice::WriteOnly))
        return false;
    display.port->setBaudRate(display.driver->baudRate());
    display.port->setDataBits(QSerialPort::Data8);
    display.port->setParity(QSerialPort::NoParity);
    display.port->setStopBits(QSerialPort::OneStop);
    display.port->setFlowControl(QSerialPort::NoFlowControl);
    if (!write(*display.port, display.driver->opening()))
        return false;
    m_open.emplace(kind, std::move(display));
    return true;
}

void SerialCustomerDisplay::SendCom(const QString& /*port*/, int kind, const QString& caption,
                                    const QString& value1, const QString& value2, const QString& greeting)
{
    const auto found = m_open.find(kind);
    if (found == m_open.end())
        return;
    write(*found->second.port, found->second.driver->frame({caption, value1, value2, greeting}));
}

void SerialCustomerDisplay::CloseCom(int kind)
{
    m_open.erase(kind);
}

// Blocks until every byte has left, with each wait capped at WriteTimeoutMs; an empty frame counts
// as written, while a short write or a stalled wait is a failure.
bool SerialCustomerDisplay::write(QSerialPort& port, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (port.write(bytes) != bytes.size())
        return false;
    while (port.bytesToWrite() > 0) {
        if (!port.waitForBytesWritten(WriteTimeoutMs))
            return false;
    }
    return true;
}

} // namespace kv::devices
