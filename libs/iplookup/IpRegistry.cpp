#include "iplookup/IpRegistry.h"

#include "iplookup/RegistryClient.h"
#include "settings/SettingsStore.h"
#include "text/Gbk.h"

namespace kv {
namespace {

RegistryCredentials credentialsOf(const QString& company, const QString& account, const QString& password)
{
    return {toGbk(company), toGbk(account), toGbk(password)};
}

int positiveOr(int value, int fallback)
{
    return value > 0 ? value : fallback;
}

} // namespace

IpRegistryConfig IpRegistryConfig::fromSettings()
{
    IpRegistryConfig config;
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(settingsKeyPath), false);
    if (!key.exists())
        return config;
    config.primaryHost = key.readString(QStringLiteral("PrimaryHost"), config.primaryHost);
    config.secondaryHost = key.readString(QStringLiteral("SecondaryHost"), config.secondaryHost);
    const int port = key.readInteger(QStringLiteral("Port"), config.port);
    if (port > 0 && port <= 65535)
        config.port = quint16(port);
    config.connectTimeoutMs = positiveOr(key.readInteger(QStringLiteral("ConnectTimeoutMs"), 0), config.connectTimeoutMs);
    config.readTimeoutMs = positiveOr(key.readInteger(QStringLiteral("ReadTimeoutMs"), 0), config.readTimeoutMs);
    return config;
}

bool IpRegistryConfig::hasHosts() const
{
    return !primaryHost.trimmed().isEmpty() || !secondaryHost.trimmed().isEmpty();
}

QString lookupFailureText()
{
    return fromGbk(kLookupFailureGbk);
}

QString lookupServerAddress(const QString& company, const QString& account, const QString& password,
                            const IpRegistryConfig& config)
{
    if (!config.hasHosts())
        return {};
    try {
        return fromGbk(lookupAddress(credentialsOf(company, account, password), config));
    } catch (...) {
        return lookupFailureText();
    }
}

void registerServer(const QString& company, const QString& account, const QString& password,
                    const IpRegistryConfig& config)
{
    if (!config.hasHosts())
        return;
    try {
        registerAtBothHosts(credentialsOf(company, account, password), config);
    } catch (...) {
        // Registration reports nothing to its caller.
    }
}

} // namespace kv
