#pragma once
// The C interface of qmxnet. Every argument is a zero-terminated GBK string, in the order
// company, account name, password.
#include "iplookup/Export.h"

extern "C" {

// The address registered under the three values, an empty text when no host answered with one,
// or "无法连接服务器" (GBK). The text stays valid until the next call on the same thread.
QMXNET_EXPORT const char* qmxgetIP(const char* company, const char* account, const char* password) noexcept;

// Registers the calling machine under the three values at the primary, then the secondary host.
QMXNET_EXPORT void qmxrefreshIP(const char* company, const char* account, const char* password) noexcept;

// Sends the same registrations as qmxrefreshIP.
QMXNET_EXPORT void QuitExe(const char* company, const char* account, const char* password) noexcept;

} // extern "C"
