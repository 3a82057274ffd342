#pragma once
// The main-database kinds 1 and 3 on PostgreSQL through kv_pg: each import statement runs alone in
// a read-only transaction that is rolled back afterwards.
#include "sms/PgSession.h"

#include <memory>

namespace kv::sms {

// Throws pg::PgError when the server cannot be reached.
std::unique_ptr<PgSession> connectPostgres(const PgConnectionValues& values);

} // namespace kv::sms
