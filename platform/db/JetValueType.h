#pragma once
// What the translator knows of a value's type in Jet SQL; Unknown leaves Jet's rules to the values.
namespace kv::db {

enum class JetValueType {
    Unknown,
    Null,
    Boolean,
    Integer,
    Real,
    Currency,
    DateTime,
    Text,
    Binary,
    OfFirstArgument,   // a function's result: the type of its first argument (Int, Abs, Round)
};

} // namespace kv::db
