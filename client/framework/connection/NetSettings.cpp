/*
 * Converts connection modes to and from their stored words and to the names of their three values,
 * parses the port and timeout settings, and reads and writes named strings under KeyPath. Snapshot
 * collects the client number, port, mode, access key and each mode's KV-prefixed values, so that
 * restore can write all of them back.
 */
#include "framework/connection/NetSettings.h"

#include "remote/Connection.h"
#include "remote/Protocol.h"
#include "settings/SettingsStore.h"

namespace kv::net {

QString modeText(Mode mode)
{
    switch (mode) {
    case Mode::One:
        return QStringLiteral("One");
    case Mode::Two:
        return QStringLiteral("Two");
    case Mode::Three:
        return QStringLiteral("Three");
    }
    return {};
}

std::optional<Mode> modeFromText(const QString& text)
{
    // The match is exact and case-sensitive, so "one" or " One" gives nullopt.
    for (Mode mode : {Mode::One, Mode::Two, Mode::Three}) {
        if (text == modeText(mode))
            return mode;
    }
    return std::nullopt;
}

// With the default prefix, Mode::Two gives "KVtwoFBServer", "KVtwoFBPWD" and "KVtwoFBCompany",
// while Mode::Three has no mode word: "KVFBServer".
ModeValueNames valueNames(Mode mode, const QString& prefix)
{
    switch (mode) {
    case Mode::One:
        return {prefix + QStringLiteral("oneFBServer"), prefix + QStringLiteral("oneFBPWD"),
                prefix + QStringLiteral("oneFBCompany")};
    case Mode::Two:
        return {prefix + QStringLiteral("twoFBServer"), prefix + QStringLiteral("twoFBPWD"),
                prefix + QStringLiteral("twoFBCompany")};
    case Mode::Three:
        return {prefix + QStringLiteral("FBServer"), prefix + QStringLiteral("FBPWD"), prefix + QStringLiteral("FBCompany")};
    }
    return {};
}

std::optional<quint16> portFromText(const QString& text)
{
    if (text.isEmpty())
        return remote::DefaultPort;
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // "211" gives 211, while "0", "70000" and "21a" all give nullopt.
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

QString read(const QString& name)
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(KeyPath), false);
    return key.exists() ? key.readString(name) : QString();
}

bool write(const QString& name, const QString& value)
{
    return SettingsKey::open(QString::fromLatin1(KeyPath), true).writeString(name, value);
}

int callTimeoutSeconds()
{
    bool ok = false;
    const int seconds = read(QString::fromLatin1(CallTimeout)).trimmed().toInt(&ok);
    // "0", "-5" and "abc" all fall back to remote::DefaultCallTimeoutSeconds.
    return ok && seconds > 0 ? seconds : remote::DefaultCallTimeoutSeconds;
}

Snapshot Snapshot::take()
{
    QStringList names{QString::fromLatin1(ClientNumber), QString::fromLatin1(Port), QString::fromLatin1(NetType),
                      QString::fromLatin1(AccessKey)};
    for (Mode mode : {Mode::One, Mode::Two, Mode::Three}) {
        // Only the default "KV" names are captured, so the other programs' value sets are not part
        // of a snapshot.
        const ModeValueNames values = valueNames(mode);
        names << values.server << values.password << values.company;
    }
    Snapshot snapshot;
    for (const QString& name : names)
        snapshot.m_values.append({name, read(name)});
    return snapshot;
}

bool Snapshot::restore() const
{
    bool written = true;
    for (const auto& [name, value] : m_values)
        written = write(name, value) && written;
    return written;
}

} // namespace kv::net
