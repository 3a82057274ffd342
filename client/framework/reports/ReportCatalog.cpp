/*
 * Reads S_Rep over the remote connection: first the distinct report classes, then each class's
 * reports ordered by iTag, numbering images as it goes. findReport works on an already opened
 * S_Rep dataset instead, filtering it by tag and copying one row into a ReportDefinition.
 */
#include "framework/reports/ReportCatalog.h"

#include "dataset/ClientDataset.h"

namespace kv {

namespace {

QString text(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asString();
}

QStringList reportClasses(remote::Connection& connection)
{
    ClientDataset classes;
    classes.setConnection(&connection);
    // No order by, so sections come in whatever order the server returns the classes.
    classes.open(QStringLiteral("Select distinct iClass from S_Rep"));
    QStringList result;
    for (classes.first(); !classes.eof(); classes.next())
        result << text(classes, "iClass");
    return result;
}

} // namespace

QList<ReportSection> loadReportSections(remote::Connection& connection)
{
    QList<ReportSection> sections;
    // Example: classes A with two items and B with one give A 0, its items 1 and 2, 3 skipped,
    // then B 4, its item 5, and 6 skipped.
    int image = 0;
    for (const QString& reportClass : reportClasses(connection)) {
        ReportSection section{reportClass, image++, {}};
        ClientDataset reports;
        reports.setConnection(&connection);
        reports.open(QStringLiteral("Select * from S_Rep where iClass=? order by iTag"), {reportClass});
        for (reports.first(); !reports.eof(); reports.next())
            section.items << ReportItem{text(reports, "iTag"), text(reports, "RName"), image++};
        ++image;
        sections << section;
    }
    return sections;
}

std::optional<ReportDefinition> findReport(ClientDataset& reportList, const QString& tag)
{
    // The filter is left set on reportList after returning; no match or several matches both give
    // nullopt.
    reportList.setFilterEquals(QStringLiteral("iTag"), tag);
    if (reportList.recordCount() != 1)
        return std::nullopt;
    reportList.first();
    // FDField is a column a site's S_Rep may lack.
    const QString branchField = reportList.hasField(QStringLiteral("FDField")) ? text(reportList, "FDField") : QString();
    return ReportDefinition{text(reportList, "FrmName"), text(reportList, "iTag"),  text(reportList, "RName"),
                            text(reportList, "RID"),     text(reportList, "SQL0"),  text(reportList, "sDate"),
                            text(reportList, "sWhere"),  text(reportList, "sOrder"), branchField};
}

} // namespace kv
