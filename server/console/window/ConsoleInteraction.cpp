#include "ConsoleInteraction.h"

namespace kv::server {

Interaction consoleInteraction()
{
    Interaction interaction;
    interaction.prompter = std::make_shared<MessageBoxPrompter>(MessageBoxPrompter::Preselected::No);
    return interaction;
}

} // namespace kv::server
