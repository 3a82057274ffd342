#pragma once
// Turns client SQL in the Jet dialect into SQLite SQL with Jet's results, for one schema.
#include "db/Catalog.h"

#include <QString>
#include <stdexcept>

namespace kv::db {

class JetSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Translates one statement. Throws JetSyntaxError for text it cannot read.
QString translateJet(QStringView jetSql, const Catalog& catalog);

} // namespace kv::db
