#pragma once
// The statement a data-defined report runs: its SELECT without a WHERE clause, then the fixed
// condition, the period and the filter panel's condition joined by " and ", the branch restriction
// around them when the report names its branch column, and the report's order text.
#include <QDate>
#include <QString>
#include <QTime>

namespace kv {

// The parts of an S_Rep row that make its statement.
struct ReportStatementParts {
    QString sql0;          // the SELECT without its WHERE clause; empty: the report runs nothing
    QString where;         // sWhere, without the word where
    QString order;         // sOrder, appended after the whole condition
    QString branchField;   // FDField; with a branch filter, rows of other branches are left out
};

// "f>=#begin beginTime# and f<=#end endTime#": the viewer's period, times to the second; empty
// without a date field or without both dates.
QString reportPeriodCondition(const QString& dateField, QDate begin, QTime beginTime, QDate end, QTime endTime);
// "f>=#begin# and f<=#end#": the designer's period, whole dates only.
QString designerPeriodCondition(const QString& dateField, QDate begin, QDate end);

// The statement: SQL0, " where " and the condition (fixed condition, period, panel condition, each
// only when not empty), " " and the order text. With a branch field and a branch filter the
// condition is bracketed and the branch column compared with the quoted branch code. Empty when
// SQL0 is empty.
QString composeReportStatement(const ReportStatementParts& parts, const QString& period, const QString& panel,
                               const QString& branchFilter = {});

// A crosstab (TRANSFORM ... PIVOT), whose columns beyond the row headings the data decides.
bool isCrosstabReport(const QString& sql0);

} // namespace kv
