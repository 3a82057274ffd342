#pragma once
// The statement tree the Jet parser builds and the SQLite printer walks.
#include <QString>

#include <memory>
#include <vector>

namespace kv::db::jetsql {

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

// A name as written: bracketed names keep their brackets when printed.
struct Name {
    QString text;
    bool bracketed = false;
    bool isEmpty() const { return text.isEmpty(); }
};

enum class ExprKind {
    Number,      // text: the digits as written
    String,      // text: the value
    Date,        // text: the #...# content
    Boolean,     // flag: true or false
    Null,
    Parameter,   // index: 1-based position among the parameters of the statement
    Column,      // qualifier (may be empty) and name
    Star,        // the * of Count(*)
    Function,    // name and children as arguments
    Negate,      // unary minus, child 0
    Not,         // child 0
    Binary,      // op; children 0 and 1
    Concat,      // &, two or more children
    And,         // two or more children
    Or,          // two or more children
    Xor,         // two or more children, taken from the left
    Eqv,         // two or more children, taken from the left
    Imp,         // two or more children, taken from the left
    IsNull,      // child 0; flag: IS NOT NULL
    Like,        // children 0 and 1; flag: NOT LIKE
    Between,     // children 0, 1, 2; flag: NOT BETWEEN
    InList,      // child 0 and the list; flag: NOT IN
    InSelect,    // child 0 and select; flag: NOT IN
    Exists,      // select
    Subquery,    // select, as a value
    Paren,       // child 0
};

enum class BinaryOp { Add, Subtract, Multiply, Divide, IntDivide, Mod, Eq, Ne, Lt, Le, Gt, Ge };

struct Expr {
    ExprKind kind = ExprKind::Null;
    BinaryOp op = BinaryOp::Add;
    QString text;
    Name qualifier;
    Name name;
    bool flag = false;
    int index = 0;
    int depth = 1;   // height of this subtree with its sub-queries, bounded by the parser
    std::vector<ExprPtr> children;
    SelectPtr select;
};

struct SelectItem {
    ExprPtr expr;        // null for * and T.*
    Name starQualifier;  // T of T.*
    Name alias;
    bool isStar() const { return !expr; }
};

enum class JoinKind { Inner, Left, Right };

struct TableRef;
using TableRefPtr = std::unique_ptr<TableRef>;

struct TableRef {
    enum class Kind { Table, Derived, Join, Paren };
    Kind kind = Kind::Table;
    Name name;            // Table
    Name alias;           // Table, Derived
    SelectPtr derived;    // Derived
    JoinKind join = JoinKind::Inner;
    TableRefPtr left;     // Join; Paren holds its content here
    TableRefPtr right;    // Join
    ExprPtr on;           // Join
    int depth = 1;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

// One SELECT of a UNION, or a parenthesised SELECT statement used as one.
struct SelectCore {
    SelectPtr parenthesized;   // (SELECT ...) as a branch; the fields below are then unused
    bool distinct = false;
    bool distinctRow = false;
    ExprPtr top;               // TOP n
    bool topPercent = false;   // TOP n PERCENT
    Name into;                 // SELECT ... INTO: the table a make-table query creates
    std::vector<SelectItem> items;
    std::vector<TableRefPtr> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct Select {
    std::vector<SelectCore> cores;
    std::vector<bool> unionAll;   // between cores[i] and cores[i + 1]
    std::vector<OrderItem> orderBy;
    int depth = 1;
};

struct Assignment {
    Name qualifier;
    Name column;
    ExprPtr value;
};

// TRANSFORM value SELECT ... PIVOT pivot [IN (columns)].
struct Crosstab {
    ExprPtr value;
    ExprPtr pivot;
    std::vector<ExprPtr> columns;   // the IN list; empty when the pivot's values decide
};

struct Statement {
    enum class Kind { Select, Insert, Update, Delete, Crosstab };
    Kind kind = Kind::Select;
    SelectPtr select;                 // Select, Crosstab; Insert from a SELECT
    Name table;                       // Insert; Update and Delete of one table
    Name alias;                       // Update, Delete of one table
    std::vector<TableRefPtr> from;    // Update and Delete over a join or several tables
    Name target;                      // T of DELETE T.* FROM ...
    Crosstab crosstab;
    std::vector<Name> columns;        // Insert; empty when not listed
    std::vector<ExprPtr> values;      // Insert ... VALUES
    std::vector<Assignment> assignments;   // Update
    ExprPtr where;                    // Update, Delete
};

} // namespace kv::db::jetsql
