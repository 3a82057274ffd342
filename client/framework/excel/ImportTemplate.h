#pragma once
// Import templates: small SQLite files in the folder Exel of the home folder, one per server
// table and named after it ("Exel/B_Goods.qxl"), that map sheet columns to table columns. The
// template designer edits a working copy (TT.mdb beside the program) of the same tables.
#include "schema/TableSchema.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace kv {

// One row of ININF: a column of the server table and where its value comes from.
struct TemplateColumn {
    QString field;          // Field: the server table's column
    QString columnTitle;    // XColTitle: the title of the sheet column in row 1
    int sheetColumn = 0;    // XCol: the sheet column from 1; 0 = not from the sheet
    QString fixedValue;     // FTableName: the value when not from the sheet ("默认值")
};

// A template that cannot be read: missing, not a template, damaged.
class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ININF, TINF and the designer's working lists TmpIN and TmpXLS.
const QList<schema::Table>& importTemplateTables();

// Creates an empty template (what INTMP.mdb was); an existing file is never replaced
// (schema::CreateError).
void createImportTemplate(const QString& path);

// The ININF rows in the order they were added. Throws TemplateError.
QList<TemplateColumn> readTemplateColumns(const QString& path);

// The folder Exel in the home folder, and a table's template and sample sheet in it. A table name
// that could lead outside the folder gives an empty path.
QString templateFolder();
QString templatePath(const QString& tableName);
// The sample sheet "<table>.xlsx", else "<table>.xls"; empty when neither exists.
QString sampleSheetPath(const QString& tableName);

// The designer's working copy beside the program.
QString workingCopyPath();

} // namespace kv
