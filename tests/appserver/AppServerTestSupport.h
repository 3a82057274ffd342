#pragma once
// What the socket-level tests of the server share: a client that writes any bytes, a look into the
// server's connection log, and a guard for the connections' clock.
#include "common/server/TestServer.h"

#include "appserver/ConnectionClock.h"
#include "remote/Codec.h"
#include "remote/FieldLists.h"
#include "text/IniFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace kv::test {

using namespace kv::remote;

inline const QString Provider = QStringLiteral("DPSQL");
inline const QString AnySelect = QStringLiteral("select U_ID from B_User");
inline const QString InsertType = QStringLiteral("insert into B_BaseType (BType, TName) values ('kind', 'pending')");
inline const QString PendingTypes = QStringLiteral("select count(*) from B_BaseType where TName = 'pending'");
// A join of five copies of the table Numbers: it runs for hours unless it is stopped.
inline const QString EndlessSelect =
    QStringLiteral("select count(*) from Numbers a, Numbers b, Numbers c, Numbers d, Numbers e");

// A client that writes whatever bytes a test wants, to see how the server treats them.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(m_socket.waitForConnected(5000));
    }

    void write(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        EXPECT_TRUE(m_socket.waitForBytesWritten(5000));
    }

    void send(const Request& request) { write(frame(encodeRequest(request))); }

    // The next reply's message as it came.
    QByteArray receiveMessage()
    {
        for (;;) {
            // Events processed meanwhile may have moved the reply into the socket's buffer already.
            m_buffer += m_socket.readAll();
            if (std::optional<QByteArray> message = takeFrame(m_buffer))
                return *message;
            if (!m_socket.waitForReadyRead(10000)) {
                ADD_FAILURE() << "no reply";
                return encodeReply(ErrorReply{});
            }
        }
    }

    Reply decode(const QByteArray& message) { return decodeReply(message, nullptr, &m_fieldLists); }
    Reply receive() { return decode(receiveMessage()); }

    Reply call(const Request& request)
    {
        send(request);
        return receive();
    }

    bool waitUntilClosed(int timeoutMs = 5000)
    {
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        return m_socket.waitForDisconnected(timeoutMs);
    }

    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    ReceivedFieldLists m_fieldLists;
};

inline QByteArray lengthPrefix(quint32 length)
{
    QByteArray prefix(4, '\0');
    for (int i = 0; i < 4; ++i)
        prefix[i] = char((length >> (8 * (3 - i))) & 0xFF);
    return prefix;
}

inline QList<IniEntry> connectionLog(const TestServer& server)
{
    const QString path = QDir(server.logFolder()).filePath(QStringLiteral("errorlog.ini"));
    if (!QFile::exists(path))
        return {};
    return IniFile(path).readSection(QStringLiteral("FDServer"));
}

inline bool stillWorks(Connection& connection)
{
    try {
        connection.open(Provider, AnySelect);
        return true;
    } catch (const RemoteError&) {
        return false;
    }
}

// The table Numbers, holding 1 to 300.
inline void addNumbers(const TestServer& server)
{
    db::Database database = server.openDatabase();
    database.exec(u"CREATE TABLE Numbers (N INTEGER)");
    database.exec(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
                  u"INSERT INTO Numbers SELECT x FROM n");
}

inline qint64 scalar(const TestServer& server, const QString& sql)
{
    db::Database database = server.openDatabase();
    db::Statement statement = database.prepare(sql);
    return statement.step() ? statement.value(0).toLongLong() : -1;
}

// Waits until done() holds, looking every few milliseconds; false when it did not in time. For
// what other threads do, where no signal tells of it.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Puts the connections' clock back, whatever the test did to it.
struct ClockGuard {
    ~ClockGuard() { server::ConnectionClock::reset(); }
};

} // namespace kv::test
