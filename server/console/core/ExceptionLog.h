#pragma once
// The server's log of errors nobody handled: errorlog.ini in the home folder, section [FDServer].
// Nothing logged here is shown; a server runs unattended.
#include <QCoreApplication>
#include <QString>

#include <functional>

namespace kv::server::ExceptionLog {

QString path();
void record(const QString& message);

// Runs deliver and records what it throws instead of letting it end the program; false then.
bool deliverLogged(const std::function<bool()>& deliver);

} // namespace kv::server::ExceptionLog

namespace kv::server {

// The service's application object: an exception escaping an event handler is logged.
class ServerCoreApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kv::server
