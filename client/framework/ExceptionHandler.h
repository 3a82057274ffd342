#pragma once
// The last stop of every error that nobody handled: it is shown, appended to errorlog.ini, and a
// connection lost in the middle of a call ends the program, since the work of that call may be
// half done.
#include <QApplication>

#include <exception>
#include <functional>

namespace kv {

class TCanYinPublic;

// Shows, logs and, for a call cut off, ends the program.
class ExceptionHandler {
public:
    // session shows the messages; endProgram runs when the program must end.
    ExceptionHandler(TCanYinPublic& session, std::function<void()> endProgram);

    void handle(const std::exception& error);
    // An exception that is not a std::exception.
    void handleUnknown();

    // errorlog.ini in the home folder.
    QString logPath() const;

private:
    void report(const QString& message);

    TCanYinPublic& m_session;
    std::function<void()> m_endProgram;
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
