#pragma once
// The send loop: one contact after another in list order, a selected contact's message handed to
// the modem and its result awaited, then a pause before the next message; contacts with nothing
// to send pass without one, and the run ends as soon as the last message was answered. It runs on
// timers and the modem's signal, never in an event loop of its own, so the window stays usable
// and a close request can be answered while it runs. The modem bounds the wait for a result.
//
// A modem that is lost (or was never there) stops the loop at the contact it reached: the
// contacts already given to it are told by interrupted() (those whose message went out or may
// have), so the list can be continued later without sending anything twice.
#include "devices/SmsModem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kv::sms {

struct Recipient {
    QString phone;
    QString text;          // as composed for this contact; empty sends nothing
    bool selected = false;
    qint64 contactId = 0;  // Aut_ID of MClient
};

class SendQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultPauseMs = 3000;

    explicit SendQueue(devices::SmsModem& modem, int pauseMs = DefaultPauseMs, QObject* parent = nullptr);

    // Starts with progressed(0, count); false when it is running already.
    bool start(const QList<Recipient>& recipients);
    bool isRunning() const { return m_running; }
    // The message handed to the modem and not answered yet.
    bool isWaiting() const { return m_waiting; }

signals:
    void progressed(int done, int total);
    // The modem was lost: the loop ends without the contacts after the current one. reached: the
    // contacts of this run whose message went out or may have. finished() follows.
    void interrupted(const QList<qint64>& reached);
    void finished();

private:
    void sendCurrent();
    static bool hasMessage(const Recipient& recipient);
    bool messagesAfterCurrent() const;
    void resultArrived(const QString& phone, const QString& text, const devices::SmsOutcome& outcome);
    void paused();
    void end();

    devices::SmsModem& m_modem;
    QTimer m_pause;
    QList<Recipient> m_recipients;
    QList<qint64> m_reached;
    int m_current = 0;
    bool m_running = false;
    bool m_waiting = false;
};

} // namespace kv::sms
