#include "framework/WorkstationIdentity.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace kv {

namespace {

bool isUsableHardwareAddress(const QString& address)
{
    for (QChar c : address) {
        if (c != u'0' && c != u':' && c != u'-')
            return true;
    }
    return false;
}

QList<NetworkInterfaceAddress> machineInterfaces()
{
    QList<NetworkInterfaceAddress> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        result << NetworkInterfaceAddress{interface.name(), interface.hardwareAddress(),
                                          interface.flags().testFlag(QNetworkInterface::IsLoopBack)};
    }
    return result;
}

QString machineId()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

QString pickWorkstationIdentity(QList<NetworkInterfaceAddress> interfaces)
{
    std::sort(interfaces.begin(), interfaces.end(),
              [](const NetworkInterfaceAddress& a, const NetworkInterfaceAddress& b) { return a.name < b.name; });
    for (const NetworkInterfaceAddress& interface : interfaces) {
        if (!interface.loopback && isUsableHardwareAddress(interface.hardwareAddress))
            return interface.hardwareAddress.toUpper();
    }
    return {};
}

QString workstationIdentity()
{
    QString identity = pickWorkstationIdentity(machineInterfaces());
    if (identity.isEmpty())
        identity = machineId();
    if (identity.isEmpty())
        identity = QHostInfo::localHostName();
    return identity;
}

} // namespace kv
