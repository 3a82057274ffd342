#pragma once
// Fills a template with data and lays its bands out into pages.
//
// Page 1 starts with the title, every page with the page header; then the master header, the
// master band once per row of its dataset (the main dataset unless the band names another),
// the master footer and the summary. A band that does not fit above the page footer starts a new
// page; the page footer sits at the bottom of each page. On roll paper (continuous) there is one
// page, as long as its content, with the page footer right after the summary.
//
// Fields of the master band's dataset read the row being printed (its first row before the rows,
// its last row after them); fields of other datasets read their current row.
#include "report/template/Expression.h"
#include "report/template/PageModel.h"
#include "report/template/PrintTemplate.h"

namespace kv::report {

PageModel layoutReport(const PrintTemplate& printTemplate, const ReportData& data);

} // namespace kv::report
