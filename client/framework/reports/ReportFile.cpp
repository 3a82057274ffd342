/*
 * Turns a report package into a small SQLite file and back again. The file holds three tables
 * named S_Rep, S_RepFilter and Dit_Grid. The S_Rep columns are a fixed list; the other two tables
 * take the schema's declared columns minus their AutoNumber key. Each column's declared kind sets
 * its type in the file and decides whether the value is converted to or from the 0/-1 yes/no form.
 * writeReportFile creates and fills all three tables in one transaction and deletes the file on a
 * db::DbError. readReportFile refuses missing and Jet files, then selects the wanted columns,
 * using NULL for any column the file lacks.
 */
#include "framework/reports/ReportFile.h"

#include "db/Database.h"
#include "db/Identifiers.h"
#include "schema/CompanySchema.h"

#include <QFile>

namespace kv {

namespace {

constexpr char ReportTable[] = "S_Rep";
constexpr char FilterTable[] = "S_RepFilter";
constexpr char GridTable[] = "Dit_Grid";

// The system's tables as the schema declares them: the types of a file's columns follow them.
const schema::Table& systemTable(const char* name)
{
    // Dit_Grid is matched without regard to letter case and comes from gridSettingsTable, not the
    // company tables. It is built once, on first use, and kept in a function-local static so that
    // the returned reference stays valid.
    if (QStringView(u"Dit_Grid").compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) {
        static const schema::Table grid = schema::gridSettingsTable();
        return grid;
    }
    const schema::Table* table = schema::findTable(schema::companyTables(), QString::fromLatin1(name));
    // A name the schema lacks is a programming error, not a bad file. It throws std::logic_error,
    // which neither writeReportFile nor readReportFile turns into ReportFileError.
    if (!table)
        throw std::logic_error(std::string("the schema has no table ") + name);
    return *table;
}

// Declared columns in declaration order, with every AutoNumber column left out, so the file
// carries no key values of the site that wrote it.
QStringList columnsWithoutKey(const char* table)
{
    QStringList columns;
    for (const schema::Column& column : systemTable(table).columns) {
        if (column.type.kind != db::JetKind::AutoNumber)
            columns << column.name;
    }
    return columns;
}

// A column the schema does not declare counts as not yes/no, so its value passes through unchanged
// in both directions.
bool isYesNo(const char* table, const QString& column)
{
    const schema::Column* declared = systemTable(table).column(column);
    return declared && declared->type.kind == db::JetKind::YesNo;
}

// Maps the declared Jet kind to an SQLite column type. Undeclared columns and any kind not listed
// become TEXT. Yes/no columns are NOT NULL DEFAULT 0.
QString fileType(const char* table, const QString& column)
{
    const schema::Column* declared = systemTable(table).column(column);
    if (!declared)
        return QStringLiteral("TEXT");
    switch (declared->type.kind) {
    case db::JetKind::YesNo:
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    case db::JetKind::Byte:
    case db::JetKind::Integer:
    case db::JetKind::Long:
        return QStringLiteral("INTEGER");
    case db::JetKind::Single:
    case db::JetKind::Double:
    case db::JetKind::Currency:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("TEXT");
    }
}

// Both the table name and each column name go through db::quoteIdentifier, and each column is
// followed by the type fileType gives it.
void createTable(db::Database& file, const char* table, const QStringList& columns)
{
    QStringList declared;
    for (const QString& column : columns)
        declared << db::quoteIdentifier(column) + u' ' + fileType(table, column);
    file.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(db::quoteIdentifier(QString::fromLatin1(table)), declared.join(u',')));
}

// Yes is written as -1. No, and an invalid value, are written as 0: true gives -1 and QVariant()
// gives 0. Values of other columns go through as they are.
QVariant fileValue(const char* table, const QString& column, const QVariant& value)
{
    if (isYesNo(table, column))
        return value.isValid() && value.toBool() ? -1 : 0;
    return value;
}

// One prepared INSERT is reused for every row. Values are looked up by name through
// TableRows::value, so a column the package lacks gives an invalid QVariant, or 0 for a yes/no
// column. Rows are written in package order, which readRows restores with ORDER BY rowid.
void writeRows(db::Database& file, const char* table, const QStringList& columns, const TableRows& rows)
{
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names << db::quoteIdentifier(column);
        marks << QStringLiteral("?");
    }
    db::Statement insert = file.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(db::quoteIdentifier(QString::fromLatin1(table)), names.join(u','),
                                                 marks.join(u',')));
    for (int row = 0; row < rows.rows.size(); ++row) {
        QVariantList values;
        for (const QString& column : columns)
            values << fileValue(table, column, rows.value(row, column));
        insert.bindAll(values);
        insert.execute();
    }
}

QStringList fileColumns(db::Database& file, const char* table)
{
    db::Statement info = file.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(db::quoteIdentifier(QString::fromLatin1(table))));
    QStringList columns;
    while (info.step())
        columns << info.value(1).toString();
    if (columns.isEmpty())
        throw ReportFileError(std::string("the file has no table ") + table);
    return columns;
}

