#pragma once
// The C++ interface of qmxnet: the IP registry web service, through which a server whose Internet
// address changes publishes it under a company, an account and a password, and workstations
// find it again.
#include "iplookup/Export.h"

#include <QString>

namespace kv {

// Where the registry service is and how long a caller waits for it. No host is built in: until a
// site names its own registry hosts, nothing is published and nothing is asked outside.
//
// Settings (key "SOFTWARE\\Tarnel\\IPRegistry"): "PrimaryHost", "SecondaryHost", "Port",
// "ConnectTimeoutMs" and "ReadTimeoutMs"; a missing or unusable value keeps the default below.
struct QMXNET_EXPORT IpRegistryConfig {
    static constexpr const char* settingsKeyPath = "SOFTWARE\\Tarnel\\IPRegistry";

    QString primaryHost;
    QString secondaryHost;
    quint16 port = 80;
    int connectTimeoutMs = 5000;   // for reaching one host (all of its addresses together)
    int readTimeoutMs = 10000;     // for sending the request and receiving the whole reply

    static IpRegistryConfig fromSettings();
    // A registry host is named.
    bool hasHosts() const;
};

// The text a lookup answers when no usable address could be had: "无法连接服务器".
QMXNET_EXPORT QString lookupFailureText();

// The address registered under the three values: the primary host's answer when it looks like
// one, else the secondary host's answer (empty when it gave none, lookupFailureText() when it
// answered "Error"); empty at once when no host is set. Blocks until the hosts answered or their
// time-outs ran out; never throws.
QMXNET_EXPORT QString lookupServerAddress(const QString& company, const QString& account, const QString& password,
                                          const IpRegistryConfig& config = IpRegistryConfig::fromSettings());

// Registers the calling machine under the three values at the primary, then the secondary host;
// nothing when no host is set. The replies are not examined and failures are not reported; never
// throws.
QMXNET_EXPORT void registerServer(const QString& company, const QString& account, const QString& password,
                                  const IpRegistryConfig& config = IpRegistryConfig::fromSettings());

} // namespace kv
