#pragma once
// The pole display on a serial port, driven by the driver its kind names.
#include "devices/CustomerDisplay.h"

#include <functional>
#include <map>
#include <memory>

class QSerialPort;

namespace kv::devices {

class DisplayDriver;

class SerialCustomerDisplay : public CustomerDisplay {
public:
    // kindNames gives the kind list (CUST.txt) each time a display is opened.
    explicit SerialCustomerDisplay(std::function<QStringList()> kindNames);
    ~SerialCustomerDisplay() override;

    bool OpenCom(int kind, const QString& port) override;
    void SendCom(const QString& port, int kind, const QString& caption, const QString& value1,
                 const QString& value2, const QString& greeting) override;
    void CloseCom(int kind) override;

    bool isOpen(int kind) const { return m_open.count(kind) > 0; }

private:
    struct OpenDisplay {
        std::unique_ptr<QSerialPort> port;
        std::unique_ptr<DisplayDriver> driver;
    };
    bool write(QSerialPort& port, const QByteArray& bytes);

    std::function<QStringList()> m_kindNames;
    std::map<int, OpenDisplay> m_open;
};

} // namespace kv::devices