// Selects the wanted columns in the wanted order, putting the literal NULL in place of any the
// file lacks (compared without regard to case). The result therefore always has exactly the wanted
// columns. ORDER BY rowid keeps the order of insertion, and firstOnly adds LIMIT 1.
TableRows readRows(db::Database& file, const char* table, const QStringList& wanted, bool firstOnly)
{
    const QStringList present = fileColumns(file, table);
    QStringList selected;
    for (const QString& column : wanted)
        selected << (present.contains(column, Qt::CaseInsensitive) ? db::quoteIdentifier(column) : QStringLiteral("NULL"));
    db::Statement select = file.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid%3")
                                            .arg(selected.join(u','), db::quoteIdentifier(QString::fromLatin1(table)),
                                                 firstOnly ? QStringLiteral(" LIMIT 1") : QString()));
    TableRows rows{wanted, {}};
    while (select.step()) {
        QVariantList values;
        for (int i = 0; i < wanted.size(); ++i) {
            const QVariant value = select.value(i);
            // Yes/no values come back as bool. Any non-zero integer is true, so both -1 and 1 read
            // as yes; 0 and an invalid value read as no.
            values << (isYesNo(table, wanted[i]) ? QVariant(value.isValid() && value.toLongLong() != 0) : value);
        }
        rows.rows << values;
    }
    return rows;
}

} // namespace

// A linear search that ignores letter case; with duplicate names the first one wins.
int TableRows::columnIndex(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant TableRows::value(int row, const QString& column) const
{
    const int index = columnIndex(column);
    // Gives an invalid QVariant for an unknown column or a row out of range. QVariantList::value
    // also gives one when a row is shorter than the column list.
    return index < 0 || row < 0 || row >= rows.size() ? QVariant() : rows[row].value(index);
}

QStringList reportFileColumns()
{
    // A fixed list, not taken from the schema, so FDField is always part of the file's S_Rep
    // table.
    return {QStringLiteral("iClass"), QStringLiteral("iTag"),   QStringLiteral("RID"),    QStringLiteral("RName"),
            QStringLiteral("FrmName"), QStringLiteral("isProce"), QStringLiteral("SQL0"),   QStringLiteral("SQL1"),
            QStringLiteral("SQL2"),   QStringLiteral("sWhere"),  QStringLiteral("sOrder"), QStringLiteral("sDate"),
            QStringLiteral("FDField")};
}

QStringList filterFileColumns()
{
    return columnsWithoutKey(FilterTable);
}

QStringList gridFileColumns()
{
    return columnsWithoutKey(GridTable);
}

QString reportFileName(const QString& chosen)
{
    // The test is a plain, case-sensitive contains: "a.kvrep.bak" is kept as it is, while
    // "a.KVREP" becomes "a.KVREP.kvrep".
    return chosen.contains(QStringLiteral(".kvrep")) ? chosen : chosen + QStringLiteral(".kvrep");
}

bool isLegacyJetFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 19 bytes and compares bytes 4 to 18 with the text. A shorter file, or one that
    // cannot be opened, counts as not Jet.
    return file.read(19).mid(4) == QByteArrayLiteral("Standard Jet DB");
}

void writeReportFile(const QString& path, const ReportPackage& package)
{
    // The old file is removed first so that the new tables are not created inside it. If it cannot
    // be removed, nothing is written.
    if (QFile::exists(path) && !QFile::remove(path))
        throw ReportFileError("the old file cannot be replaced");
    try {
        db::Database file = db::Database::open(path, db::OpenMode::Create);
        // One file, no journal beside it: the file is handed on as it is.
        file.exec(u"PRAGMA journal_mode = DELETE");
        db::Transaction transaction(file);
        createTable(file, ReportTable, reportFileColumns());
        createTable(file, FilterTable, filterFileColumns());
        createTable(file, GridTable, gridFileColumns());
        writeRows(file, ReportTable, reportFileColumns(), package.report);
        writeRows(file, FilterTable, filterFileColumns(), package.filters);
        writeRows(file, GridTable, gridFileColumns(), package.gridColumns);
        transaction.commit();
    } catch (const db::DbError& error) {
        // The try block's Database has already been destroyed by the time the handler runs, so the
        // half-written file is closed when it is deleted. The error is then raised again as
        // ReportFileError with the same text.
        QFile::remove(path);
        throw ReportFileError(error.what());
    }
}

ReportPackage readReportFile(const QString& path)
{
    if (!QFile::exists(path))
        throw ReportFileError("the file does not exist");
    // Tested before opening, so an old program's file gets its own error text instead of whatever
    // opening it as SQLite would report.
    if (isLegacyJetFile(path))
        throw ReportFileError("a Jet database of the old program");
    try {
        // Opened read-only, so reading never changes the file.
        db::Database file = db::Database::open(path, db::OpenMode::ReadOnly);
        ReportPackage package;
        package.report = readRows(file, ReportTable, reportFileColumns(), true);
        package.filters = readRows(file, FilterTable, filterFileColumns(), false);
        package.gridColumns = readRows(file, GridTable, gridFileColumns(), false);
        return package;
    } catch (const db::DbError& error) {
        throw ReportFileError(error.what());
    }
}

} // namespace kv
