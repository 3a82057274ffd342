#pragma once
// What the transfer asks of the people at the console: the registration dialog and the messages
// they must see. The window answers with dialogs; a service, with nobody to ask, logs the
// messages and registers nothing.
#include "transfer/core/BranchRegistration.h"

#include <QString>

#include <optional>

namespace kv::server::transfer {

class TransferPrompts {
public:
    virtual ~TransferPrompts() = default;
    // The registration dialog for the identity guid, showing what was typed before; nullopt when
    // it was closed without registering. Its own checks (registrationEntryProblem) are done.
    virtual std::optional<RegistrationEntry> askRegistration(const QString& guid, const RegistrationEntry& previous) = 0;
    virtual void showMessage(const QString& text) = 0;
};

} // namespace kv::server::transfer
