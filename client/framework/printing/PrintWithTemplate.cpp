/*
 * Checks the template number, prepares a print template window for it, and then either prints the
 * default template at once or shows the window modally. installTemplatePrinting routes the
 * session's printWithTemplate hook to this path.
 */
#include "framework/printing/PrintWithTemplate.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/printing/TemplateFolder.h"
#include "framework/printing/UPrintDesign.h"

#include <stdexcept>

namespace kv {

void runPrintTemplate(TCanYinPublic& session, const PrintRequest& request)
{
    // The number is checked before any window is built.
    if (!isTemplateNumber(request.templateNumber))
        throw std::invalid_argument("a template number is a whole number: " + request.templateNumber.toStdString());
    TFrmPrintDesign window(session);
    window.setRequest(request);
    window.PrepareForForm(request.templateNumber);
    if (request.direct)
        window.PrintDefault();
    else
        session.runModal(window);
}

void installTemplatePrinting(TCanYinPublic& session)
{
    // The hook captures the session by reference and is stored in that same session.
    session.dialogs().printWithTemplate = [&session](const PrintRequest& request) { runPrintTemplate(session, request); };
}

} // namespace kv
