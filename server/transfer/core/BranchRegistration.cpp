/*
 * Registers this server as a branch of the head office and later logs it in. registerBranch sends
 * the trimmed number, the password and the GUID to the head office. On a one-row answer that has a
 * credential field, it stores the branch identity and then writes the returned number into the
 * company database through writeCompanyRecord. logIn sends the stored GUID and credential and
 * reads the branch's number and name from the answer. registrationEntryProblem and
 * registrationMessage turn the dialog's checks and the results into texts.
 */
#include "transfer/core/BranchRegistration.h"

#include "transfer/core/TransferSettings.h"
#include "transfer/core/TransferTexts.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "headoffice/BranchTrust.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"
#include "schema/Ddl.h"

#include <QUuid>

namespace kv::server::transfer {

// The checks run in a fixed order and return at the first failure, so only one problem shows. A
// number of spaces only counts as missing, but the password is not trimmed, so a password of
// spaces passes.
QString registrationEntryProblem(const QString& guid, const RegistrationEntry& entry)
{
    if (entry.number.trimmed().isEmpty())
        return texts::BranchNumberMissing;
    if (entry.password.isEmpty())
        return texts::BranchPasswordMissing;
    if (guid.isEmpty())
        return texts::NoIdentity;
    return {};
}

QString registrationMessage(RegistrationResult result)
{
    // Registered falls through to the empty string at the end, which callers read as "no message".
    switch (result) {
    case RegistrationResult::Registered:
        break;
    case RegistrationResult::Refused:
        return texts::RegistrationRefused;
    case RegistrationResult::NotStored:
        return texts::RegistrationNotStored;
    }
    return {};
}

QString newBranchGuid()
{
    // QUuid's braced form is upper-cased, so every new identity has braces and capital hex digits.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

RegistrationResult registerBranch(remote::Connection& headOffice, const QString& guid, const RegistrationEntry& entry,
                                  const QString& companyDatabase)
{
    remote::DataPacket answer;
    try {
        answer = headOffice.open(headoffice::GeneralProvider, headoffice::RegisterBranchCommand,
                                 {entry.number.trimmed(), entry.password, guid});
    } catch (const remote::RemoteError& error) {
        // Only an error the head office itself reports becomes NotStored. Connection and other
        // remote errors go on to the caller.
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        return RegistrationResult::NotStored;
    }
    const int credential = answer.fieldIndex(headoffice::CredentialField);
    // Anything other than exactly one row, or an answer without the credential field, is Refused
    // and nothing is stored.
    if (answer.rowCount() != 1 || credential < 0)
        return RegistrationResult::Refused;
    // The number comes from the answer's first column, not from what the operator typed, so the
    // head office's own spelling is the one stored.
    const QString number = answer.value(0, 0).toString();
    // The identity is stored before the company record is written, so a failure in
    // writeCompanyRecord leaves the identity stored.
    BranchIdentity{guid, number, entry.password, answer.value(0, credential).toString()}.store();
    writeCompanyRecord(companyDatabase, {{QStringLiteral("F_ID"), number}});
    return RegistrationResult::Registered;
}

std::optional<LoggedInBranch> logIn(remote::Connection& headOffice, const BranchIdentity& identity)
{
    const remote::DataPacket answer =
        headOffice.open(headoffice::GeneralProvider, headoffice::BranchLoginCommand, {identity.guid, identity.credential});
    // Only a single row counts as logged in; its first two columns are the number and then the
    // name.
    if (answer.rowCount() != 1)
        return std::nullopt;
    return LoggedInBranch{answer.value(0, 0).toString(), answer.value(0, 1).toString()};
}

void writeCompanyRecord(const QString& companyDatabase, const QList<std::pair<QString, QString>>& values)
{
    db::Database database = db::Database::open(companyDatabase);
    // The insert of a missing row and every column update are committed together at the end.
    db::Transaction transaction(database);
    db::Statement first = database.prepare(u"SELECT min(Aut_ID) FROM B_AccountInf");
    QVariant row = first.step() ? first.value(0) : QVariant();
    // When the table has no row, min(Aut_ID) gives no usable id, so a default row is inserted and
    // its new rowid is the row that gets updated.
    if (!row.isValid()) {
        database.prepare(u"INSERT INTO B_AccountInf DEFAULT VALUES").execute();
        row = database.lastInsertRowId();
    }
    for (const auto& [column, value] : values) {
        // A column name cannot be bound, so it is quoted into the text, while the value and the
        // row id are bound. Each column gets its own UPDATE.
        database.prepare(QStringLiteral("UPDATE B_AccountInf SET %1 = ? WHERE Aut_ID = ?").arg(schema::quotedName(column)))
            .bind(1, value)
            .bind(2, row)
            .execute();
    }
    transaction.commit();
}

} // namespace kv::server::transfer
