/*
 * Chooses a workstation identity through a fallback chain: the configured text, then a physical
 * interface's hardware address, then /etc/machine-id, then the host name. machineInterfaces
 * gathers Qt's interface list and marks an interface physical when a device entry exists under
 * /sys/class/net. The choice itself works on whatever list it is given, so it does not depend on
 * the live machine.
 */
#include "framework/session/WorkstationIdentity.h"

#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>

namespace kv {

namespace {

const QString NetworkClassFolder = QStringLiteral("/sys/class/net/");

// An address counts as usable when it has any character other than '0', ':' or '-';
// "00:00:00:00:00:00" and "" both fail.
bool isUsableHardwareAddress(const QString& address)
{
    for (QChar c : address) {
        if (c != u'0' && c != u':' && c != u'-')
            return true;
    }
    return false;
}

bool hasDevice(const QString& interfaceName)
{
    return QFile::exists(NetworkClassFolder + interfaceName + QStringLiteral("/device"));
}

QString machineId()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimming drops the trailing newline of the file's content.
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

QString pickWorkstationIdentity(QList<NetworkInterfaceAddress> interfaces)
{
    // Sorting by name makes the pick independent of the order in which the system lists
    // interfaces. For example, with wlan0 and eth0 both physical, eth0 wins. The address is
    // upper-cased so the same card always gives the same text.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const NetworkInterfaceAddress& a, const NetworkInterfaceAddress& b) { return a.name < b.name; });
    for (const NetworkInterfaceAddress& interface : interfaces) {
        if (interface.physical && !interface.loopback && isUsableHardwareAddress(interface.hardwareAddress))
            return interface.hardwareAddress.toUpper();
    }
    return {};
}

QList<NetworkInterfaceAddress> machineInterfaces()
{
    QList<NetworkInterfaceAddress> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        result << NetworkInterfaceAddress{interface.name(), interface.hardwareAddress(),
                                          interface.flags().testFlag(QNetworkInterface::IsLoopBack),
                                          hasDevice(interface.name())};
    }
    return result;
}

QString workstationIdentity(const QString& configured, const QList<NetworkInterfaceAddress>& interfaces)
{
    QString identity = configured.trimmed();
    if (identity.isEmpty())
        identity = pickWorkstationIdentity(interfaces);
    if (identity.isEmpty())
        identity = machineId();
    if (identity.isEmpty())
        identity = QHostInfo::localHostName();
    return identity;
}

} // namespace kv
