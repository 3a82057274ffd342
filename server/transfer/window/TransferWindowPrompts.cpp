/*
 * Answers the transfer's prompts with the console's dialogs: the registration dialog runs modally
 * and gives back its entry only when accepted, and messages appear as information boxes under the
 * application title.
 */
#include "transfer/window/TransferWindowPrompts.h"

#include "transfer/window/URegFD.h"

#include "core/ServerTexts.h"

namespace kv::server::transfer {

std::optional<RegistrationEntry> TransferWindowPrompts::askRegistration(const QString& guid,
                                                                        const RegistrationEntry& previous)
{
    TFrmRegFD dialog(guid, previous, *m_interaction.prompter, m_parent);
    if (m_interaction.modalRunner->run(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.entry();
}

void TransferWindowPrompts::showMessage(const QString& text)
{
    m_interaction.prompter->inform(texts::ApplicationTitle, text);
}

} // namespace kv::server::transfer
