#pragma once
// What the template designer does to one template file, without its window: the working lists of
// table columns (TmpIN) and sheet titles (TmpXLS), the matches (ININF) and the template's title,
// description and table (TINF), each a client dataset over the file whose changes are written by
// save(). The file is the working copy TT.mdb (create mode) or an opened template (open mode).
#include "dataset/ClientDataset.h"
#include "report/sheet/SheetReader.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace kv::remote {
class Connection;
}

namespace kv {

// The tables and columns of the data file, which the designer offers. Throws db::DbError when the
// file cannot be read.
class DataFileCatalog {
public:
    explicit DataFileCatalog(const QString& path);
    QStringList tables() const { return m_tables; }
    QStringList columns(const QString& table) const { return m_columns.value(table); }

private:
    QStringList m_tables;
    QHash<QString, QStringList> m_columns;
};

class TemplateDesign {
public:
    TemplateDesign();
    ~TemplateDesign();

    // Opens the working copy, creating it from the empty template when missing. Throws
    // TemplateError.
    void openWorkingCopy();
    // Throws TemplateError when the file is no template.
    void open(const QString& path);
    // Drops the datasets with every unsaved change.
    void close();
    bool isOpen() const { return bool(m_connection); }
    QString path() const { return m_path; }

    ClientDataset& tableColumns() { return m_tableColumns; }   // TmpIN
    ClientDataset& sheetTitles() { return m_sheetTitles; }     // TmpXLS
    ClientDataset& matches() { return m_matches; }             // ININF
    ClientDataset& info() { return m_info; }                   // TINF, one row

    // TmpXLS becomes the titles of row 1, from column 1 to the one before the first empty title.
    void readSheetTitles(const report::Sheet& sheet);
    // TmpIN becomes the table's columns; the template's table is set to it.
    void chooseTable(const QString& table, const QStringList& columns);
    // The current table column with the current sheet title (and its number) as a new match;
    // false when there is no current column or the column is matched already.
    bool addMatch();
    void removeMatch();

    enum class SaveOutcome { Saved, NoTable, Failed };
    // Writes every change in one transaction; the template's table is the chosen one when a table
    // was chosen. NoTable when the template names no table.
    SaveOutcome save(const QString& chosenTable);

    enum class CopyOutcome { Copied, OutsideFolder, BadName, Exists, Failed };
    // Copies the file as saved to a name in the template folder (".qxl" appended when missing),
    // never over an existing file.
    CopyOutcome saveAs(const QString& chosenPath) const;

private:
    void openDatasets();
    void ensureInfoRow();

    QString m_path;
    std::unique_ptr<remote::Connection> m_connection;
    ClientDataset m_tableColumns;
    ClientDataset m_sheetTitles;
    ClientDataset m_matches;
    ClientDataset m_info;
};

} // namespace kv
