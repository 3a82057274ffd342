#pragma once
// Publishing this server's address at the IP registry: a registration followed by a lookup, whose
// answer the console shows. The calls block for seconds, so each publication runs on a worker.
#include "PublishingAccount.h"

#include <QString>

#include <functional>

class QObject;

namespace kv::server {

class AddressPublisher {
public:
    virtual ~AddressPublisher() = default;
    // Registers under account and looks the address up again, away from the calling thread; done
    // runs in context's thread with the lookup's answer, unless context has gone by then.
    virtual void publish(const PublishingAccount& account, QObject* context,
                         std::function<void(const QString& answer)> done) = 0;
    // False while there is nowhere to publish: publishing stays off then.
    virtual bool isAvailable() const { return true; }
};

// The real registry, through qmxnet's C++ interface.
class RegistryPublisher : public AddressPublisher {
public:
    void publish(const PublishingAccount& account, QObject* context,
                 std::function<void(const QString& answer)> done) override;
    // Only once the site has named its registry hosts.
    bool isAvailable() const override;
};


// The address the registry holds for the three values, blocking: the registry's answer as it is,
// an address or why there is none. The branch transfer looks its head office up so.
QString queryIp(const QString& company, const QString& account, const QString& password);
// The same away from the calling thread; done runs in context's thread unless context has gone.
void queryIpAway(const PublishingAccount& account, QObject* context, std::function<void(const QString& answer)> done);

} // namespace kv::server
