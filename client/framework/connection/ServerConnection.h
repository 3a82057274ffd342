#pragma once
// How a client program's main window reaches KVServer and keeps it: the branding database, the
// connection settings and their dialog, the connection itself with the waiting window of slow
// calls, and what a lost connection leads to. KVDesk and KVTech own one each; they differ only in
// whether a lost connection offers the settings dialog before the program ends.
//
// A loss is handled once, after the failing call's own error was shown and after any message box
// on screen was answered; connecting on purpose (the settings dialog and its retries) is no loss.
// A save whose answer was lost is settled at once, before any window takes input
// (LostSaveSettlement.h), and saves an earlier run left unsettled are asked about as soon as the
// program is connected.
#include "framework/session/UDM.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace kv {

class ExceptionHandler;
class LostSaveSettlement;
class ServerWaitIndicator;
class TCanYinPublic;

class ServerConnection : public QObject {
    Q_OBJECT
public:
    // dialogs is the window the settings dialog belongs to; handler logs what the user reads only
    // as a message code.
    ServerConnection(TCanYinPublic& session, TDM& dm, ExceptionHandler& handler, QWidget* dialogs);
    ~ServerConnection() override;

    // Opens the branding database and connects to the server, with the settings dialog when the
    // workstation was never set up or the server cannot be reached. False: the program ends.
    bool ConnectServer();
    static QString ReadNetSetting(const QString& name);
    static void WriteNetSetting(const QString& name, const QString& text);
    // The settings dialog; when confirmed, ConnectServer again. True when connected afterwards.
    // When the new settings connect nowhere, the settings are put back as they were, and a
    // connection that was open stays.
    bool EditConnectionSettings();

    // The DBOEM row read when the connection was made.
    const BrandingInfo& branding() const { return m_branding; }
    // "正常联网状态" or "系统断网"; empty before the first attempt.
    QString statusText() const { return m_status; }
    ServerWaitIndicator& serverWait() const { return *m_serverWait; }

    // True: a lost connection offers the settings dialog before the program ends (the default).
    void setSettingsOnLoss(bool offered) { m_settingsOnLoss = offered; }

    // A loss of the connection is known and being dealt with (or connecting on purpose).
    bool isLossUnderWay() const;
    // For a connection that is gone: the settings dialog (where offered); when it stays gone, the
    // status "系统断网", endMessage, and lost().
    void handleConnectionLoss(const QString& endMessage);

    // The program ends: the disconnect handler is detached, the connection closed and the card
    // reader (handle > 0) closed with closeCardReader. Only the first call does anything.
    void release(const std::function<void(int handle)>& closeCardReader);
    bool isReleased() const { return m_released; }

    LostSaveSettlement& lostSaves() const { return *m_lostSaves; }

signals:
    void brandingLoaded();
    void statusChanged(const QString& text);
    // The connection is gone for good and the user was told: the program must end.
    void lost();

private:
    enum class Attempt { Connected, Failed, Ended };

    void openBranding();
    Attempt attemptConnection();
    QString serverAddress(const QString& mode) const;
    bool runSettingsDialog();
    void attachHandlers();
    void detachHandlers();
    void setStatus(const QString& text);
    void onDisconnected();
    void handlePendingLoss();
    void installLostSaveSettlement();
    // A save could not be settled: the program ends once the failing call has returned.
    void endAfterUnsettledSave();

    TCanYinPublic& m_session;
    TDM& m_dm;
    ExceptionHandler& m_handler;
    QWidget* m_dialogs = nullptr;
    ServerWaitIndicator* m_serverWait = nullptr;   // shown while a call waits for the server
    BrandingInfo m_branding;
    QString m_status;
    bool m_settingsOnLoss = true;
    bool m_released = false;
    int m_connectionWork = 0;      // connecting on purpose: the settings dialog or its retries
    bool m_lossPending = false;    // a lost connection waits to be handled
    bool m_endWithoutSettings = false;   // a save could not be settled: the end, no second try
    std::unique_ptr<LostSaveSettlement> m_lostSaves;
    bool m_afterLoss = false;      // the settings dialog is asked because the connection was lost
    QMetaObject::Connection m_afterConnect;
    QMetaObject::Connection m_afterDisconnect;
};

} // namespace kv
