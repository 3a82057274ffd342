#pragma once
// New rows for the head office in column form (remote::Delta::insertedParts): a result's rows
// copied column by column into the fields of the head office's table, in parts of about a
// thousand rows, without a value object per cell where the two sides' types agree.
#include "transfer/core/StepSupport.h"

namespace kv::server::transfer {

inline constexpr qsizetype UploadPartRows = 1000;

// The delta that inserts every row of source: the named fields ("name" or "to=from", as
// FieldMapping takes them) from its columns, and the fixed fields with one value for every row.
// targetFields are those of a result read from the head office's table; a name either side lacks
// is a StepError. The delta's fields are the fixed ones, then the named ones.
remote::Delta columnInserts(const Rows& source, const QList<remote::FieldDef>& targetFields, const QStringList& names,
                            const FieldValues& fixed, qsizetype partRows = UploadPartRows);

} // namespace kv::server::transfer
