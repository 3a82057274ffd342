#pragma once
// Where printed pages go: the system's printers (CUPS) in the programs, a PDF file in tests and on
// machines without a printer. One target serves the whole program and tests replace it.
#include "report/template/PageModel.h"

#include <QString>

#include <memory>

class QWidget;

namespace kv::report {

enum class PrintOutcome { Printed, Cancelled, NoPrinter, Failed };

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::Printed;
    QString error;   // for Failed
};

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    // With a dialog the user picks the printer (or a PDF file) first; without one the pages go
    // to the default printer.
    virtual PrintResult print(const PageModel& model, QWidget* parent, bool withDialog) = 0;
};

// The system's printers through Qt's print dialog and CUPS.
class SystemPrinterTarget : public PrintTarget {
public:
    PrintResult print(const PageModel& model, QWidget* parent, bool withDialog) override;
};

// Writes every print job to one PDF file, replacing the previous one.
class PdfFileTarget : public PrintTarget {
public:
    explicit PdfFileTarget(QString path) : m_path(std::move(path)) {}
    PrintResult print(const PageModel& model, QWidget* parent, bool withDialog) override;

    const QString& path() const { return m_path; }
    int jobs() const { return m_jobs; }
    bool lastJobHadDialog() const { return m_lastWithDialog; }

private:
    QString m_path;
    int m_jobs = 0;
    bool m_lastWithDialog = false;
};

// The program's target; the system's printers unless one was set.
PrintTarget& printTarget();
void setPrintTarget(std::shared_ptr<PrintTarget> target);   // null: the system's printers again

} // namespace kv::report
