#pragma once
// Reading a result with the SQLite C API alone: every value in its stored type, the floor the
// benchmarks measure our own layers against.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QtGlobal>

namespace kv::bench {

// Steps the statement to its end and returns the number of rows.
inline int readAllRows(sqlite3_stmt* statement)
{
    qint64 sum = 0;
    int rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(statement, column); break;
            case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(statement, column)); break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
                sum += sqlite3_column_bytes(statement, column);
                break;
            default: break;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

} // namespace kv::bench
