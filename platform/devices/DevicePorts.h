#pragma once
// The port names the options and the callers use ("COM1", "LPT1") as device paths of this
// machine. Each name has a setting under "SOFTWARE\\Tarnel\\Ports" (value name = the port name)
// whose default is the usual Linux device; a full path is taken as it is, so a USB printer
// ("/dev/usb/lp0") or a USB serial adapter ("/dev/ttyUSB0") can be named directly.
#include <QString>

namespace kv::devices {

inline constexpr char PortSettingsKey[] = "SOFTWARE\\Tarnel\\Ports";
// The serial ports the settings dialogs offer run from COM1 to this one.
inline constexpr int LastComPort = 13;

// "COM1".."COM13" -> /dev/ttyS0../dev/ttyS12, "LPT1" -> /dev/lp0, "LPT2" -> /dev/lp1 unless the
// settings say otherwise (letter case ignored); an absolute path as given; empty for anything
// else.
QString devicePath(const QString& portName);

// The default device of a port name, before the settings; empty for an unknown name.
QString defaultDevicePath(const QString& portName);

} // namespace kv::devices
