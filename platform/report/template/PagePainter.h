#pragma once
// Paints laid-out pages with QPainter: onto a printer, a PDF file, an image or a preview.
#include "report/template/PageModel.h"

#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace kv::report {

// Paints page with its top-left corner at origin (device pixels), dotsPerMm device pixels to
// the millimetre. Texts are clipped to their boxes.
void paintPage(QPainter& painter, const Page& page, QPointF origin, double dotsPerMm);

// The page on white at dpi dots per inch.
QImage renderPage(const Page& page, double dpi);

// Every page onto a paged device (a QPrinter or QPdfWriter) whose painting has not begun; each
// page gets its own size, so roll paper comes out as long as its content. False with the reason
// when the device cannot be painted on.
bool paintPages(const PageModel& model, QPagedPaintDevice& device, QString* error = nullptr);

// The pages as a PDF file.
bool writePdf(const PageModel& model, const QString& path, QString* error = nullptr);

} // namespace kv::report
