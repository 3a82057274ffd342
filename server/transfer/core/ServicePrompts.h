#pragma once
// The transfer's questions where nobody sits at the console (the service): messages go to the
// service's log, and no registration is possible (a server registers in its window once).
#include "transfer/core/TransferPrompts.h"

namespace kv::server::transfer {

class ServicePrompts : public TransferPrompts {
public:
    std::optional<RegistrationEntry> askRegistration(const QString& guid, const RegistrationEntry& previous) override;
    void showMessage(const QString& text) override;
};

} // namespace kv::server::transfer
