#include "ServerGuiApplication.h"

#include "core/ExceptionLog.h"

namespace kv::server {

bool ServerGuiApplication::notify(QObject* receiver, QEvent* event)
{
    return ExceptionLog::deliverLogged([&] { return QApplication::notify(receiver, event); });
}

} // namespace kv::server
