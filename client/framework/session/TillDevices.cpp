/*
 * Builds the till's three devices from the device settings key, one choice per device: the value
 * "simulated" selects the simulated implementation, and anything else selects the hardware one.
 * The customer display gets a function that reads the kind file when called, not a list read now.
 */
#include "framework/session/TillDevices.h"

#include "devices/CashDrawer.h"
#include "devices/PcscCardReader.h"
#include "devices/SerialCustomerDisplay.h"
#include "devices/SimulatedCardReader.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"

namespace kv {

namespace {

bool isSimulated(const SettingsKey& key, const QString& device)
{
    // A missing key, or any other text, means the real device; the comparison trims and ignores
    // case, so " Simulated " also selects the simulation.
    return key.exists() && key.readString(device).trimmed().compare(u"simulated", Qt::CaseInsensitive) == 0;
}

} // namespace

TillDevices TillDevices::fromSettings(std::function<QString()> displayKindFile)
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(DeviceSettingsKey), false);
    TillDevices till;
    if (isSimulated(key, QStringLiteral("CashDrawer")))
        till.cashDrawer = std::make_shared<devices::SimulatedCashDrawer>();
    else
        till.cashDrawer = std::make_shared<devices::PortCashDrawer>();

    if (isSimulated(key, QStringLiteral("CardReader"))) {
        QString cardFile = key.readString(QStringLiteral("CardFile")).trimmed();
        if (cardFile.isEmpty())
            cardFile = Home::path(QStringLiteral("card.txt"));
        till.cardReader =
            std::make_shared<devices::SimulatedCardReader>(cardFile, key.readInteger(QStringLiteral("CardChipType")));
    } else {
        till.cardReader = std::make_shared<devices::PcscCardReader>();
    }

    if (isSimulated(key, QStringLiteral("CustomerDisplay"))) {
        till.customerDisplay = std::make_shared<devices::RecordingCustomerDisplay>();
    } else {
        // The lambda holds its own copy of displayKindFile and calls it on each run, so the path
        // is resolved at that time.
        till.customerDisplay = std::make_shared<devices::SerialCustomerDisplay>(
            [displayKindFile] { return devices::readDisplayKinds(displayKindFile()); });
    }
    return till;
}

} // namespace kv
