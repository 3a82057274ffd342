/*
 * Defines the tables of an import template, creates and reads template files, and builds their
 * paths under the home folder. Paths built from a table name go through isPlainName first and come
 * back empty when checkTemplateName finds a problem. readTemplateColumns opens the file read-only
 * and turns database errors into TemplateError.
 */
#include "framework/excel/ImportTemplate.h"

#include "db/Database.h"
#include "framework/printing/TemplateFolder.h"
#include "schema/DatabaseFile.h"
#include "schema/Ddl.h"
#include "settings/Home.h"

#include <QFileInfo>

namespace kv {

namespace {

const QString FolderName = QStringLiteral("Exel");
const QString TemplateExtension = QStringLiteral(".qxl");

// A table's name becomes a file name in the folder; it must not lead anywhere else.
bool isPlainName(const QString& name)
{
    return checkTemplateName(name) == TemplateNameProblem::None;
}

} // namespace

// A function-local static built on the first call, so every caller shares the same list.
const QList<schema::Table>& importTemplateTables()
{
    using namespace schema;
    // Aut_ID keeps the rows in the order they were added.
    static const QList<Table> tables = {
        {QStringLiteral("ININF"),
         {autoNumber(), text(QStringLiteral("Field"), 64), text(QStringLiteral("XColTitle"), 255),
          longInt(QStringLiteral("XCol")).withDefault(QStringLiteral("0")), text(QStringLiteral("FTableName"), 255),
          text(QStringLiteral("KeyField"), 64), text(QStringLiteral("ValueField"), 64)},
         {}},
        {QStringLiteral("TINF"),
         {autoNumber(), text(QStringLiteral("Caption"), 100), text(QStringLiteral("Remark"), 255),
          text(QStringLiteral("TableName"), 64)},
         {}},
        {QStringLiteral("TmpIN"), {autoNumber(), text(QStringLiteral("Field"), 64)}, {}},
        {QStringLiteral("TmpXLS"),
         {autoNumber(), text(QStringLiteral("XColTitle"), 255), longInt(QStringLiteral("XCol"))},
         {}},
    };
    return tables;
}

void createImportTemplate(const QString& path)
{
    schema::createDatabaseFile(path, [](db::Database& database) { schema::createSchema(database, importTemplateTables()); });
}

QList<TemplateColumn> readTemplateColumns(const QString& path)
{
    // A missing path, or a directory, is reported as TemplateError before any database open is
    // attempted.
    if (!QFileInfo(path).isFile())
        throw TemplateError(QStringLiteral("no template %1").arg(path));
    try {
        db::Database database = db::Database::open(path, db::OpenMode::ReadOnly);
        // rowid order returns the rows in the order they were added.
        db::Statement rows = database.prepare(u"SELECT Field, XColTitle, XCol, FTableName FROM ININF ORDER BY rowid");
        QList<TemplateColumn> columns;
        while (rows.step()) {
            // Field is trimmed but the title is kept as written. A NULL XCol reads as 0, meaning
            // not from the sheet.
            columns << TemplateColumn{rows.value(0).toString().trimmed(), rows.value(1).toString(),
                                      int(rows.value(2).toLongLong()), rows.value(3).toString()};
        }
        return columns;
    } catch (const db::DbError& error) {
        throw TemplateError(QStringLiteral("template %1: %2").arg(path, error.message()));
    }
}

QString templateFolder()
{
    return Home::path(FolderName);
}

QString templatePath(const QString& tableName)
{
    if (!isPlainName(tableName))
        return QString();
    return Home::path(FolderName + u'/' + tableName + TemplateExtension);
}

QString sampleSheetPath(const QString& tableName)
{
    if (!isPlainName(tableName))
        return QString();
    // .xlsx is tried first, so when both files exist the .xlsx path is returned.
    for (const char* extension : {".xlsx", ".xls"}) {
        const QString path = Home::path(FolderName + u'/' + tableName + QLatin1String(extension));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString workingCopyPath()
{
    return Home::path(QStringLiteral("TT.mdb"));
}

} // namespace kv
