#pragma once
// A user in front of a real KVDesk: real message boxes and real modal dialogs, each with its own
// event loop, answered as they appear - message boxes with Enter, the connection settings dialog
// by the next script. It records what it saw, and how many settings dialogs were open at once.
#include "client/ClientTestSupport.h"
#include "framework/connection/UBaseServerNameProt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kv::test {

class DeskUser : public QObject {
public:
    using SettingsScript = std::function<void(TFrmBaseServerNameProt&)>;

    DeskUser()
    {
        connect(&m_poll, &QTimer::timeout, this, &DeskUser::look);
        m_poll.start(10);
    }

    // The texts of the message boxes answered, in order.
    QStringList boxes;
    // One script per settings dialog, in order; a dialog without one is closed.
    QList<SettingsScript> settingsScripts;
    int settingsDialogsShown = 0;
    int mostSettingsDialogsAtOnce = 0;
    // Runs when a settings dialog appears, before its script.
    std::function<void()> whileSettingsOpen;

private:
    static constexpr char AnsweredProperty[] = "kvAnswered";

    void look()
    {
        countSettingsDialogs();
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property(AnsweredProperty).toBool())
            return;
        modal->setProperty(AnsweredProperty, true);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        } else if (auto* settings = qobject_cast<TFrmBaseServerNameProt*>(modal)) {
            ++settingsDialogsShown;
            if (whileSettingsOpen)
                whileSettingsOpen();
            if (settingsScripts.isEmpty())
                settings->reject();
            else
                settingsScripts.takeFirst()(*settings);
        }
    }

    void countSettingsDialogs()
    {
        int open = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<TFrmBaseServerNameProt*>(widget) && widget->isVisible())
                ++open;
        }
        mostSettingsDialogsAtOnce = std::max(mostSettingsDialogsAtOnce, open);
    }

    QTimer m_poll;
};

// Fills the settings dialog for a server on this machine's local network address and presses OK.
inline DeskUser::SettingsScript confirmServer(quint16 port)
{
    return [port](TFrmBaseServerNameProt& dialog) {
        click(dialog, "RadioButton2");
        setText(dialog, "Edit1", QStringLiteral("001"));
        setText(dialog, "SPort", QString::number(port));
        setText(dialog, "sIP", QStringLiteral("127.0.0.1"));
        click(dialog, "btnOK");
    };
}

} // namespace kv::test
