/*
 * Checks a report definition before the designer stores it. Required fields are tested first, then
 * whether the number is a whole number, then whether the number or the code is already used by
 * another row of the loaded reports. The answer is either a literal text or a message code. It
 * also asks the server whether the session's operator holds the design right.
 */
#include "framework/reports/ReportRules.h"

#include "dataset/ClientDataset.h"
#include "framework/operators/OperatorRights.h"
#include "framework/session/UCanYinPublic.h"

#include <QRegularExpression>

namespace kv {

namespace {

// exceptRow skips the row being edited. -1 matches no row, so every row is compared.
bool anyOtherRow(const ClientDataset& reports, int exceptRow, const std::function<bool(const RowView&)>& matches)
{
    for (int row = 0; row < reports.recordCount(); ++row) {
        if (row != exceptRow && matches(reports.row(row)))
            return true;
    }
    return false;
}

} // namespace

bool mayDesignReports(TCanYinPublic& session, remote::Connection& connection)
{
    return operatorHasRight(connection, session.UserAutID, session.UserIsSys, QString::number(ReportDesignRight),
                            RightKind::Command);
}

bool isWholeNumber(const QString& text)
{
    // At most nine digits, so toInt cannot overflow: 999999999 fits a 32-bit int. Surrounding
    // whitespace and one sign are allowed.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*[-+]?\d{1,9}\s*$)"));
    return pattern.match(text).hasMatch();
}

bool reportCodeTaken(const ClientDataset& reports, const QString& rid, int exceptRow)
{
    const QString code = rid.trimmed();
    return anyOtherRow(reports, exceptRow, [&](const RowView& row) {
        return row.field(QStringLiteral("RID")).asString().trimmed().compare(code, Qt::CaseInsensitive) == 0;
    });
}

bool reportTagTaken(const ClientDataset& reports, const QString& tag, int exceptRow)
{
    // A number that is not a whole number is never reported as taken; checkReportFields refuses it
    // earlier with 9141.
    if (!isWholeNumber(tag))
        return false;
    const int number = tag.trimmed().toInt();
    return anyOtherRow(reports, exceptRow, [&](const RowView& row) {
        const QString other = row.field(QStringLiteral("iTag")).asString();
        // Numbers compare by value, so "007" and "7" collide. A row whose iTag is not a whole
        // number never collides.
        return isWholeNumber(other) && other.trimmed().toInt() == number;
    });
}

ReportCheck checkReportFields(const ReportFields& fields, const ClientDataset& reports, int currentRow)
{
    // Only the first problem is reported. The empty tests use isEmpty without trimming, so a field
    // of spaces passes them.
    if (fields.tag.isEmpty())
        return {QStringLiteral("tag不能为空！"), {}};
    if (fields.rid.isEmpty())
        return {QStringLiteral("编号不能为空！"), {}};
    if (fields.name.isEmpty())
        return {QStringLiteral("报表名称不能为空！"), {}};
    if (fields.frmName.isEmpty())
        return {QStringLiteral("窗体名称不能为空！"), {}};
    if (fields.sql0.isEmpty())
        return {QStringLiteral("SQL内容不能为空！"), {}};
    if (!isWholeNumber(fields.tag))
        return {{}, QStringLiteral("9141")};
    if (reportTagTaken(reports, fields.tag, currentRow))
        return {{}, QStringLiteral("9142")};
    if (reportCodeTaken(reports, fields.rid, currentRow))
        return {{}, QStringLiteral("9143")};
    return {};
}

} // namespace kv
