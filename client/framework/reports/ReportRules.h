#pragma once
// The rules a report definition must keep before it is stored, and who may change definitions.
// A report's number opens it from the report bar and keys its rights, its code keys its filter
// rows and report files: both must be unique, and the number a whole number.
#include <QString>

namespace kv {

class ClientDataset;
class TCanYinPublic;

namespace remote {
class Connection;
}

// The rights number of the report designer, its SQL console and report import: report SQL runs on
// every workstation, so only system operators, and operators granted this number, may change it.
inline constexpr int ReportDesignRight = 1006;

// Throws remote::RemoteError.
bool mayDesignReports(TCanYinPublic& session, remote::Connection& connection);

bool isWholeNumber(const QString& text);

// Whether a row of reports other than exceptRow (-1: none) has the code, or the number; codes
// compare without regard to letter case, numbers by value.
bool reportCodeTaken(const ClientDataset& reports, const QString& rid, int exceptRow);
bool reportTagTaken(const ClientDataset& reports, const QString& tag, int exceptRow);

// The fields the designer stores.
struct ReportFields {
    QString tag;
    QString rid;
    QString name;
    QString frmName;
    QString sql0;
};

// What is wrong with the current row of reports, in the order the designer asks: a literal text
// for a missing field, else a message code (9141, 9142, 9143); empty when it may be stored.
struct ReportCheck {
    QString text;
    QString code;
    bool ok() const { return text.isEmpty() && code.isEmpty(); }
};
ReportCheck checkReportFields(const ReportFields& fields, const ClientDataset& reports, int currentRow);

} // namespace kv
