#include "transfer/core/BranchRegistration.h"

#include "transfer/core/TransferSettings.h"
#include "transfer/core/TransferTexts.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"
#include "schema/Ddl.h"

#include <QUuid>

namespace kv::server::transfer {

namespace {

const QString UnregisteredBranchSql =
    QStringLiteral("select * from L_FD where lower(L_ID) = lower($1) and PWD = $2 and isReg = 0");

} // namespace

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
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

RegistrationResult registerBranch(remote::Connection& headOffice, const QString& guid, const RegistrationEntry& entry,
                                  const QString& companyDatabase)
{
    ClientDataset branch;
    branch.setConnection(&headOffice);
    branch.setProviderName(headoffice::GeneralProvider);
    branch.open(UnregisteredBranchSql, {entry.number.trimmed(), entry.password});
    if (branch.recordCount() != 1)
        return RegistrationResult::Refused;
    branch.edit();
    branch.field(QStringLiteral("isReg")).setAsBoolean(true);
    branch.field(QStringLiteral("GUID")).setAsString(guid);
    branch.post();
    try {
        if (branch.applyUpdates(0) != 0)
            return RegistrationResult::NotStored;
    } catch (const remote::RemoteError&) {
        return RegistrationResult::NotStored;
    }
    const QString number = branch.field(QStringLiteral("L_ID")).asString();
    BranchIdentity{guid, number, entry.password}.store();
    writeCompanyRecord(companyDatabase, {{QStringLiteral("F_ID"), number}});
    return RegistrationResult::Registered;
}

void writeCompanyRecord(const QString& companyDatabase, const QList<std::pair<QString, QString>>& values)
{
    db::Database database = db::Database::open(companyDatabase);
    db::Transaction transaction(database);
    db::Statement first = database.prepare(u"SELECT min(Aut_ID) FROM B_AccountInf");
    QVariant row = first.step() ? first.value(0) : QVariant();
    if (!row.isValid()) {
        database.prepare(u"INSERT INTO B_AccountInf DEFAULT VALUES").execute();
        row = database.lastInsertRowId();
    }
    for (const auto& [column, value] : values) {
        database.prepare(QStringLiteral("UPDATE B_AccountInf SET %1 = ? WHERE Aut_ID = ?").arg(schema::quotedName(column)))
            .bind(1, value)
            .bind(2, row)
            .execute();
    }
    transaction.commit();
}

} // namespace kv::server::transfer
