#pragma once
// The member import: rows of the main database's import statements become contacts of the send
// list, except numbers that are no mobile numbers and numbers either list already holds.
#include "remote/Connection.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kv::sms {

// One row of an import statement: its columns CID, CName, CType, CSex, CTel, CRemark.
struct SourceContact {
    QString id;
    QString name;
    QString type;
    QString sex;
    QString tel;
    QString remark;
};

// The columns an import statement must return.
const QStringList& sourceContactColumns();
// A contact from a row whose values are read by column name; throws ImportError naming the first
// column the row does not have.
SourceContact sourceContact(const std::function<std::optional<QString>(const QString& column)>& value);

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Exactly 11 characters, not starting with "0", without "-".
bool isImportableNumber(const QString& tel);

class ContactImport {
public:
    // Reads the numbers both lists hold now.
    explicit ContactImport(remote::Connection& local);

    // Appends each row that passes to MClient (not selected) in one transaction, and returns how
    // many were added; progress(done, total) after each row. Throws RemoteError.
    int add(const QList<SourceContact>& rows, const std::function<void(int, int)>& progress = {});

private:
    remote::Connection& m_local;
    QSet<QString> m_known;   // numbers of both lists, letter case folded
};

} // namespace kv::sms
