#pragma once
// The column kinds of Jet tables, and how each is declared in our SQLite files.
//
// The declared type keeps the kind readable and chooses SQLite's affinity:
//   AutoNumber  INTEGER PRIMARY KEY AUTOINCREMENT (the column named in the primary key)
//   Byte        BYTE_INT          Integer   SHORT_INT        Long     LONG_INT
//   Single      SINGLE_REAL       Double    DOUBLE_REAL      Currency CURRENCY_REAL
//   DateTime    DATETIME_REAL     YesNo     YESNO            Binary   OLE_BLOB
//   Text        VARCHAR(n)        Memo      MEMO_TEXT
// Date-times are REAL days since 1899-12-30 (see text/JetDate.h); money is REAL rounded to four
// decimals; booleans are integers, any non-zero value being true.
#include <QString>

namespace kv::db {

enum class JetKind {
    Unknown,    // expression columns and anything not declared by our schema
    AutoNumber,
    Byte,
    Integer,
    Long,
    Single,
    Double,
    Currency,
    DateTime,
    YesNo,
    Text,
    Memo,
    Binary,
};

struct ColumnType {
    JetKind kind = JetKind::Unknown;
    int width = 0;   // characters, for Text only
    bool operator==(const ColumnType&) const = default;
};

// The declared type for a kind ("VARCHAR(50)", "CURRENCY_REAL", ...). AutoNumber gives "INTEGER".
QString declaredType(ColumnType type);

// Reads a declared type back. isIntegerPrimaryKey: the column is the table's INTEGER PRIMARY KEY.
ColumnType columnTypeFromDeclared(QStringView declared, bool isIntegerPrimaryKey = false);

// AutoNumber, Byte, Integer and Long: whole numbers.
bool isIntegerKind(JetKind kind);
// The integer kinds plus Single, Double and Currency; not DateTime or YesNo, though both are
// stored as numbers.
bool isNumericKind(JetKind kind);
// Text and Memo.
bool isTextKind(JetKind kind);

} // namespace kv::db
