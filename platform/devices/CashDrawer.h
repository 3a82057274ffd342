#pragma once
// The cash drawer: a pulse on the kick-out connector of a receipt printer (a parallel or USB
// printer device), or an outside program that opens it.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kv::devices {

// ESC 'p', drawer 0, 60 x 2 ms on, 240 x 2 ms off.
QByteArray drawerPulse();

class CashDrawer {
public:
    virtual ~CashDrawer() = default;
    // Opens the device (a port name or a path, see DevicePorts.h) for writing and closes it
    // again. A regular file of that name is neither created nor truncated.
    virtual bool canOpen(const QString& device) = 0;
    // Writes the pulse to the device; false when it cannot be opened or written.
    virtual bool pulse(const QString& device) = 0;
    // Starts the program of commandLine (program and arguments, quoted as a shell would, run
    // without a shell); false when it does not start.
    virtual bool startProgram(const QString& commandLine) = 0;
};

// The device files of this machine and real programs.
class PortCashDrawer : public CashDrawer {
public:
    bool canOpen(const QString& device) override;
    bool pulse(const QString& device) override;
    bool startProgram(const QString& commandLine) override;
};

// Records what would have opened the drawer; devices in failingDevices cannot be opened.
class SimulatedCashDrawer : public CashDrawer {
public:
    bool canOpen(const QString& device) override;
    bool pulse(const QString& device) override;
    bool startProgram(const QString& commandLine) override;

    QSet<QString> failingDevices;
    bool programFails = false;
    QStringList pulsedDevices;
    QStringList startedPrograms;
};

} // namespace kv::devices
