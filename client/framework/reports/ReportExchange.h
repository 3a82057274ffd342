#pragma once
// Moving a report definition between the server, the workstation's column settings and a report
// file: reading what an export writes, and storing what an import reads, all at once or not at all.
#include "framework/reports/ReportFile.h"

#include <optional>

namespace kv::db {
class Database;
}
namespace kv::remote {
class Connection;
}

namespace kv {

// The server's report with that code, its filter rows and the workstation's column rows of its
// FrmName; nothing when the server has no such report. Throws remote::RemoteError, db::DbError.
std::optional<ReportPackage> readServerReport(remote::Connection& server, db::Database& local, const QString& rid);

enum class ImportResult {
    Nothing,          // the file holds no report
    Imported,         // 0020
    AlreadyThere,     // 0016: a report with that code exists
    TagNotNumber,     // the report number is no whole number
    TagTaken,         // another report has that number
    ReportFailed,     // 0017
    FiltersFailed,    // 0018
    ColumnsFailed,    // 0019
};

// The message code that tells the operator the result.
QString importMessageCode(ImportResult result);

// Stores the package on the server in one transaction: the S_Rep row (FDField only where the
// server's table has it), the filter rows and, unless the server has column rows of that FrmName
// already, the column rows; then, once that is committed, the column rows replace the
// workstation's own rows of that FrmName. After a failure nothing is stored anywhere.
// progress is told after each row. Throws remote::RemoteError (rolled back), db::DbError.
ImportResult importReport(remote::Connection& server, db::Database& local, const ReportPackage& package,
                          const std::function<void()>& progress = {});

} // namespace kv
