#include "ListenerStore.h"

#include "settings/AccessKey.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"

#include <QDir>

namespace kv::server::ListenerStore {

namespace {

const QString SettingsSubkey = QStringLiteral("Settings");
const QString PortValue = QStringLiteral("Port");
const QString ThreadCacheValue = QStringLiteral("ThreadCacheSize");
const QString InterceptValue = QStringLiteral("InterceptGUID");
const QString TimeoutValue = QStringLiteral("Timeout");
const QString ShowHostValue = QStringLiteral("ShowHost");
const QString RegisteredOnlyValue = QStringLiteral("RegisteredOnly");
const QString ListenAddressValue = QStringLiteral("ListenAddress");
const QString TlsCertificateValue = QStringLiteral("TlsCertificate");
const QString TlsKeyValue = QStringLiteral("TlsKey");
// Values that only a site sets by hand or by kvdb, kept when the listeners are saved.
const QStringList KeptSettingsValues = {QString::fromLatin1(accesskey::ServerValue), ListenAddressValue};

constexpr int DefaultThreadCacheSize = 10;

bool isSettingsSubkey(const QString& name)
{
    return name.compare(SettingsSubkey, Qt::CaseInsensitive) == 0;
}

quint16 portFromName(const QString& name)
{
    bool isNumber = false;
    const int port = name.trimmed().toInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535)
        throw ListenerStoreError(QStringLiteral("'%1' is not a valid port number: the subkey \"%1\" of \"%2\" must be "
                                                "named by the port it listens on")
                                     .arg(name, QString::fromLatin1(SocketServerKeyPath)));
    return quint16(port);
}

ListenerSettings readListener(const SettingsKey& key, quint16 port)
{
    ListenerSettings listener;
    listener.port = port;
    listener.threadCacheSize = key.readInteger(ThreadCacheValue, DefaultThreadCacheSize);
    listener.interceptGuid = key.readString(InterceptValue);
    listener.timeoutMinutes = key.readInteger(TimeoutValue, 0);
    listener.tlsCertificateFile = key.readString(TlsCertificateValue).trimmed();
    listener.tlsKeyFile = key.readString(TlsKeyValue).trimmed();
    return listener;
}

bool readSwitch(const SettingsKey& key, const QString& name, bool fallback)
{
    return key.readInteger(name, fallback ? 1 : 0) != 0;
}

QHostAddress listenAddress(const SettingsKey& settings)
{
    const QString text = settings.readString(ListenAddressValue).trimmed();
    if (text.isEmpty())
        return QHostAddress::Any;
    QHostAddress address;
    if (!address.setAddress(text))
        throw ListenerStoreError(QStringLiteral("'%1' is not an address: the value %2 of \"%3\\Settings\" must be "
                                                "the address of one of this machine's interfaces, or empty for all")
                                     .arg(text, ListenAddressValue, QString::fromLatin1(SocketServerKeyPath)));
    return address;
}

// A value that is no positive number keeps the default; 0 switches a limit off where allowed.
int readLimit(const SettingsKey& key, const QString& name, int fallback, bool zeroAllowed)
{
    const int value = key.readInteger(name, fallback);
    return value > 0 || (zeroAllowed && value == 0) ? value : fallback;
}

ServerLimits readLimits(const SettingsKey& root)
{
    ServerLimits limits;
    limits.statementSeconds = readLimit(root, QStringLiteral("StatementSeconds"), limits.statementSeconds, true);
    limits.transactionSeconds = readLimit(root, QStringLiteral("TransactionSeconds"), limits.transactionSeconds, true);
    limits.maxConnections = readLimit(root, QStringLiteral("MaxConnections"), limits.maxConnections, false);
    limits.pageCacheKiB = readLimit(root, QStringLiteral("PageCacheKiB"), limits.pageCacheKiB, false);
    return limits;
}

QString switchText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The TLS files only where a listener has them, so a plain listener's subkey stays as it was.
bool writeListener(SettingsKey key, const ListenerSettings& listener)
{
    const bool written = key.writeString(PortValue, QString::number(listener.port))
        && key.writeString(ThreadCacheValue, QString::number(listener.threadCacheSize))
        && key.writeString(InterceptValue, listener.interceptGuid)
        && key.writeString(TimeoutValue, QString::number(listener.timeoutMinutes));
    if (!written || !listener.usesTls())
        return written;
    return key.writeString(TlsCertificateValue, listener.tlsCertificateFile)
        && key.writeString(TlsKeyValue, listener.tlsKeyFile);
}

} // namespace

ListenerConfiguration load()
{
    const SettingsKey root = SettingsKey::open(QString::fromLatin1(SocketServerKeyPath));
    const SettingsKey settings = root.subkey(SettingsSubkey, false);
    const QStringList subkeys = root.subkeys();

    ListenerConfiguration configuration;
    if (subkeys.size() < 2) {
        const int port = settings.readInteger(PortValue, remote::DefaultPort);
        configuration.listeners.append(readListener(settings, portFromName(QString::number(port))));
    } else {
        for (const QString& name : subkeys) {
            if (!isSettingsSubkey(name))
                configuration.listeners.append(readListener(root.subkey(name, false), portFromName(name)));
        }
    }
    configuration.showHost = readSwitch(settings, ShowHostValue, false);
    configuration.registeredOnly = readSwitch(settings, RegisteredOnlyValue, true);
    configuration.accessKey = settings.readString(QString::fromLatin1(accesskey::ServerValue)).trimmed();
    configuration.address = listenAddress(settings);
    configuration.limits = readLimits(root);
    return configuration;
}

QString filePath(const QString& name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return Home::path(name);
}

bool save(const ListenerConfiguration& configuration)
{
    SettingsKey root = SettingsKey::open(QString::fromLatin1(SocketServerKeyPath));
    QList<std::pair<QString, QString>> kept;
    const SettingsKey oldSettings = root.subkey(SettingsSubkey, false);
    for (const QString& name : KeptSettingsValues) {
        if (const std::optional<QString> value = oldSettings.value(name))
            kept.append({name, *value});
    }
    for (const QString& name : root.subkeys()) {
        if (!root.deleteSubtree(name))
            return false;
    }
    for (const ListenerSettings& listener : configuration.listeners) {
        if (!writeListener(root.subkey(QString::number(listener.port)), listener))
            return false;
    }
    SettingsKey settings = root.subkey(SettingsSubkey);
    for (const auto& [name, value] : kept) {
        if (!settings.writeString(name, value))
            return false;
    }
    return settings.writeString(ShowHostValue, switchText(configuration.showHost))
        && settings.writeString(RegisteredOnlyValue, switchText(configuration.registeredOnly));
}

} // namespace kv::server::ListenerStore
