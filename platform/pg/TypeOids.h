#pragma once
// The type numbers of PostgreSQL's built-in types that results are converted by (pg_type.oid;
// fixed for every server version).
namespace kv::pg::oid {

inline constexpr unsigned Bool = 16;
inline constexpr unsigned Bytea = 17;
inline constexpr unsigned Int8 = 20;
inline constexpr unsigned Int2 = 21;
inline constexpr unsigned Int4 = 23;
inline constexpr unsigned Text = 25;
inline constexpr unsigned ObjectId = 26;
inline constexpr unsigned Float4 = 700;
inline constexpr unsigned Float8 = 701;
inline constexpr unsigned Date = 1082;
inline constexpr unsigned Time = 1083;
inline constexpr unsigned Timestamp = 1114;
inline constexpr unsigned TimestampTz = 1184;
inline constexpr unsigned Numeric = 1700;

} // namespace kv::pg::oid
