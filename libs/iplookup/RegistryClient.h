#pragma once
// The registry protocol on GBK bytes, shared by the C and the C++ interface.
#include "iplookup/IpRegistry.h"

#include <QByteArray>

namespace kv {

// The three values an address is registered under, as GBK bytes.
struct RegistryCredentials {
    QByteArray company;
    QByteArray account;
    QByteArray password;
};

enum class RegistryAction { Lookup, Register };

// "无法连接服务器" in GBK.
inline constexpr char kLookupFailureGbk[] = "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB7\xFE\xCE\xF1\xC6\xF7";

// The request as the service expects it: an absolute URL in the request line, the values
// percent-encoded so that none of them can change the request.
QByteArray registryRequest(const QByteArray& host, quint16 port, RegistryAction action,
                           const RegistryCredentials& credentials);

// The text between the first <body> and the following </body> (in any letter case), without the
// blanks and line breaks at its ends; empty when a tag is missing.
QByteArray addressInReply(const QByteArray& reply);

// The lookup and the registration over both hosts; neither throws.
QByteArray lookupAddress(const RegistryCredentials& credentials, const IpRegistryConfig& config);
void registerAtBothHosts(const RegistryCredentials& credentials, const IpRegistryConfig& config);

} // namespace kv
