#include "AddressPublisher.h"

#include "iplookup/IpRegistry.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace kv::server {

void RegistryPublisher::publish(const PublishingAccount& account, QObject* context,
                                std::function<void(const QString& answer)> done)
{
    auto promise = std::make_shared<QPromise<QString>>();
    // The watcher goes with context, so a publication that outlives the console reports to no one.
    auto* watcher = new QFutureWatcher<QString>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, account] {
        registerServer(account.company, account.account, account.password);
        promise->addResult(lookupServerAddress(account.company, account.account, account.password));
        promise->finish();
    });
}

bool RegistryPublisher::isAvailable() const
{
    return IpRegistryConfig::fromSettings().hasHosts();
}

QString queryIp(const QString& company, const QString& account, const QString& password)
{
    return lookupServerAddress(company, account, password);
}

} // namespace kv::server
