#pragma once
// The window program's application object: an exception escaping an event handler is logged to
// errorlog.ini and not shown, as in the service.
#include <QApplication>

namespace kv::server {

class ServerGuiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kv::server
