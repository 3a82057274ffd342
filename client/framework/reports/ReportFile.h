#pragma once
// Report files (".kvrep"): one report definition as it travels between sites - its S_Rep row, its
// S_RepFilter rows and its grid column rows (Dit_Grid) - in a small SQLite file whose three tables
// carry the columns of the system's tables (yes/no columns as 0 and -1; any non-zero reads as yes).
// The files of the old program were Jet databases; they are recognised and refused.
#include <QStringList>
#include <QVariantList>

#include <stdexcept>

namespace kv {

class ReportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rows of one table, in the columns named.
struct TableRows {
    QStringList columns;
    QList<QVariantList> rows;

    int columnIndex(const QString& column) const;   // letter case ignored; -1 when missing
    QVariant value(int row, const QString& column) const;
};

// What one report file holds.
struct ReportPackage {
    TableRows report;        // exactly one row when read from a file
    TableRows filters;
    TableRows gridColumns;
};

// The columns each table of a file carries.
QStringList reportFileColumns();   // S_Rep, FDField included
QStringList filterFileColumns();   // S_RepFilter without its key
QStringList gridFileColumns();     // dit_Grid without its key

// The name an export is written under: ".kvrep" appended unless the name already holds it.
QString reportFileName(const QString& chosen);

// True when the file starts as the old program's Jet databases do.
bool isLegacyJetFile(const QString& path);

// Writes a new report file, replacing any file of that name. Values of columns a table of the
// package lacks are left NULL. Throws ReportFileError; a file written only in part is removed.
void writeReportFile(const QString& path, const ReportPackage& package);

// Reads a report file: its first S_Rep row, its filter and column rows, in the file's columns that
// the tables above carry (a column the file lacks reads NULL). Throws ReportFileError when the file
// is missing, is a Jet file, or is no report file.
ReportPackage readReportFile(const QString& path);

} // namespace kv
