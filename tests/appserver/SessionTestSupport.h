/*
 * Gives session tests a company database created in a temporary home before each test, sessions
 * already past their hello, and one-call helpers that send a request and unwrap the reply they
 * expect. Every helper goes through expectReply, which records a non-fatal gtest failure and
 * returns a default-constructed alternative when another kind of reply arrives, so the test keeps
 * running and its later checks fail on the default values. DeltaBuilder collects row changes
 * against the field list of a packet the test opened. scalar and count read the file through a
 * connection of their own, apart from any session.
 */
#pragma once
// A fresh company database in a temporary home, sessions on it, and small builders of requests
// and deltas for the tests of the data module session.
#include "appserver/Session.h"
#include "common/TempHome.h"
#include "db/Database.h"
#include "schema/CompanyDatabase.h"
#include "text/IniFile.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace kv::test {

using NamedValues = QList<std::pair<QString, QVariant>>;

// Describes a reply for failure messages. An error reply gives its kind as a number and its
// message; any other alternative gives only its index in the Reply variant.
inline QString replyText(const remote::Reply& reply)
{
    if (const auto* error = std::get_if<remote::ErrorReply>(&reply))
        return QStringLiteral("error %1: %2").arg(int(error->kind)).arg(error->message);
    return QStringLiteral("reply of kind %1").arg(reply.index());
}

// The reply as the expected alternative; a failure names what came instead.
template <class Alternative>
Alternative expectReply(const remote::Reply& reply)
{
    if (const auto* wanted = std::get_if<Alternative>(&reply))
        return *wanted;
    ADD_FAILURE() << "unexpected " << replyText(reply).toStdString();
    // The caller gets the alternative's defaults and goes on; checks made on these fields then
    // report the mismatch.
    return {};
}

inline remote::ErrorReply expectError(const remote::Reply& reply, remote::ErrorKind kind)
{
    const remote::ErrorReply error = expectReply<remote::ErrorReply>(reply);
    // Kinds are compared as ints so that a failure prints them as numbers. If the reply was no
    // error at all, expectReply has already failed and this check sees a default kind.
    EXPECT_EQ(int(error.kind), int(kind)) << error.message.toStdString();
    return error;
}

