// The reports a new database ships with run over the demo rows, restricted to a branch too, and
// their column settings and filter fields name columns of their results.
#include "reports/ReportTestSupport.h"

#include "framework/reports/ReportQuery.h"

using namespace kv;
using namespace kv::test;

namespace {

// Runs each report stored in S_Rep over the demo rows the way its parts compose: select, fixed
// condition, order and branch field, with a range from thirty days back to tomorrow when it names
// a date field, once without a branch and once for one branch. Each result must open, the YY
// reports and HY003 must return rows, and each dit_Grid column stored under the report's form name
// must be a field of the result. Each filter field is then tried as an "is not null" panel
// condition.
class ShippedReports : public ReportSessionTest {};

TEST_F(ShippedReports, RunOverTheDemoRowsWithTheirColumnsAndFilters)
{
    ClientDataset reports;
    reports.setConnection(&client.dm.SocketCon());
    reports.open(QStringLiteral("select * from S_Rep order by iTag"));
    // At least nine reports are shipped.
    ASSERT_GE(reports.recordCount(), 9);
    // The field name fills both ends; the range ends at tomorrow's date so rows from any time
    // today fall inside.
    const QString period = QStringLiteral("%1>=#%2# and %1<=#%3#");
    for (reports.first(); !reports.eof(); reports.next()) {
        const QString rid = reports.field(QStringLiteral("RID")).asString();
        const QString dateField = reports.field(QStringLiteral("sDate")).asString();
        const ReportStatementParts parts{reports.field(QStringLiteral("SQL0")).asString(),
                                         reports.field(QStringLiteral("sWhere")).asString(),
                                         reports.field(QStringLiteral("sOrder")).asString(),
                                         reports.field(QStringLiteral("FDField")).asString()};
        const QString range = dateField.isEmpty() ? QString()
                                                  : period.arg(dateField, QDate::currentDate().addDays(-30).toString(Qt::ISODate),
                                                               QDate::currentDate().addDays(1).toString(Qt::ISODate));
        // An empty branch name leaves the statement unrestricted; the second pass limits it to one
        // branch.
        for (const QString& branch : {QString(), QStringLiteral("总店")}) {
            ClientDataset result;
            result.setConnection(&client.dm.SocketCon());
            ASSERT_NO_THROW(result.open(composeReportStatement(parts, range, {}, branch))) << rid.toStdString();
            // Only these reports have to return rows over the demo week; the others may come back
            // empty.
            if (rid.startsWith(u"YY") || rid == u"HY003") {
                EXPECT_GT(result.recordCount(), 0) << rid.toStdString();
            }
            ClientDataset columns;
            columns.setConnection(&client.dm.SocketCon());
            // The column settings are read from the server's dit_Grid, keyed by the report's form
            // name.
            columns.open(QStringLiteral("select FileName from dit_Grid where TableName=?"),
                         {reports.field(QStringLiteral("FrmName")).asString()});
            EXPECT_GT(columns.recordCount(), 0) << rid.toStdString();
            for (columns.first(); !columns.eof(); columns.next())
                EXPECT_TRUE(result.hasField(columns.field(0).asString())) << rid.toStdString();
        }
        ClientDataset filters;
        filters.setConnection(&client.dm.SocketCon());
        filters.open(QStringLiteral("select FieldName from S_RepFilter where RID=?"), {rid});
        for (filters.first(); !filters.eof(); filters.next()) {
            ClientDataset filtered;
            filtered.setConnection(&client.dm.SocketCon());
            // Each filter field goes in as the panel condition, with no branch, so a field that is
            // not in the result makes the open throw.
            EXPECT_NO_THROW(filtered.open(composeReportStatement(
                parts, range, filters.field(0).asString() + QStringLiteral(" is not null"))))
                << rid.toStdString() << " " << filters.field(0).asString().toStdString();
        }
    }
}

} // namespace
