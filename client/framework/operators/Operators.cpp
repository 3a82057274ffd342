/*
 * Reads and writes operator rows of B_User and their rights tables over a remote::Connection, for
 * the login, the own-password dialog and the operators window. Every query binds the typed code as
 * a parameter through openOn. Passwords are compared after unscramblePassword and stored only
 * after scramblePassword succeeds. Deleting an operator removes the rights rows and the operator
 * row in one DatasetTransaction.
 */
#include "framework/operators/Operators.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"
#include "scramble/Scramble.h"

namespace kv {

namespace {

// Provider name handed to connection.execute for the direct rights deletes.
const QString Provider = QStringLiteral("DPSQL");

// The dataset is bound to the connection before open so the query runs on that connection.
void openOn(ClientDataset& rows, remote::Connection& connection, const QString& sql, const QVariantList& params)
{
    rows.setConnection(&connection);
    rows.open(sql, params);
}

// Compares the unscrambled stored U_PWD with the typed password exactly, letter case included.
bool storedPasswordIs(const ClientDataset& row, const QString& password)
{
    return unscramblePassword(row.field(QStringLiteral("U_PWD")).asString()) == password;
}

} // namespace

std::optional<OperatorRecord> verifyOperator(remote::Connection& connection, const QString& code,
                                             const QString& password, bool systemOnly)
{
    ClientDataset rows;
    // The systemOnly query adds isSys=true, so an ordinary operator's row is never returned and
    // counts as unknown.
    openOn(rows, connection,
           systemOnly ? QStringLiteral("select * from B_User where isSys=true and U_ID=?")
                      : QStringLiteral("select * from B_User where U_ID=?"),
           {code});
    // The password is read only when exactly one row came back, because the || short-circuits; a
    // second matching row is never checked.
    if (rows.recordCount() != 1 || !storedPasswordIs(rows, password))
        return std::nullopt;
    // The code comes from the stored row, not from the typed text, so the session keeps the stored
    // spelling even when the typed case differs.
    return OperatorRecord{rows.field(QStringLiteral("Aut_ID")).asInteger(), rows.field(QStringLiteral("U_ID")).asString(),
                          rows.field(QStringLiteral("U_Name")).asString(),
                          rows.field(QStringLiteral("isSys")).asBoolean()};
}

// The three input checks need no database, so they run before any query, in the order of the enum.
PasswordChange changeOwnPassword(remote::Connection& connection, const QString& operatorCode,
                                 const QString& oldPassword, const QString& newPassword, const QString& repeated)
{
    if (oldPassword.isEmpty())
        return PasswordChange::OldEmpty;
    if (newPassword.isEmpty())
        return PasswordChange::NewEmpty;
    if (repeated != newPassword)
        return PasswordChange::RepeatDiffers;
    ClientDataset row;
    // Only Aut_ID and U_PWD are fetched; the update below changes U_PWD alone.
    openOn(row, connection, QStringLiteral("Select Aut_ID,U_PWD from B_User where U_ID=?"), {operatorCode});
    if (row.recordCount() != 1)
        return PasswordChange::OperatorNotLocated;
    if (!storedPasswordIs(row, oldPassword))
        return PasswordChange::OldWrong;
    // A character the stored form cannot carry would never read back as typed.
    const std::optional<QString> scrambled = scramblePassword(newPassword);
    // Nothing is written when scrambling fails.
    if (!scrambled)
        return PasswordChange::SaveFailed;
    row.edit();
    row.field(QStringLiteral("U_PWD")).setAsString(*scrambled);
    // applyUpdates(0) returning zero counts as stored; any other count reports SaveFailed and
    // leaves the old password.
    return row.applyUpdates(0) == 0 ? PasswordChange::Changed : PasswordChange::SaveFailed;
}

QString passwordChangeText(PasswordChange outcome)
{
    switch (outcome) {
    case PasswordChange::Changed:
        return QStringLiteral("密码修改成功，下次登陆生效！");
    case PasswordChange::OldEmpty:
        return QStringLiteral("旧密码不能为空！");
    case PasswordChange::NewEmpty:
        return QStringLiteral("新密码不能为空！");
    case PasswordChange::RepeatDiffers:
        return QStringLiteral("新密码前后不一致！");
    case PasswordChange::OperatorNotLocated:
        return QStringLiteral("无法定位员工资料，是否编号重复！");
    case PasswordChange::OldWrong:
        return QStringLiteral("旧密码不正确！");
    case PasswordChange::SaveFailed:
        return QStringLiteral("密码保存失败！");
    }
    // Reached only for a value outside the enumerators, since every enumerator returns inside the
    // switch.
    return {};
}

// Passing the edited operator's Aut_ID lets it keep its own code: editing Aut_ID 7 that already
// has code A01 queries U_ID=A01 and Aut_ID<>7, finds no row and returns false. A new operator
// passes nullopt and any row with the code counts.
bool operatorCodeTaken(remote::Connection& connection, const QString& code, std::optional<qint64> exceptAutId)
{
    ClientDataset rows;
    if (exceptAutId)
        openOn(rows, connection, QStringLiteral("select Aut_ID from B_User where U_ID=? and Aut_ID<>?"),
               {code, *exceptAutId});
    else
        openOn(rows, connection, QStringLiteral("select Aut_ID from B_User where U_ID=?"), {code});
    return !rows.isEmpty();
}

bool deleteOperatorWithRights(remote::Connection& connection, ClientDataset& operators)
{
    // Read before deleteRecord, which moves the dataset off the operator's row.
    const qint64 autId = operators.field(QStringLiteral("Aut_ID")).asInteger();
    DatasetTransaction transaction(connection);
    // The rights rows are removed inside the transaction first, so a rollback restores them
    // together with the operator.
    connection.execute(Provider, QStringLiteral("delete from B_UserRight where UserAut_ID=?"), {autId});
    connection.execute(Provider, QStringLiteral("delete from B_UserRPRight where UserAut_ID=?"), {autId});
    operators.deleteRecord();
    try {
        // Commit only when applying the deleted row reports zero errors; otherwise the transaction
        // is rolled back and the deletion undone.
        if (transaction.apply(operators) == 0) {
            transaction.commit();
            return true;
        }
        transaction.rollback();
    } catch (...) {
        // On an exception the transaction is rolled back only if still open, the local deletion
        // undone, and the exception passed on.
        if (transaction.isActive())
            transaction.rollback();
        operators.cancelUpdates();
        throw;
    }
    operators.cancelUpdates();
    return false;
}

} // namespace kv
