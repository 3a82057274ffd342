/*
 * Keeps one window-opening function registered by the program and calls it for each exchange
 * request; while none is registered, the session shows message 9101 instead.
 */
#include "framework/grids/ExcelExchange.h"

#include "framework/session/UCanYinPublic.h"

namespace kv {

namespace {

ExcelExchangeOpener& registeredOpener()
{
    static ExcelExchangeOpener opener;
    return opener;
}

} // namespace

void registerExcelExchange(ExcelExchangeOpener opener)
{
    registeredOpener() = std::move(opener);
}

void openExcelExchange(TCanYinPublic& session, const ExcelExchangeRequest& request)
{
    // An empty function counts as not registered.
    if (!registeredOpener()) {
        session.ShowMessageCode(QStringLiteral("9101"));
        return;
    }
    registeredOpener()(request);
}

} // namespace kv
