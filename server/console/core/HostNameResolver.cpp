#include "HostNameResolver.h"

#include <QHostInfo>

namespace kv::server {

void ReverseLookup::lookUp(const QHostAddress& address, QObject* context, std::function<void(const QString&)> done)
{
    const QString addressText = address.toString();
    QHostInfo::lookupHost(addressText, context, [addressText, done = std::move(done)](const QHostInfo& info) {
        // A failed reverse lookup answers the address itself.
        const bool found = info.error() == QHostInfo::NoError && !info.hostName().isEmpty()
                        && info.hostName() != addressText;
        done(found ? info.hostName() : QString());
    });
}

} // namespace kv::server
