#pragma once
// The reports of S_Rep as the main window offers them: the report bar's sections (one per
// report class) with their items, and the definition the report viewer is opened with.
#include <QList>
#include <QString>

#include <optional>

namespace kv {

class ClientDataset;

namespace remote {
class Connection;
}

struct ReportItem {
    QString tag;   // iTag, the report's number
    QString name;  // RName
    int imageIndex = 0;
};

struct ReportSection {
    QString title;   // iClass
    int imageIndex = 0;
    QList<ReportItem> items;
};

// One section per report class, its items in report-number order. Image numbers count up through
// the bar: a section takes the current number, each of its items the next one, and one number is
// skipped after a section's last item. Throws remote::RemoteError.
QList<ReportSection> loadReportSections(remote::Connection& connection);

// What the report viewer is given.
struct ReportDefinition {
    QString frmName;
    QString tag;
    QString name;
    QString rid;
    QString sql0;
    QString dateField;   // sDate
    QString where;       // sWhere
    QString order;       // sOrder
    QString branchField; // FDField: the branch column the session's branch filter applies to
};

// The report with that number when exactly one row of reportList (the rows of S_Rep) has it.
std::optional<ReportDefinition> findReport(ClientDataset& reportList, const QString& tag);

} // namespace kv
