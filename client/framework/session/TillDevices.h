#pragma once
// The devices at this workstation's till, as the session holds them. Which implementation each
// is comes from the settings key "SOFTWARE\\Tarnel\\Devices": CardReader, CashDrawer and
// CustomerDisplay = "simulated" choose the simulated device (for a workstation without the
// hardware); otherwise the real one (PC/SC card reader, device files, serial port). The
// simulated card reader keeps its card in the file CardFile (default "card.txt" in the home
// folder) of chip type CardChipType.
#include <QString>

#include <functional>
#include <memory>

namespace kv {

namespace devices {
class CardReader;
class CashDrawer;
class CustomerDisplay;
}

inline constexpr char DeviceSettingsKey[] = "SOFTWARE\\Tarnel\\Devices";

struct TillDevices {
    std::shared_ptr<devices::CashDrawer> cashDrawer;
    std::shared_ptr<devices::CardReader> cardReader;
    std::shared_ptr<devices::CustomerDisplay> customerDisplay;

    // displayKindFile gives the path of CUST.txt, read each time a display is opened.
    static TillDevices fromSettings(std::function<QString()> displayKindFile);
};

} // namespace kv
