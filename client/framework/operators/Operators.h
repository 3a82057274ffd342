#pragma once
// The operators of B_User as the login, the own-password dialog and the operators window see
// them. Codes typed by users reach the database only as bound parameters.
#include <QString>

#include <optional>

namespace kv {

class ClientDataset;

namespace remote {
class Connection;
}

struct OperatorRecord {
    qint64 autId = 0;
    QString code;
    QString name;
    bool isSystemOperator = false;
};

// The operator when exactly one row has the code and its stored password, unscrambled, equals
// password with letter case counting (a password stored unscrambled compares as it is). nullopt
// for an unknown code, a code two rows share and a wrong password alike; with systemOnly, rows
// of ordinary operators count as unknown. Throws remote::RemoteError.
std::optional<OperatorRecord> verifyOperator(remote::Connection& connection, const QString& code,
                                             const QString& password, bool systemOnly = false);

// Outcomes of an own-password change, in the order they are checked.
enum class PasswordChange {
    Changed,
    OldEmpty,
    NewEmpty,
    RepeatDiffers,
    OperatorNotLocated,   // not exactly one row with the operator's code
    OldWrong,
    SaveFailed,
};

// Checks and stores a new password for the operator with the given code; the session is not
// touched. Throws remote::RemoteError.
PasswordChange changeOwnPassword(remote::Connection& connection, const QString& operatorCode,
                                 const QString& oldPassword, const QString& newPassword, const QString& repeated);

// The text the own-password dialog shows for an outcome.
QString passwordChangeText(PasswordChange outcome);

// True when an operator other than exceptAutId has the code (compared without letter case, as
// the login does). Throws remote::RemoteError.
bool operatorCodeTaken(remote::Connection& connection, const QString& code, std::optional<qint64> exceptAutId);

// Deletes the current row of operators and that operator's rights rows in one transaction, so
// that no rights row outlives its operator. False when the delete failed; the row is then back.
// Throws remote::RemoteError.
bool deleteOperatorWithRights(remote::Connection& connection, ClientDataset& operators);

} // namespace kv
