#include "ServerTray.h"

#include "UFrmMisServer.h"

#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kv::server {

ServerTray::ServerTray(TFrmMisServer& console) : QObject(&console), m_menu(std::make_unique<QMenu>())
{
    QAction* show = m_menu->addAction(QStringLiteral("显示界面"));
    connect(show, &QAction::triggered, &console, &TFrmMisServer::showConsole);
    m_menu->addSeparator();
    QAction* exit = m_menu->addAction(QStringLiteral("退出系统"));
    connect(exit, &QAction::triggered, &console, &TFrmMisServer::requestExit);

    m_icon = new QSystemTrayIcon(programIcon(), this);
    m_icon->setToolTip(console.windowTitle());
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, &console, [&console](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || console.isVisible())
            console.showConsole();
    });
    m_icon->show();
}

ServerTray::~ServerTray() = default;

bool ServerTray::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace kv::server
