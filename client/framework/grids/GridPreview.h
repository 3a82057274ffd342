#pragma once
// The print preview of a grid: the pages as they will print, zoom, page setup, printing on one of
// the system's printers and saving as PDF. Printing on a workstation without any printer says so
// instead of doing nothing.
#include "report/grid/GridPrinter.h"

#include <QDialog>
#include <QPrinter>

class QPrintPreviewWidget;

namespace kv {

class DataGrid;
class TCanYinPublic;

class GridPreviewDialog : public QDialog {
    Q_OBJECT
public:
    GridPreviewDialog(TCanYinPublic& session, report::GridContent content, report::GridPrintOptions options,
                      QWidget* parent = nullptr);
    ~GridPreviewDialog() override;

    QPrinter& printer() { return m_printer; }
    QPrintPreviewWidget* preview() const { return m_preview; }

    // The toolbar's commands, callable without clicks.
    void print();
    void savePdf();
    void pageSetup();

    // Writes the pages into a PDF file; false when the file cannot be written.
    static bool writePdf(const report::GridPrinter& pages, const QPageLayout& layout, const QString& fileName);

private:
    TCanYinPublic& m_session;
    report::GridPrinter m_pages;
    QPrinter m_printer;
    QPrintPreviewWidget* m_preview = nullptr;
};

// The preview of what grid shows, titled title, with pageHeader (title when empty) atop each page.
void previewGrid(TCanYinPublic& session, const DataGrid& grid, const QString& title, QWidget* parent,
                 const QString& pageHeader = {});

} // namespace kv
