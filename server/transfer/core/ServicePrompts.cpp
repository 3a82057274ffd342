/*
 * Answers the transfer's prompts when there is no console. A registration request writes a log
 * line pointing to the console window and yields no entry, and messages go to the service log with
 * a prefix.
 */
#include "transfer/core/ServicePrompts.h"

#include "appserver/ServiceLog.h"

namespace kv::server::transfer {

std::optional<RegistrationEntry> ServicePrompts::askRegistration(const QString&, const RegistrationEntry&)
{
    ServiceLog::write(QStringLiteral("branch transfer: this server is not registered at its head office; "
                                     "register it once in the console window (kvserver without --service)"));
    return std::nullopt;
}

void ServicePrompts::showMessage(const QString& text)
{
    ServiceLog::write(QStringLiteral("branch transfer: %1").arg(text));
}

} // namespace kv::server::transfer
