#pragma once
// The database tools of the console's "系统(&S)" menu: backup, restore, clearing data, repair and
// branch rights. Each tool holds the dialog-busy flag while it is open; restore, clearing and
// repair first close every listener and wait until every connection has ended, so no client
// writes to the file meanwhile.
#include "core/MaintenanceResult.h"

#include <QObject>

#include <functional>

namespace kv {
struct Interaction;
}

namespace kv::server {

class ServerController;
class TFrmMisServer;

class MaintenanceMenu : public QObject {
    Q_OBJECT
public:
    // Adds the items to the console's system menu; owned by the console, asks its desktop.
    explicit MaintenanceMenu(TFrmMisServer& console);

    // The commands, callable as the menu calls them.
    void backup();
    void restore();
    void clearData();
    void repair();
    void branchRights();

private:
    void addItems();
    // Runs a tool inside the maintenance scope and shows the ports that could not open again.
    void runTool(bool closeListeners, const std::function<void()>& tool);
    void show(const MaintenanceResult& result);
    ServerController& controller() const;
    const Interaction& interaction() const;

    TFrmMisServer& m_console;
};

} // namespace kv::server
