#pragma once
// KVDesk's main window over a fresh home, with scripted interaction, for the start sequence and
// the connection handling.
#include "client/ClientTestSupport.h"
#include "framework/connection/NetSettings.h"
#include "framework/shell/UMain.h"

#include <QRadioButton>


namespace kv::test {

struct MainWindow {
    MainWindow()
    {
        dm.makeCurrent();
        frmMain.session().interaction() = ui.interaction();
    }

    TCanYinPublic& session() { return frmMain.session(); }
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    TempHome home;
    TDM dm;
    TFrmMain frmMain{dm, deskFiles()};
    ScriptedInteraction ui;
};

// Settings for a server on this machine's local network address.
inline void useServer(quint16 port, const QString& address = QStringLiteral("127.0.0.1"))
{
    net::write(QStringLiteral("KVNetType"), QStringLiteral("Two"));
    net::write(QStringLiteral("KVtwoFBServer"), address);
    net::write(QStringLiteral("KVFBPort"), QString::number(port));
    net::write(QStringLiteral("KVFBClient"), QStringLiteral("001"));
}

// A script for the settings dialog: the local network mode with the given port and address, OK.
inline ScriptedModalRunner::Script enterSettings(const QString& port, const QString& server = QStringLiteral("127.0.0.1"))
{
    return [port, server](QDialog& dialog) {
        click(dialog, "RadioButton2");
        setText(dialog, "Edit1", QStringLiteral("001"));
        setText(dialog, "SPort", port);
        setText(dialog, "sIP", server);
        click(dialog, "btnOK");
    };
}

} // namespace kv::test
