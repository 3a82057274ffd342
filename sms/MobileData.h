#pragma once
// The program's own database Data\Mobile.db: the send list MClient, the do-not-send list MNClient
// and the send log MSendLog, read and written through the same data module code as the server's
// database (Jet SQL, client datasets), in this process.
#include "remote/Connection.h"

#include <QDateTime>

#include <memory>

namespace kv::sms {

inline constexpr char16_t SendListTable[] = u"MClient";
inline constexpr char16_t DoNotSendTable[] = u"MNClient";

// Opens the database below the home folder, made with its tables when missing. Throws
// std::exception (remote::RemoteError, db::DbError) when it cannot be opened.
std::unique_ptr<remote::Connection> openMobileDatabase();

// "全选": every contact of the send list selected or not.
void setAllSelected(remote::Connection& local, bool selected);
// These contacts (Aut_ID of MClient) no longer selected.
void deselectContacts(remote::Connection& local, const QList<qint64>& contactIds);
// Every row of MClient or MNClient.
void deleteAllContacts(remote::Connection& local, const QString& table);
// Copies the contact to the do-not-send list and removes it from the send list, both or neither.
void moveToDoNotSend(remote::Connection& local, qint64 contactId);

// A result of a message in MSendLog: its status ("成功", "失败", "失败：<why>", see SendStatus.h)
// at time.
void recordSendResult(remote::Connection& local, const QString& phone, const QString& text, const QString& status,
                      const QDateTime& time);

// The send log's statement for the days from..to, both whole, with its bound values.
struct LogQuery {
    QString sql;
    QVariantList params;
};
LogQuery sendLogBetween(const QDate& from, const QDate& to);
QString allSendLog();

} // namespace kv::sms
