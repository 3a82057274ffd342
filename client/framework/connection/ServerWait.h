#pragma once
// What a workstation shows while a call to the server waits for its reply: the busy cursor at
// once, after a while a small modal window that takes all input, and later its "断开" button,
// which gives the call up (the connection is then lost and handled as such). Events are let
// through only while the window is up, and then neither timers nor sockets: no window code can
// run a statement in the middle of another one or of a transaction.
#include "remote/Connection.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace kv {

// The small window itself; it cannot be closed but by its button.
class TFrmServerWait : public QDialog {
    Q_OBJECT
public:
    explicit TFrmServerWait(QWidget* parent = nullptr);

    void showWaited(std::chrono::milliseconds waited, bool offerDisconnect);
    bool disconnectAsked() const { return m_disconnectAsked; }
    QPushButton* disconnectButton() const { return m_disconnect; }

protected:
    void reject() override {}

private:
    QLabel* m_waited = nullptr;
    QPushButton* m_disconnect = nullptr;
    bool m_disconnectAsked = false;
};

class ServerWaitIndicator : public QObject, public remote::CallWatcher {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds windowAfter{2000};
        std::chrono::milliseconds disconnectAfter{15000};
    };

    explicit ServerWaitIndicator(QObject* parent = nullptr) : ServerWaitIndicator(Timing{}, parent) {}
    explicit ServerWaitIndicator(Timing timing, QObject* parent = nullptr);
    ~ServerWaitIndicator() override;

    void setTiming(Timing timing) { m_timing = timing; }
    bool keepWaiting(std::chrono::milliseconds waited) override;
    void waitEnded() override;

    // The window while it is shown, else null.
    TFrmServerWait* window() const { return m_window; }

signals:
    // The window has just been shown, or has just offered "断开"; receivers run in the middle of
    // the waiting call.
    void windowShown(kv::TFrmServerWait* window);
    void disconnectOffered(kv::TFrmServerWait* window);

private:
    Timing m_timing;
    bool m_busyCursor = false;
    bool m_offered = false;
    QPointer<TFrmServerWait> m_window;
};

} // namespace kv
