#include "AddressPublisher.h"

#include "iplookup/IpRegistry.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace kv::server {

namespace {

// Runs work on the thread pool and hands its answer to done in context's thread.
void runAway(QObject* context, std::function<QString()> work, std::function<void(const QString&)> done)
{
    auto promise = std::make_shared<QPromise<QString>>();
    // The watcher goes with context, so work that outlives the console reports to no one.
    auto* watcher = new QFutureWatcher<QString>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}

} // namespace

QString queryIp(const QString& company, const QString& account, const QString& password)
{
    return lookupServerAddress(company, account, password);
}

void queryIpAway(const PublishingAccount& account, QObject* context, std::function<void(const QString& answer)> done)
{
    runAway(context, [account] { return queryIp(account.company, account.account, account.password); }, std::move(done));
}

void RegistryPublisher::publish(const PublishingAccount& account, QObject* context,
                                std::function<void(const QString& answer)> done)
{
    runAway(context, [account] {
        registerServer(account.company, account.account, account.password);
        return queryIp(account.company, account.account, account.password);
    }, std::move(done));
}

bool RegistryPublisher::isAvailable() const
{
    return IpRegistryConfig::fromSettings().hasHosts();
}

} // namespace kv::server
