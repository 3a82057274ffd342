#pragma once
// SIGTERM and SIGINT end the event loop, as the service manager's stop does: the program leaves
// through the normal shutdown (connections closed, open transactions rolled back).
#include <QObject>

class QSocketNotifier;

namespace kv::server {

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received(int signalNumber);

private:
    void drain();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kv::server
