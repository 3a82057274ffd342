#pragma once
// The host names of the connection list, found by reverse lookup without blocking the console.
#include <QHostAddress>
#include <QString>

#include <functional>

class QObject;

namespace kv::server {

class HostNameResolver {
public:
    virtual ~HostNameResolver() = default;
    // done runs in context's thread with the host name, or an empty text when the lookup gives
    // nothing; not at all when context has gone.
    virtual void lookUp(const QHostAddress& address, QObject* context, std::function<void(const QString&)> done) = 0;
};

// Reverse DNS through QHostInfo.
class ReverseLookup : public HostNameResolver {
public:
    void lookUp(const QHostAddress& address, QObject* context, std::function<void(const QString&)> done) override;
};

} // namespace kv::server
