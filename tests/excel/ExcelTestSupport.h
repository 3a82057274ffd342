#pragma once
// Workbooks the Excel tests make themselves: .xlsx through libxlsxwriter (as Excel writes them)
// or from hand-written parts zipped with minizip (for what libxlsxwriter never writes: inline
// strings, phonetic runs, the 1904 date system, cells beyond the format's limits), legacy .xls
// through Debian's python3-xlwt, and import templates.
#include "framework/excel/ImportTemplate.h"

#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVariant>

#include <xlsxwriter.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace kv::test {

// A workbook of one sheet written by libxlsxwriter; fill writes the cells.
inline void writeXlsx(const QString& path, const std::function<void(lxw_workbook*, lxw_worksheet*)>& fill)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        throw std::runtime_error("cannot create " + path.toStdString());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    fill(workbook, sheet);
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Rows of cells: QString as a shared string, double or int as a number, bool as a boolean,
// QDate as a date cell in "yyyy-mm-dd", QDateTime with "yyyy-mm-dd hh:mm:ss"; invalid leaves the
// cell empty.
inline void writeRows(const QString& path, const QList<QVariantList>& rows)
{
    writeXlsx(path, [&rows](lxw_workbook* workbook, lxw_worksheet* sheet) {
        lxw_format* date = workbook_add_format(workbook);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format* dateTime = workbook_add_format(workbook);
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QVariant& value = rows[r][c];
                switch (value.typeId()) {
                case QMetaType::QString:
                    worksheet_write_string(sheet, r, c, value.toString().toUtf8().constData(), nullptr);
                    break;
                case QMetaType::Bool:
                    worksheet_write_boolean(sheet, r, c, value.toBool(), nullptr);
                    break;
                case QMetaType::QDate: {
                    const QDate d = value.toDate();
                    lxw_datetime cell{d.year(), d.month(), d.day(), 0, 0, 0};
                    worksheet_write_datetime(sheet, r, c, &cell, date);
                    break;
                }
                case QMetaType::QDateTime: {
                    const QDateTime t = value.toDateTime();
                    lxw_datetime cell{t.date().year(), t.date().month(), t.date().day(),
                                      t.time().hour(), t.time().minute(), double(t.time().second())};
                    worksheet_write_datetime(sheet, r, c, &cell, dateTime);
                    break;
                }
                default:
                    if (value.isValid())
                        worksheet_write_number(sheet, r, c, value.toDouble(), nullptr);
                }
            }
        }
    });
}

// A zip of the given parts (name -> content), stored deflated.
inline void writeZip(const QString& path, const std::map<QString, QByteArray>& parts)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        throw std::runtime_error("cannot create " + path.toStdString());
    for (const auto& [name, content] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, content.constData(), unsigned(content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// The smallest workbook Excel opens: one sheet whose sheetData is given, optional shared
// strings, styles and workbook properties.
inline void writeHandMadeXlsx(const QString& path, const QByteArray& sheetData, const QByteArray& sharedStrings = {},
                              const QByteArray& styles = {}, const QByteArray& workbookPr = {})
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::map<QString, QByteArray> parts;
    parts["[Content_Types].xml"] = "<?xml version=\"1.0\"?><Types "
                                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    parts["_rels/.rels"] = "<?xml version=\"1.0\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                           "</Relationships>";
    parts["xl/workbook.xml"] = "<?xml version=\"1.0\"?><workbook " + ns + " xmlns:r=\"" + rel + "\">" + workbookPr
        + "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    QByteArray rels = "<?xml version=\"1.0\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts["xl/sharedStrings.xml"] = "<?xml version=\"1.0\"?><sst " + ns + ">" + sharedStrings + "</sst>";
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        parts["xl/styles.xml"] = "<?xml version=\"1.0\"?><styleSheet " + ns + ">" + styles + "</styleSheet>";
    }
    parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    parts["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>";
    writeZip(path, parts);
}

// A legacy .xls written by python3-xlwt: the script gets the module as xlwt and the file name as
// path, and fills the sheet ws of workbook wb.
inline void writeXls(const QString& path, const QString& script)
{
    const QString program = QStringLiteral("import xlwt, datetime\n"
                                           "wb = xlwt.Workbook(encoding='utf-8')\n"
                                           "ws = wb.add_sheet('Sheet1')\n"
                                           "path = %1\n%2\nwb.save(path)\n")
                                .arg(QStringLiteral("'%1'").arg(path), script);
    QProcess python;
    // Debian's own interpreter, which python3-xlwt installs into.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        throw std::runtime_error("python3-xlwt could not write " + path.toStdString() + ": "
                                 + python.readAllStandardError().toStdString());
}

// A template at path with the rows of ININF.
inline void writeTemplate(const QString& path, const QList<TemplateColumn>& columns, const QString& table = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    createImportTemplate(path);
    db::Database database = db::Database::open(path);
    for (const TemplateColumn& column : columns) {
        database.prepare(u"INSERT INTO ININF(Field, XColTitle, XCol, FTableName) VALUES(?, ?, ?, ?)")
            .bindAll({column.field, column.columnTitle, column.sheetColumn, column.fixedValue})
            .execute();
    }
    database.prepare(u"INSERT INTO TINF(Caption, TableName) VALUES(?, ?)").bindAll({QStringLiteral("测试模版"), table}).execute();
}

} // namespace kv::test
