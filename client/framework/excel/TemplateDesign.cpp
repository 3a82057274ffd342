/*
 * Backs the template designer. A TemplateDesign opens one template file through a local connection
 * and keeps four datasets on it, one per template table. readSheetTitles and chooseTable refill
 * the two working lists, addMatch and removeMatch edit ININF, and save applies all four datasets
 * in one transaction. saveAs copies the file on disk into the template folder, so only what save
 * has applied is in the copy. open always closes first, so one design holds at most one file.
 * DataFileCatalog separately lists the tables and columns of a data file.
 */
#include "framework/excel/TemplateDesign.h"

#include "dataset/DatasetErrors.h"
#include "dataset/DatasetTransaction.h"
#include "db/Database.h"
#include "framework/excel/ImportTemplate.h"
#include "framework/grids/LocalConnection.h"
#include "framework/printing/TemplateFolder.h"
#include "schema/DatabaseFile.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

const QString Extension = QStringLiteral(".qxl");

// Keeps deleting the first row until the dataset is empty.
void removeAllRows(ClientDataset& rows)
{
    while (!rows.isEmpty()) {
        rows.first();
        rows.deleteRecord();
    }
}

} // namespace

DataFileCatalog::DataFileCatalog(const QString& path)
{
    // A missing file is raised as DbError, the same type a failed open throws, so callers catch a
    // single type.
    if (!QFileInfo(path).isFile())
        throw db::DbError(0, QStringLiteral("no data file %1").arg(path));
    db::Database database = db::Database::open(path, db::OpenMode::ReadOnly);
    for (const db::CatalogTable* table : database.catalog().tables()) {
        m_tables << table->name;
        QStringList names;
        for (const db::CatalogColumn& column : table->columns)
            names << column.name;
        m_columns.insert(table->name, names);
    }
    // Tables are sorted case-insensitively, while each table's columns keep their catalog order.
    std::sort(m_tables.begin(), m_tables.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

TemplateDesign::TemplateDesign()
{
    m_tableColumns.setObjectName(QStringLiteral("TmpIN"));
    m_sheetTitles.setObjectName(QStringLiteral("TmpXLS"));
    m_matches.setObjectName(QStringLiteral("ININF"));
    m_info.setObjectName(QStringLiteral("TINF"));
}

TemplateDesign::~TemplateDesign() = default;

void TemplateDesign::openWorkingCopy()
{
    const QString path = workingCopyPath();
    // The working copy is created only when absent; an existing one is reused with its contents. A
    // creation error is rethrown as TemplateError.
    if (!QFileInfo::exists(path)) {
        try {
            createImportTemplate(path);
        } catch (const schema::CreateError& error) {
            throw TemplateError(error.message());
        }
    }
    open(path);
}

void TemplateDesign::open(const QString& path)
{
    // Closing first means a failed open leaves the design closed rather than still on the previous
    // file.
    close();
    if (!QFileInfo(path).isFile())
        throw TemplateError(QStringLiteral("no template %1").arg(path));
    try {
        m_connection = connectToLocalDatabase(path);
        m_path = path;
        openDatasets();
    } catch (const remote::RemoteError& error) {
        // Clears the connection and the path again, so no dataset is left half opened.
        close();
        throw TemplateError(QStringLiteral("template %1: %2").arg(path, error.message()));
    }
}

void TemplateDesign::openDatasets()
{
    const auto openTable = [this](ClientDataset& rows, const QString& table) {
        rows.setConnection(m_connection.get());
        rows.open(QStringLiteral("select * from %1 order by Aut_ID").arg(table));
    };
    openTable(m_tableColumns, QStringLiteral("TmpIN"));
    openTable(m_sheetTitles, QStringLiteral("TmpXLS"));
    openTable(m_matches, QStringLiteral("ININF"));
    openTable(m_info, QStringLiteral("TINF"));
}

void TemplateDesign::close()
{
    for (ClientDataset* rows : {&m_tableColumns, &m_sheetTitles, &m_matches, &m_info}) {
        // Each dataset is closed and detached before the connection is reset, so none keeps the
        // pointer from m_connection.get().
        rows->close();
        rows->setConnection(nullptr);
    }
    m_connection.reset();
    m_path.clear();
}

void TemplateDesign::readSheetTitles(const report::Sheet& sheet)
{
    removeAllRows(m_sheetTitles);
    // Reads row 1 from column 1 to the right and stops at the first empty title, so titles after a
    // gap are not read.
    for (int column = 1; !sheet.text(1, column).isEmpty(); ++column) {
        m_sheetTitles.append();
        m_sheetTitles.field(QStringLiteral("XColTitle")).setAsString(sheet.text(1, column));
        m_sheetTitles.field(QStringLiteral("XCol")).setAsInteger(column);
        m_sheetTitles.post();
    }
    // Makes the first title current, which is what addMatch pairs a field with.
    m_sheetTitles.first();
}

void TemplateDesign::chooseTable(const QString& table, const QStringList& columns)
{
    removeAllRows(m_tableColumns);
    for (const QString& column : columns) {
        m_tableColumns.append();
        m_tableColumns.field(QStringLiteral("Field")).setAsString(column);
        m_tableColumns.post();
    }
    m_tableColumns.first();
    ensureInfoRow();
    m_info.edit();
    m_info.field(QStringLiteral("TableName")).setAsString(table);
    m_info.post();
}

bool TemplateDesign::addMatch()
{
    // Returns false when there is no current table column, the field name is empty, or the field
    // is already matched (ignoring case). Without a current sheet title the match gets XCol 0.
    if (m_tableColumns.currentRow() < 0)
        return false;
    const QString field = m_tableColumns.field(QStringLiteral("Field")).asString();
    if (field.isEmpty() || m_matches.locate(QStringLiteral("Field"), field, ClientDataset::CaseInsensitive))
        return false;
    const bool titled = m_sheetTitles.currentRow() >= 0;
    m_matches.append();
    m_matches.field(QStringLiteral("Field")).setAsString(field);
    m_matches.field(QStringLiteral("XColTitle")).setAsString(titled ? m_sheetTitles.field(QStringLiteral("XColTitle")).asString() : QString());
    m_matches.field(QStringLiteral("XCol")).setAsInteger(titled ? m_sheetTitles.field(QStringLiteral("XCol")).asInteger() : 0);
    m_matches.post();
    return true;
}

void TemplateDesign::removeMatch()
{
    if (m_matches.currentRow() >= 0)
        m_matches.deleteRecord();
}

void TemplateDesign::ensureInfoRow()
{
    // TINF is given a single row, with an empty caption, only when it has none.
    if (!m_info.isEmpty())
        return;
    m_info.append();
    m_info.field(QStringLiteral("Caption")).setAsString(QString());
    m_info.post();
}

TemplateDesign::SaveOutcome TemplateDesign::save(const QString& chosenTable)
{
    if (!isOpen())
        return SaveOutcome::Failed;
    try {
        ensureInfoRow();
        m_info.first();
        // An empty chosenTable keeps the stored name; a different name replaces it.
        if (!chosenTable.isEmpty() && m_info.field(QStringLiteral("TableName")).asString() != chosenTable) {
            m_info.edit();
            m_info.field(QStringLiteral("TableName")).setAsString(chosenTable);
            m_info.post();
        }
        // A blank table name stops the save before anything is applied.
        if (m_info.field(QStringLiteral("TableName")).asString().trimmed().isEmpty())
            return SaveOutcome::NoTable;
        DatasetTransaction transaction(*m_connection);
        for (ClientDataset* rows : {&m_tableColumns, &m_sheetTitles, &m_matches, &m_info}) {
            // apply returns the number of errors. Any error rolls back all four datasets, so the
            // file is never partly saved.
            if (transaction.apply(*rows) > 0) {
                transaction.rollback();
                return SaveOutcome::Failed;
            }
        }
        transaction.commit();
    } catch (const remote::RemoteError&) {
        return SaveOutcome::Failed;
    } catch (const FieldConversionError&) {
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

TemplateDesign::CopyOutcome TemplateDesign::saveAs(const QString& chosenPath) const
{
    if (!isOpen())
        return CopyOutcome::Failed;
    const QString folder = templateFolder();
    QDir().mkpath(folder);
    const QFileInfo chosen(chosenPath);
    // The chosen file's directory must be the template folder itself. The folder is created above
    // so that its canonical path is not empty, while a directory that does not exist gives an
    // empty path and fails this test.
    if (chosen.absoluteDir().canonicalPath() != QDir(folder).canonicalPath())
        return CopyOutcome::OutsideFolder;
    QString name = chosen.fileName();
    // "Goods" becomes "Goods.qxl"; "Goods.QXL" is kept as it is.
    if (!name.endsWith(Extension, Qt::CaseInsensitive))
        name += Extension;
    if (checkTemplateName(name) != TemplateNameProblem::None)
        return CopyOutcome::BadName;
    const QString target = QDir(folder).filePath(name);
    // An existing template is never overwritten.
    if (QFileInfo::exists(target))
        return CopyOutcome::Exists;
    try {
        db::Database source = db::Database::open(m_path, db::OpenMode::ReadOnly);
        // VACUUM INTO writes a compacted copy of the source database to the new file.
        source.prepare(u"VACUUM INTO ?").bind(1, target).execute();
    } catch (const db::DbError&) {
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

} // namespace kv
