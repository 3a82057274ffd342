/*
 * Routes every unhandled error to one place: it shows the error and appends its text to
 * errorlog.ini under PSetALog. A settled lost save, or an error while a connection recovery is
 * under way, is only logged. A call the workstation gave up shows a message code, and any other
 * error shows its raw text. A connection lost during a call then goes to the recovery callback or
 * ends the program. ClientApplication::notify sends exceptions from event handlers here, and
 * runStart does the same for a start sequence.
 */
#include "framework/session/ExceptionHandler.h"

#include "framework/session/UCanYinPublic.h"
#include "remote/Protocol.h"
#include "remote/SaveKeys.h"
#include "remote/SocketTransport.h"
#include "text/LogWriter.h"

namespace kv {

namespace {

const QString LogFileName = QStringLiteral("errorlog.ini");
const QString LogSection = QStringLiteral("PSetALog");

// dynamic_cast yields null for any other exception type, so a non-remote error never counts as any
// kind.
bool isRemoteError(const std::exception& error, remote::ErrorKind kind)
{
    const auto* remote = dynamic_cast<const remote::RemoteError*>(&error);
    return remote && remote->kind() == kind;
}

// A call that the workstation itself gave up is told in the user's words; the log keeps the
// technical text.
QString givenUpMessageCode(const std::exception& error)
{
    if (dynamic_cast<const remote::CallTimedOut*>(&error))
        return QStringLiteral("9350");
    if (dynamic_cast<const remote::CallAbandoned*>(&error))
        return QStringLiteral("9351");
    return {};
}

} // namespace

ExceptionHandler::ExceptionHandler(TCanYinPublic& session, std::function<void()> endProgram)
    : m_session(session)
    , m_endProgram(std::move(endProgram))
{
}

QString ExceptionHandler::logPath() const
{
    return m_session.iniPath(LogFileName);
}

void ExceptionHandler::report(const QString& message)
{
    m_session.prompter().error(QStringLiteral("错误"), message);
    appendLogEntry(logPath(), LogSection, message);
}

void ExceptionHandler::handle(const std::exception& error)
{
    const QString message = QString::fromUtf8(error.what());
    // A save whose answer was lost was settled, and the operator told what the server holds.
    if (remote::isSettledLostSave(error)) {
        appendLogEntry(logPath(), LogSection, message);
        return;
    }
    // underWay is checked for being set before it is called, since no recovery may have been
    // installed.
    if (isRemoteError(error, remote::ErrorKind::ConnectionLost) && m_recovery.underWay && m_recovery.underWay()) {
        appendLogEntry(logPath(), LogSection, message);
        return;
    }
    if (const QString code = givenUpMessageCode(error); !code.isEmpty()) {
        appendLogEntry(logPath(), LogSection, message);
        m_session.ShowMessageCode(code);
    } else {
        report(message);
    }
    // Only a connection lost mid-call goes further; its message has already been shown above.
    if (!isRemoteError(error, remote::ErrorKind::ConnectionLostDuringCall))
        return;
    if (m_recovery.callCutOff) {
        m_recovery.callCutOff();
        return;
    }
    // With no recovery installed, this message is followed by the end of the program.
    m_session.ShowMessageCode(QStringLiteral("0004"));
    if (m_endProgram)
        m_endProgram();
}

bool ExceptionHandler::runStart(const std::function<bool()>& sequence, const std::function<void()>& end)
{
    try {
        // A sequence that returns false counts as a failed start just like one that throws; end
        // runs in both cases.
        if (sequence())
            return true;
    } catch (const std::exception& error) {
        handle(error);
    }
    end();
    return false;
}

void ExceptionHandler::handleUnknown()
{
    report(m_session.GetMessageText(QStringLiteral("china"), QStringLiteral("9100")));
}

ClientApplication::ClientApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ClientApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // With no handler installed, the exception is rethrown out of notify.
        if (!m_handler)
            throw;
        m_handler->handle(error);
    } catch (...) {
        if (!m_handler)
            throw;
        m_handler->handleUnknown();
    }
    // After an exception was handled, the event is reported as not handled.
    return false;
}

} // namespace kv
