#pragma once
// The transfer's questions as the console's window asks them: the registration dialog and
// message boxes.
#include "transfer/core/TransferPrompts.h"

#include "ui/Interaction.h"

class QWidget;

namespace kv::server::transfer {

class TransferWindowPrompts : public TransferPrompts {
public:
    TransferWindowPrompts(Interaction interaction, QWidget* parent) : m_interaction(std::move(interaction)), m_parent(parent) {}

    std::optional<RegistrationEntry> askRegistration(const QString& guid, const RegistrationEntry& previous) override;
    void showMessage(const QString& text) override;

private:
    Interaction m_interaction;
    QWidget* m_parent;
};

} // namespace kv::server::transfer
