#pragma once
// The workstation's network identity: the text that finds this workstation's open cashier shift
// and goes into its bill numbers, so it must stay the same across restarts and differ between
// workstations. Interfaces that come and go (bridges, containers, tunnels, virtual machines'
// networks) must never change it.
#include <QList>
#include <QString>

namespace kv {

// What the identity is chosen from, for one network interface.
struct NetworkInterfaceAddress {
    QString name;              // "eth0", "lo", ...
    QString hardwareAddress;   // "52:54:00:12:34:56"; empty when the interface has none
    bool loopback = false;
    bool physical = false;     // a device stands behind it, as behind a network card
};

// The hardware address of the first physical interface, by name, that is not a loopback and has
// a non-zero hardware address; empty when there is none.
QString pickWorkstationIdentity(QList<NetworkInterfaceAddress> interfaces);

// This machine's interfaces; an interface is physical when the system lists a device for it
// (/sys/class/net/NAME/device).
QList<NetworkInterfaceAddress> machineInterfaces();

// The configured identity when one is set; else pickWorkstationIdentity(interfaces); else the
// machine id (/etc/machine-id); else the host name.
QString workstationIdentity(const QString& configured, const QList<NetworkInterfaceAddress>& interfaces);

} // namespace kv
