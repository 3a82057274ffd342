#pragma once
// Starting and ending a timed service (a bill line whose UseTime is above 0), wherever it is done:
// the technician board and the front desk's consumption window. Both run on lines that may have
// been started or ended elsewhere since they were read, so each write names the state the line
// must still be in, and the technician's state changes only with it, in the same server
// transaction: a start or end is recorded once, or not at all.
#include <QDateTime>
#include <QString>

namespace kv {

class TCanYinPublic;
class TDM;

namespace remote {
class Connection;
}

// The minutes a service took: the whole seconds from begin to end, divided by 60 and rounded to
// the nearest minute, a half to the even one (as the integer column rounds the minutes of a
// running service); 0 when either time is missing or end is not after begin.
int serviceMinutes(const QDateTime& begin, const QDateTime& end);

class TimedServiceLines {
public:
    enum class Outcome {
        Done,
        Changed,   // the line no longer waits (start) or runs (end): nothing was written
    };

    // The technician state words written at the start and at the end.
    static const QString Serving;   // "上钟"
    static const QString Free;      // "空闲"

    TimedServiceLines(TCanYinPublic& session, TDM& dm);
    // On the connection the caller's transaction runs on.
    TimedServiceLines(TCanYinPublic& session, remote::Connection& server);

    // Starts the line with the technician, at the session's time: while it still waits in an open
    // bill, it takes the technician's code and name and its BeginDate, and the technician serves.
    // Throws remote::RemoteError (nothing is kept).
    Outcome start(qint64 lineId, const QString& employeeId, const QString& employeeName);
    // Ends the line at the session's time with its minutes, while it still runs and (unless
    // employeeId is empty) still names that technician; the technician it names is free. Throws
    // remote::RemoteError (nothing is kept).
    Outcome end(qint64 lineId, const QString& employeeId = {});

    // The same end inside a server transaction the caller holds, at the given time; true when the
    // line was ended. Throws remote::RemoteError.
    bool writeEnd(qint64 lineId, const QDateTime& endTime, const QString& employeeId = {});
    // Ends every service still running on the bill, inside a server transaction the caller holds:
    // a settled bill leaves the board and KVTech, so nobody could end them later. Returns the
    // number of lines ended. Throws remote::RemoteError.
    int writeEndOfBill(const QString& billNo, const QDateTime& endTime);

private:
    QDateTime now() const;

    TCanYinPublic& m_session;
    remote::Connection& m_server;
};

} // namespace kv
