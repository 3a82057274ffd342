#pragma once
// A connection to one of the workstation's own databases through the same data module code the
// server runs, so their rows are edited with client datasets and written from the change log.
#include "remote/Connection.h"

#include <memory>

namespace kv {

// Throws remote::RemoteError when the database cannot be greeted.
std::unique_ptr<remote::Connection> connectToLocalDatabase(const QString& path);

} // namespace kv
