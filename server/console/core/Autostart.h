#pragma once
// "Start with the system" for the window program: an XDG autostart entry that the desktop
// session runs at login, with the home folder and settings file this instance runs with.
#include <QString>
#include <QStringList>

namespace kv::server {

class Autostart {
public:
    // folder: where the entries live; empty means $XDG_CONFIG_HOME/autostart (~/.config/autostart).
    explicit Autostart(QString folder = {});

    QString entryPath() const;
    bool isEnabled() const;
    // Writes the entry running command (program and arguments); false when it cannot be written.
    bool enable(const QStringList& command);
    // Removes the entry; true when none is left.
    bool disable();

    static QString defaultFolder();

private:
    QString m_folder;
};

} // namespace kv::server
