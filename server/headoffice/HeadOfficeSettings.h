#pragma once
// Where the head office's database is, from the settings store (the 0600 file that holds every
// password of an outside service): "SOFTWARE\Tarnel\HeadOffice" PgHost (a host, or the folder of
// the server's socket for peer authentication), PgPort, PgDatabase, PgUser, PgPassword. The
// password is never logged.
#include "pg/ConnectionValues.h"

namespace kv::headoffice {

inline constexpr char HeadOfficeKeyPath[] = "SOFTWARE\\Tarnel\\HeadOffice";
// The database when PgDatabase is empty.
inline constexpr char DefaultDatabaseName[] = "kv_headoffice";

pg::ConnectionValues headOfficeDatabase();

} // namespace kv::headoffice
