#pragma once
// Printing through a template number, as a calling window asks for it: directly with the number's
// default template, or through the print template window.
#include "framework/session/PrintRequest.h"

namespace kv {

class TCanYinPublic;

// The number must be a whole number (std::invalid_argument otherwise: callers build it).
void runPrintTemplate(TCanYinPublic& session, const PrintRequest& request);
// Makes the session's PrintWithTemplate print through the templates.
void installTemplatePrinting(TCanYinPublic& session);

} // namespace kv
