#include "devices/CardReader.h"

namespace kv::devices {

// Captions of the CardChip values in enum order, so index n names chip n; the twelve entries run
// from UnknownChip to SLE4428.
QStringList cardChipNames()
{
    return {QStringLiteral("未知卡型"),  QStringLiteral("AT24C01A卡"), QStringLiteral("AT24C02卡"),
            QStringLiteral("AT24C04卡"), QStringLiteral("AT24C08卡"),  QStringLiteral("AT24C16卡"),
            QStringLiteral("AT24C64卡"), QStringLiteral("AT45D041卡"), QStringLiteral("SLE4432卡"),
            QStringLiteral("SLE4442卡"), QStringLiteral("SLE4418卡"),  QStringLiteral("SLE4428卡")};
}

} // namespace kv::devices
