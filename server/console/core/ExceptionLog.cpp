#include "ExceptionLog.h"

#include "settings/Home.h"
#include "text/LogWriter.h"

#include <exception>

namespace kv::server::ExceptionLog {

QString path()
{
    return Home::pathForWriting(QStringLiteral("errorlog.ini"));
}

void record(const QString& message)
{
    appendLogEntry(path(), QStringLiteral("FDServer"), message);
}

bool deliverLogged(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& error) {
        record(QString::fromUtf8(error.what()));
    } catch (...) {
        record(QStringLiteral("unknown exception"));
    }
    return false;
}

} // namespace kv::server::ExceptionLog

namespace kv::server {

bool ServerCoreApplication::notify(QObject* receiver, QEvent* event)
{
    return ExceptionLog::deliverLogged([&] { return QCoreApplication::notify(receiver, event); });
}

} // namespace kv::server
