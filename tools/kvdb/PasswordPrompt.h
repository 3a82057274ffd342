#pragma once
// Asks for a new password on the terminal without echoing it, twice, as passwd does.
#include <QString>

#include <optional>

namespace kv {

// Reads from the controlling terminal; without one (a pipe), two lines of standard input.
// nullopt when the two entries differ, are empty or the input ended; why is written to reason.
std::optional<QString> askNewPassword(const QString& prompt, QString* reason);

} // namespace kv
