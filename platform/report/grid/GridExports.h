#pragma once
// A grid as a Word document (RTF), a web page (HTML) or a text file (tab-separated), each with a
// caption row and every row of the grid as the grid shows it; the spreadsheet is exportToXlsx.
#include "report/grid/GridContent.h"

namespace kv::report {

// Each writes the file whole, replacing it; throws ExportError (XlsxExport.h) when it cannot.
void exportToRtf(const GridContent& content, const QString& fileName);
void exportToHtml(const GridContent& content, const QString& fileName, const QString& title = {});
void exportToText(const GridContent& content, const QString& fileName);

// The name an export of a kind is written under: the chosen name when its last three characters
// are the kind's extension (any letter case), else the name with "." and the extension.
QString exportFileName(const QString& chosen, const QString& extension);

} // namespace kv::report
