#pragma once
// Reads one Jet SQL statement into a tree; throws JetSyntaxError for text it cannot read.
#include "db/JetSqlTree.h"

#include <QStringView>

namespace kv::db::jetsql {

Statement parseStatement(QStringView sql);

} // namespace kv::db::jetsql
