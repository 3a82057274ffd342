/*
 * Reads and writes the send list, the do-not-send list and the send log of the local database,
 * sending each statement through the local connection under the DPSQL provider name.
 * openMobileDatabase comes first: it makes sure the file exists, checks each table, and returns
 * the connection that every other function here takes. Changes of more than one statement run in a
 * DatasetTransaction that is committed only after all of them ran.
 */
#include "sms/MobileData.h"

#include "dataset/DatasetTransaction.h"
#include "framework/grids/LocalConnection.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

namespace kv::sms {

namespace {

constexpr char Provider[] = "DPSQL";

} // namespace

std::unique_ptr<remote::Connection> openMobileDatabase()
{
    const QString path = Home::pathForWriting(QString::fromUtf16(schema::MobileDatabaseName));
    schema::ensureMobileDatabase(path);
    std::unique_ptr<remote::Connection> local = connectToLocalDatabase(path);
    // The file is opened at the first request: one that is no database of ours fails here.
    for (const char16_t* table : {SendListTable, DoNotSendTable, u"MSendLog"})
        local->open(QString::fromLatin1(Provider), QStringLiteral("select * from %1 where 1<>1").arg(QString::fromUtf16(table)));
    return local;
}

void setAllSelected(remote::Connection& local, bool selected)
{
    // With no where clause, every row of MClient gets the same isSel in one statement.
    local.execute(QString::fromLatin1(Provider), QStringLiteral("update MClient set isSel=?"), {selected});
}

void deselectContacts(remote::Connection& local, const QList<qint64>& contactIds)
{
    DatasetTransaction transaction(local);
    // An exception from any update leaves the loop before commit, so commit is reached only once
    // every id was updated.
    for (const qint64 id : contactIds)
        local.execute(QString::fromLatin1(Provider), QStringLiteral("update MClient set isSel=false where Aut_ID=?"), {id});
    transaction.commit();
}

void deleteAllContacts(remote::Connection& local, const QString& table)
{
    // Only a case-insensitive match of MNClient clears the do-not-send list; any other name, e.g.
    // "x", clears MClient, so the statement always names one of the two constants.
    const QString name = table.compare(QString::fromUtf16(DoNotSendTable), Qt::CaseInsensitive) == 0
                             ? QString::fromUtf16(DoNotSendTable)
                             : QString::fromUtf16(SendListTable);
    local.execute(QString::fromLatin1(Provider), QStringLiteral("delete from ") + name);
}

void moveToDoNotSend(remote::Connection& local, qint64 contactId)
{
    DatasetTransaction transaction(local);
    // Copy first, then delete: the other order would leave no row to copy. Aut_ID is not in the
    // copied columns.
    local.execute(QString::fromLatin1(Provider),
                  QStringLiteral("insert into MNClient (CID,CName,CSex,CType,CTel,Remark) "
                                 "select CID,CName,CSex,CType,CTel,Remark from MClient where Aut_ID=?"),
                  {contactId});
    local.execute(QString::fromLatin1(Provider), QStringLiteral("delete from MClient where Aut_ID=?"), {contactId});
    transaction.commit();
}

void recordSendResult(remote::Connection& local, const QString& phone, const QString& text, const QString& status,
                      const QDateTime& time)
{
    // The bound values follow the column order STel, SContent, STime, SStatus, not this function's
    // parameter order.
    local.execute(QString::fromLatin1(Provider),
                  QStringLiteral("insert into MSendLog (STel,SContent,STime,SStatus) values (?,?,?,?)"),
                  {phone, text, time, status});
}

// Example: from and to both day D give STime from D 00:00 up to, but not including, D+1 00:00, so
// a time late on D still counts.
LogQuery sendLogBetween(const QDate& from, const QDate& to)
{
    // Up to the end of the last day: before the next day begins.
    return {QStringLiteral("select * from MSendLog where STime>=? and STime<?"),
            {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))}};
}

QString allSendLog()
{
    return QStringLiteral("select * from MSendLog");
}

} // namespace kv::sms
