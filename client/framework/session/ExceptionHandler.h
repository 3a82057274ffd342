#pragma once
// The last stop of every error that nobody handled: it is shown and appended to errorlog.ini. A
// connection lost in the middle of a call ends the program unless the connection can be had back,
// since the work of that call may be half done.
#include <QApplication>

#include <exception>
#include <functional>

namespace kv {

class TCanYinPublic;

// Shows, logs and, for a call cut off, gets the connection back or ends the program.
class ExceptionHandler {
public:
    // What the main window does about its connection to the server, in place of ending at once.
    struct ConnectionRecovery {
        // A loss of the connection is known and being dealt with: an error of a call made on the
        // closed connection meanwhile is logged, not shown, since the recovery speaks for it.
        std::function<bool()> underWay;
        // Runs after a call was cut off and its error was shown: tries to get the connection
        // back, and ends the program when it is really gone.
        std::function<void()> callCutOff;
    };

    // session shows the messages; endProgram runs when the program must end.
    ExceptionHandler(TCanYinPublic& session, std::function<void()> endProgram);

    void setConnectionRecovery(ConnectionRecovery recovery) { m_recovery = std::move(recovery); }

    void handle(const std::exception& error);
    // Runs a program's start sequence; an error escaping it is handled here, and when the start
    // failed, end runs. False when the start failed.
    bool runStart(const std::function<bool()>& sequence, const std::function<void()>& end);
    // An exception that is not a std::exception.
    void handleUnknown();

    // errorlog.ini in the home folder.
    QString logPath() const;

private:
    void report(const QString& message);

    TCanYinPublic& m_session;
    std::function<void()> m_endProgram;
    ConnectionRecovery m_recovery;
};

// The client programs' application object: exceptions escaping an event handler go to the
// installed handler instead of ending the program.
class ClientApplication : public QApplication {
    Q_OBJECT
public:
    ClientApplication(int& argc, char** argv);

    void setExceptionHandler(ExceptionHandler* handler) { m_handler = handler; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    ExceptionHandler* m_handler = nullptr;
};

} // namespace kv