inline QVariant money(const char* text)
{
    // The parse result is dereferenced directly, so the text must be an amount Money::parse
    // accepts, as "1.5" or "9" in the tests.
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

inline QVariant valueOf(const remote::DataPacket& packet, int row, QStringView field)
{
    const int index = packet.fieldIndex(field);
    EXPECT_GE(index, 0) << "no field " << field.toString().toStdString();
    // A missing field is reported as a failure and gives a null QVariant instead of a read at
    // index -1.
    return index < 0 ? QVariant() : packet.value(row, index);
}

// A delta of one table's fields with its rows added by the builders below.
class DeltaBuilder {
public:
    // The delta carries the packet's whole field list. Each row change below is sized to it, so an
    // index from fieldIndex is also a position in current and assigned.
    explicit DeltaBuilder(const remote::DataPacket& packet) : m_packet(packet) { m_delta.fields = packet.fields; }

    DeltaBuilder& insert(const NamedValues& values)
    {
        remote::RowChange change;
        change.kind = remote::ChangeKind::Insert;
        // An insert starts from null values with no field marked assigned; only the named values
        // are set and flagged. The tests still read a stored Aut_ID back from the apply result.
        change.current = QVariantList(m_packet.fields.size());
        change.assigned = QList<bool>(m_packet.fields.size(), false);
        assign(change, values);
        m_delta.rows.append(std::move(change));
        return *this;
    }

    DeltaBuilder& modify(int row, const NamedValues& values)
    {
        remote::RowChange change;
        change.kind = remote::ChangeKind::Modify;
        // A modify keeps the row as read in original and starts current as a copy of it, so
        // unnamed fields go unchanged and unassigned. The apply tests depend on the original when
        // the row was changed in the file after it was read.
        change.original = m_packet.row(row);
        change.current = change.original;
        change.assigned = QList<bool>(m_packet.fields.size(), false);
        assign(change, values);
        m_delta.rows.append(std::move(change));
        return *this;
    }

    DeltaBuilder& remove(int row)
    {
        remote::RowChange change;
        change.kind = remote::ChangeKind::Delete;
        // A delete carries only the original row, with no current values or assigned flags.
        change.original = m_packet.row(row);
        m_delta.rows.append(std::move(change));
        return *this;
    }

    // Nests another delta under the last row added, as the bill's rooms travel.
    DeltaBuilder& nest(const QString& field, remote::Delta nested)
    {
        // parentField is the field's index in this builder's packet, -1 if absent. back() requires
        // that a row was added before nest is called.
        nested.parentField = m_packet.fieldIndex(field);
        m_delta.rows.back().details.push_back(std::move(nested));
        return *this;
    }

    remote::Delta delta() const { return m_delta; }

private:
    // An unknown name fails the test and is skipped, so the other names are still applied. A name
    // given twice keeps its last value.
    void assign(remote::RowChange& change, const NamedValues& values) const
    {
        for (const auto& [name, value] : values) {
            const int index = m_packet.fieldIndex(name);
            if (index < 0) {
                ADD_FAILURE() << "no field " << name.toStdString();
                continue;
            }
            change.current[index] = value;
            change.assigned[index] = true;
        }
    }

    // The packet the delta is built against; the row numbers passed to modify and remove index its
    // rows.
    remote::DataPacket m_packet;
    remote::Delta m_delta;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        schema::CompanyDatabaseOptions options;
        options.adminPassword = QStringLiteral("开门123");
        // Each test starts from a newly created database at databasePath inside its own temporary
        // home.
        schema::createCompanyDatabase(databasePath(), options);
    }

    QString databasePath() const { return m_home.path(QStringLiteral("Data/VIZuvo.db")); }
    QString errorLogPath() const { return m_home.path(QStringLiteral("UpdateErrorlog.ini")); }

    server::SessionOptions options() const
    {
        server::SessionOptions options;
        options.databasePath = databasePath();
        // Logs are written to the home's root, where errorLogPath looks for the error log.
        options.logFolder = m_home.root();
        options.busyTimeoutMs = 300;
        return options;
    }

    std::unique_ptr<server::Session> greeted(server::SessionOptions sessionOptions)
    {
        auto session = std::make_unique<server::Session>(std::move(sessionOptions));
        // The hello is sent before the session is handed out. A reply other than a hello is
        // recorded as a failure, but the session is still returned.
        expectReply<remote::HelloReply>(session->handle(remote::HelloRequest{}));
        return session;
    }
    std::unique_ptr<server::Session> greeted() { return greeted(options()); }

    static remote::DataPacket open(server::Session& session, const QString& sql,
                                   const QString& provider = QStringLiteral("DPSQL"))
    {
        // The third member, empty here, is the parameter list; tst_batch passes one value for a
        // "?" in its SQL.
        return expectReply<remote::OpenReply>(session.handle(remote::OpenRequest{provider, sql, {}})).packet;
    }

    static int execute(server::Session& session, const QString& sql)
    {
        return expectReply<remote::ExecuteReply>(
                   session.handle(remote::ExecuteRequest{QStringLiteral("DPSQL"), sql, {}}))
            .rowsAffected;
    }

    static remote::ApplyResult apply(server::Session& session, const remote::Delta& delta,
                                     const QString& provider = QStringLiteral("DPSQL1"), int maxErrors = 0)
    {
        return expectReply<remote::ApplyReply>(session.handle(remote::ApplyRequest{provider, delta, maxErrors}))
            .result;
    }

    static remote::Reply transaction(server::Session& session, remote::TransactionOp op)
    {
        // The reply is returned unwrapped, since a test may expect an error for the operation.
        return session.handle(remote::TransactionRequest{op});
    }

    // A value read by a connection of its own, as another program would see the file.
    QVariant scalar(const QString& sql) const
    {
        // A new connection on every call. A statement returning no row gives a null QVariant.
        db::Database database = db::Database::open(databasePath());
        db::Statement statement = database.prepare(sql);
        return statement.step() ? statement.value(0) : QVariant();
    }
    qint64 count(const QString& table, const QString& where = QStringLiteral("1=1")) const
    {
        // table and where are pasted into the SQL as text. The default where of 1=1 counts every
        // row.
        return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where)).toLongLong();
    }

    QList<IniEntry> errorLogEntries() const
    {
        // No file yet means no entries. Otherwise only the FDServer section is read.
        if (!QFile::exists(errorLogPath()))
            return {};
        return IniFile(errorLogPath()).readSection(QStringLiteral("FDServer"));
    }

    TempHome m_home;
};

} // namespace kv::test
