#pragma once
// KVSms's main window "手机短信群发系统": the send window as its child, the modem settings, the
// send log and the about box; the modem state and a clock in the status bar; a tray icon to hide
// behind. At its first showing it opens the program's own database, initialises the modem and
// connects the main database; it refuses to close while a send runs and hides instead.
#include "devices/SmsModem.h"
#include "framework/session/UDM.h"
#include "sms/MainDatabase.h"
#include "ui/Interaction.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QMdiArea;
class QMenu;
class QSystemTrayIcon;

namespace kv::sms {

class SendQueue;
class TFrmSend;

struct SmsProgramOptions {
    Interaction interaction;
    MainDatabaseSeams mainDatabase;
    int pauseMs = 3000;                                   // between contacts
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;
};

class TFrMian : public QMainWindow {
    Q_OBJECT
public:
    TFrMian(devices::SmsModem& modem, SmsProgramOptions options, QWidget* parent = nullptr);
    ~TFrMian() override;

    // The start: false when the program ends (its reason was shown, ended() was emitted).
    bool firstShow();

    // Runs the modem initialisation; true when the modem is connected.
    bool initModem();
    bool modemConnected() const { return m_modemConnected; }
    QString modemStateText() const;

    // The commands of the menus and the tool bar.
    TFrmSend* openSendWindow();
    void openModemSettings();
    void openSendLog();
    void openAbout();
    void hideToTray();
    void restoreFromTray();

    // The send loop's: closing hides the window while it is set.
    bool isSending() const { return m_sending; }
    void setSending(bool sending) { m_sending = sending; }

    devices::SmsModem& modem() { return m_modem; }
    remote::Connection& local() { return *m_local; }
    // Null when the kind names none.
    MainDatabase* mainDatabase() const { return m_mainDatabase.get(); }
    int connectionKind() const { return m_kind; }
    const SmsProgramOptions& options() const { return m_options; }
    Interaction& interaction() { return m_options.interaction; }
    QMdiArea* mdiArea() const { return m_mdi; }
    TFrmSend* sendWindow() const;
    // The clock text of the status bar.
    QString clockText() const;
    bool isInTray() const { return m_inTray; }

signals:
    // The program ends: 1 after a start that failed, 0 when the window closed.
    void ended(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void buildTray();
    bool endWith(const QString& text);
    void setModemState(bool connected);
    void modemLost();
    void sendResultArrived(const QString& phone, const QString& text, const devices::SmsOutcome& outcome);
    void tick();

    devices::SmsModem& m_modem;
    SmsProgramOptions m_options;
    TDM m_dm;
    std::unique_ptr<remote::Connection> m_local;
    std::unique_ptr<MainDatabase> m_mainDatabase;
    int m_kind = 0;
    bool m_shown = false;
    bool m_sending = false;
    bool m_modemConnected = false;
    bool m_inTray = false;
    QMdiArea* m_mdi = nullptr;
    QPointer<TFrmSend> m_sendWindow;
    QLabel* m_modemState = nullptr;
    QLabel* m_clock = nullptr;
    QTimer m_clockTimer;
    std::unique_ptr<QMenu> m_trayMenu;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace kv::sms
