/*
 * Resolves the port names of the options to device paths: a fixed COMn/LPTn mapping that the
 * settings can override per name, with absolute paths passed through.
 */
#include "devices/DevicePorts.h"

#include "settings/SettingsStore.h"

#include <QRegularExpression>

namespace kv::devices {

namespace {

// The number of a "COMn" or "LPTn" name; 0 when the name is not of that form.
int portNumber(const QString& name, QStringView prefix)
{
    // Accepts 1 to 99 without a leading zero, after trimming, in any letter case; "COM0" and
    // "COM01" give 0.
    static const QRegularExpression pattern(QStringLiteral("^(COM|LPT)([1-9][0-9]?)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(name.trimmed());
    if (!match.hasMatch() || match.captured(1).compare(prefix, Qt::CaseInsensitive) != 0)
        return 0;
    return match.captured(2).toInt();
}

} // namespace

QString defaultDevicePath(const QString& portName)
{
    // COM14 parses as 14 but lies past LastComPort and falls through to empty.
    if (const int com = portNumber(portName, u"COM"); com >= 1 && com <= LastComPort)
        return QStringLiteral("/dev/ttyS%1").arg(com - 1);
    if (const int lpt = portNumber(portName, u"LPT"); lpt >= 1 && lpt <= 2)
        return QStringLiteral("/dev/lp%1").arg(lpt - 1);
    return {};
}

QString devicePath(const QString& portName)
{
    const QString name = portName.trimmed();
    if (name.startsWith(u'/'))
        return name;
    const QString fallback = defaultDevicePath(name);
    // Names that are neither paths nor known ports give empty without reading the settings.
    if (fallback.isEmpty())
        return {};
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(PortSettingsKey), false);
    // Read under the upper-case name, so "com3" finds the COM3 setting; a missing key or blank
    // value keeps the default, /dev/ttyS2.
    const QString configured = key.exists() ? key.readString(name.toUpper()).trimmed() : QString();
    return configured.isEmpty() ? fallback : configured;
}

} // namespace kv::devices
