/*
 * Sends page models to one print target chosen for the whole program. A function-local shared
 * pointer holds the target passed to setPrintTarget, and printTarget returns it or, when none is
 * set, a static SystemPrinterTarget. The system target paints through a QPrinter, optionally after
 * a print dialog. The PDF target writes each job to its file and records the job for inspection.
 */
#include "report/template/PrintTarget.h"

#include "report/template/PagePainter.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kv::report {

namespace {

std::shared_ptr<PrintTarget>& currentTarget()
{
    static std::shared_ptr<PrintTarget> target;
    return target;
}

PrintResult paintOnto(const PageModel& model, QPrinter& printer)
{
    // Full-page mode puts the painting origin at the paper's corner, matching the zero margins
    // that paintPages sets.
    printer.setFullPage(true);
    printer.setDocName(model.documentName);
    QString error;
    if (!paintPages(model, printer, &error))
        return {PrintOutcome::Failed, error};
    return {};
}

} // namespace

PrintResult SystemPrinterTarget::print(const PageModel& model, QWidget* parent, bool withDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    if (withDialog) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return {PrintOutcome::Cancelled, {}};
        return paintOnto(model, printer);
    }
    // Without a dialog, a missing default printer gives NoPrinter before anything is painted.
    const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    if (printerInfo.isNull())
        return {PrintOutcome::NoPrinter, {}};
    printer.setPrinterName(printerInfo.printerName());
    return paintOnto(model, printer);
}

PrintResult PdfFileTarget::print(const PageModel& model, QWidget*, bool withDialog)
{
    // The job is counted and its dialog flag kept even when writing fails; no dialog is ever
    // shown.
    ++m_jobs;
    m_lastWithDialog = withDialog;
    QString error;
    if (!writePdf(model, m_path, &error))
        return {PrintOutcome::Failed, error};
    return {};
}

PrintTarget& printTarget()
{
    static SystemPrinterTarget system;
    PrintTarget* chosen = currentTarget().get();
    return chosen ? *chosen : system;
}

void setPrintTarget(std::shared_ptr<PrintTarget> target)
{
    currentTarget() = std::move(target);
}

} // namespace kv::report
