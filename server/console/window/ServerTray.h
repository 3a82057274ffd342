#pragma once
// The window program's tray icon: the console stays hidden behind it. A double click shows the
// console; the icon's menu shows it or exits the program.
#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kv::server {

class TFrmMisServer;

class ServerTray : public QObject {
    Q_OBJECT
public:
    explicit ServerTray(TFrmMisServer& console);
    ~ServerTray() override;

    static bool isAvailable();

private:
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
};

} // namespace kv::server
