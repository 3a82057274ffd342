#pragma once
// The workstation's network identity: the text that finds this workstation's open cashier shift,
// so it must stay the same across restarts and differ between workstations.
#include <QList>
#include <QString>

namespace kv {

// What the identity is chosen from, for one network interface.
struct NetworkInterfaceAddress {
    QString name;              // "eth0", "lo", ...
    QString hardwareAddress;   // "52:54:00:12:34:56"; empty when the interface has none
    bool loopback = false;
};

// The hardware address of the first interface, by name, that is not a loopback and has a
// non-zero hardware address; empty when there is none.
QString pickWorkstationIdentity(QList<NetworkInterfaceAddress> interfaces);

// pickWorkstationIdentity over this machine's interfaces; when none qualifies, the machine id
// (/etc/machine-id), then the host name.
QString workstationIdentity();

} // namespace kv
