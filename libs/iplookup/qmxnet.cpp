#include "iplookup/qmxnet.h"

#include "iplookup/RegistryClient.h"

#include <string>

namespace {

// The answer handed to C callers; it stays put until the same thread calls again.
thread_local std::string t_answer;

bool allPresent(const char* company, const char* account, const char* password)
{
    return company && account && password;
}

void registerFromC(const char* company, const char* account, const char* password) noexcept
{
    if (!allPresent(company, account, password))
        return;
    try {
        kv::registerAtBothHosts({company, account, password}, kv::IpRegistryConfig::fromSettings());
    } catch (...) {
        // Registration reports nothing to its caller.
    }
}

} // namespace

extern "C" {

const char* qmxgetIP(const char* company, const char* account, const char* password) noexcept
{
    if (!allPresent(company, account, password))
        return kv::kLookupFailureGbk;
    try {
        const QByteArray answer = kv::lookupAddress({company, account, password}, kv::IpRegistryConfig::fromSettings());
        t_answer.assign(answer.constData(), size_t(answer.size()));
        return t_answer.c_str();
    } catch (...) {
        return kv::kLookupFailureGbk;
    }
}

void qmxrefreshIP(const char* company, const char* account, const char* password) noexcept
{
    registerFromC(company, account, password);
}

void QuitExe(const char* company, const char* account, const char* password) noexcept
{
    registerFromC(company, account, password);
}

} // extern "C"
