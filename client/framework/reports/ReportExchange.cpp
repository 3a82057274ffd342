/*
 * Moves a report definition between sites. readServerReport gathers a report's S_Rep row, its
 * S_RepFilter rows and the local dit_Grid rows of its FrmName into a ReportPackage of named-column
 * tables. importReport checks the package against the server's S_Rep, then appends the report, its
 * filters and, when the server has none, its grid rows within one DatasetTransaction, and last
 * replaces the local grid rows. importMessageCode maps each outcome to a message code.
 */
#include "framework/reports/ReportExchange.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"
#include "db/Database.h"
#include "framework/session/UDM.h"
#include "framework/reports/ReportRules.h"

#include <functional>

namespace kv {

namespace {

const QString ReportProvider = QStringLiteral("DPSQL5");
const QString FilterProvider = QStringLiteral("DPSQL4");

void openServer(ClientDataset& rows, remote::Connection& server, const QString& provider, const QString& sql,
                const QVariantList& params = {})
{
    rows.setConnection(&server);
    rows.setProviderName(provider);
    rows.open(sql, params);
}

TableRows rowsOf(ClientDataset& dataset, const QStringList& columns)
{
    TableRows rows{columns, {}};
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        QVariantList values;
        // A column the dataset lacks becomes an invalid QVariant, so every row carries the full
        // column list.
        for (const QString& column : columns)
            values << (dataset.hasField(column) ? dataset.field(column).value() : QVariant());
        rows.rows << values;
    }
    return rows;
}

// Appends the rows to the dataset, in the columns both have.
void appendRows(ClientDataset& dataset, const TableRows& rows, int first, int count, const std::function<void()>& progress)
{
    for (int row = first; row < first + count; ++row) {
        dataset.append();
        for (const QString& column : rows.columns) {
            const QVariant value = rows.value(row, column);
            // Unknown columns and invalid values are skipped, leaving those fields as the appended
            // record has them.
            if (dataset.hasField(column) && value.isValid())
                dataset.field(column).setValue(value);
        }
        dataset.post();
        // Progress is reported once per posted row, across report, filters and grid rows alike.
        if (progress)
            progress();
    }
}

void replaceLocalColumns(db::Database& local, const QString& frmName, const TableRows& columns)
{
    QStringList names;
    QStringList marks;
    for (const QString& column : columns.columns) {
        names << column;
        marks << QStringLiteral("?");
    }
    db::Transaction transaction(local);
    // The FrmName's existing rows are deleted first, so the import replaces the local columns
    // rather than adding to them.
    db::Statement remove = local.prepare(u"delete from dit_Grid where TableName=?");
    remove.bindAll({frmName});
    remove.execute();
    db::Statement insert = local.prepare(
        QStringLiteral("insert into dit_Grid(%1) values(%2)").arg(names.join(u','), marks.join(u',')));
    for (const QVariantList& row : columns.rows) {
        insert.bindAll(row);
        insert.execute();
    }
    transaction.commit();
}

} // namespace

std::optional<ReportPackage> readServerReport(remote::Connection& server, db::Database& local, const QString& rid)
{
    ClientDataset report;
    openServer(report, server, ReportProvider, QStringLiteral("select * from S_Rep where RID=?"), {rid});
    // An unknown RID returns nullopt before the filters or grid rows are read.
    if (report.isEmpty())
        return std::nullopt;
    ClientDataset filters;
    openServer(filters, server, FilterProvider, QStringLiteral("select * from S_RepFilter where RID=? order by iOrder"),
               {rid});
    ClientDataset columns;
    // Grid rows come from the local database, not from the server.
    columns.loadPacket(TDM::openLocal(local, QStringLiteral("select * from Dit_Grid where TableName=? order by ShowOrder"),
                                      {report.field(QStringLiteral("FrmName")).asString()}));
    ReportPackage package;
    report.first();
    TableRows reportRow = rowsOf(report, reportFileColumns());
    // Only the first row is kept, even when several rows share the RID.
    reportRow.rows = reportRow.rows.mid(0, 1);
    package.report = reportRow;
    package.filters = rowsOf(filters, filterFileColumns());
    package.gridColumns = rowsOf(columns, gridFileColumns());
    return package;
}

