#pragma once
// The desktop as the console uses it: message boxes whose questions preselect No, since every
// question the console asks ends clients' connections.
#include "ui/Interaction.h"

namespace kv::server {

Interaction consoleInteraction();

} // namespace kv::server
