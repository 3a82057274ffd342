#include "schema/SaveLogSchema.h"

namespace kv::schema {

Table saveLogTable()
{
    return {SaveLogTableName,
            {text("SaveKey", 32).key(), text("Station", 100), text("Operator", 50), dateTime("SavedAt"),
             longInt("Outcome"), binary("Answer")},
            {index({"SavedAt"})}};
}

} // namespace kv::schema