QString importMessageCode(ImportResult result)
{
    switch (result) {
    case ImportResult::Nothing:
        return {};
    case ImportResult::Imported:
        return QStringLiteral("0020");
    case ImportResult::AlreadyThere:
        return QStringLiteral("0016");
    case ImportResult::TagNotNumber:
        return QStringLiteral("9141");
    case ImportResult::TagTaken:
        return QStringLiteral("9142");
    case ImportResult::ReportFailed:
        return QStringLiteral("0017");
    case ImportResult::FiltersFailed:
        return QStringLiteral("0018");
    case ImportResult::ColumnsFailed:
        return QStringLiteral("0019");
    }
    return {};
}

ImportResult importReport(remote::Connection& server, db::Database& local, const ReportPackage& package,
                          const std::function<void()>& progress)
{
    // An empty package gives Nothing, whose message code is empty.
    if (package.report.rows.isEmpty())
        return ImportResult::Nothing;
    const QString rid = package.report.value(0, QStringLiteral("RID")).toString();
    const QString tag = package.report.value(0, QStringLiteral("iTag")).toString();
    const QString frmName = package.report.value(0, QStringLiteral("FrmName")).toString();

    ClientDataset reports;
    openServer(reports, server, ReportProvider, QStringLiteral("select * from S_Rep"));
    // The checks run in order (RID already present, tag not a whole number, tag taken), and the
    // first that fails decides the result.
    if (reportCodeTaken(reports, rid, -1))
        return ImportResult::AlreadyThere;
    if (!isWholeNumber(tag))
        return ImportResult::TagNotNumber;
    if (reportTagTaken(reports, tag, -1))
        return ImportResult::TagTaken;

    ClientDataset filters;
    // The never-true condition opens an empty dataset with the table's columns, ready for
    // appending.
    openServer(filters, server, FilterProvider, QStringLiteral("select * from S_RepFilter where 1<>1"));
    ClientDataset masterColumns;
    openServer(masterColumns, server, QStringLiteral("DPSQL"), QStringLiteral("select * from Dit_Grid where TableName=?"),
               {frmName});
    // Grid rows the server already has for this FrmName are kept; the package's rows are sent only
    // when it has none.
    const bool serverHasColumns = !masterColumns.isEmpty();
    if (!serverHasColumns)
        masterColumns.open(QStringLiteral("select * from Dit_Grid where 1<>1"));

    DatasetTransaction transaction(server);
    // Only the package's first report row is appended.
    appendRows(reports, package.report, 0, 1, progress);
    // Any positive result from apply rolls the transaction back and names the step that failed;
    // the later steps follow the same pattern.
    if (transaction.apply(reports) > 0) {
        transaction.rollback();
        return ImportResult::ReportFailed;
    }
    appendRows(filters, package.filters, 0, int(package.filters.rows.size()), progress);
    if (transaction.apply(filters) > 0) {
        transaction.rollback();
        return ImportResult::FiltersFailed;
    }
    if (!serverHasColumns) {
        appendRows(masterColumns, package.gridColumns, 0, int(package.gridColumns.rows.size()), progress);
        if (transaction.apply(masterColumns) > 0) {
            transaction.rollback();
            return ImportResult::ColumnsFailed;
        }
    }
    // The server changes are committed before the local rows are touched, so a failed import
    // leaves the local dit_Grid as it was.
    transaction.commit();
    // The local rows take the package's columns even when the server kept its own.
    replaceLocalColumns(local, frmName, package.gridColumns);
    return ImportResult::Imported;
}

} // namespace kv
