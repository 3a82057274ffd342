#pragma once
// Types of a SELECT's aggregate columns as Jet gives them (Sum of a money column is money, Count is
// a whole number), which SQLite does not report for expressions.
#include "db/Catalog.h"

#include <QStringView>

#include <optional>
#include <vector>

namespace kv::server {

// One entry per result column: the type when the column is an aggregate of a known column (Sum,
// Min, Max, First, Last, or Nz, Abs or Round around one), Count or Avg; nullopt otherwise, and for
// every column when the text cannot be read or its positions are not certain.
std::vector<std::optional<db::ColumnType>> aggregateColumnTypes(QStringView jetSql, const db::Catalog& catalog,
                                                                int resultColumnCount);

} // namespace kv::server
