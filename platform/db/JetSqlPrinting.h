#pragma once
// The inside of the Jet printer, shared by its statement half (JetSqlPrinter.cpp) and its
// expression half (JetSqlExpressions.cpp).
#include "db/Catalog.h"
#include "db/JetSqlTree.h"
#include "db/JetSqlTypes.h"
#include "db/JetTranslator.h"

#include <QHash>

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kv::db::jetsql {

struct OutputColumn {
    QString name;
    ValueType type = ValueType::Unknown;
    QString sourceQualifier;   // T and c when the column is the plain item T.c
    QString sourceName;
    ColumnType reported;       // the type a result column is reported with (see TranslatedStatement)
};

// A table, derived table or MSysObjects as the clauses of one SELECT see it.
struct Source {
    Name name;   // the alias, or else the table's name
    const CatalogTable* table = nullptr;
    bool derived = false;
    bool stored = false;   // a table of the database (with a rowid), known to the catalog or not
    std::vector<OutputColumn> columns;   // of derived tables and MSysObjects
};

struct Scope {
    const Scope* outer = nullptr;
    std::vector<Source> sources;
    const Source* source(QStringView name) const;
};

// What a column reference stands for; rewritten when it names a derived table's inner alias.
struct Resolution {
    bool found = false;
    ColumnType reported;
    ValueType type = ValueType::Unknown;
    std::optional<QString> rewritten;
    const CatalogColumn* column = nullptr;   // the table's column, when it is one
};

// How tightly the outermost operator of printed SQL binds, in SQLite's order, so that an operand
// is put in parentheses only where SQLite would read it otherwise (deeply nested parentheses
// overflow SQLite's parser).
enum class Precedence { Or, And, Not, Equality, Relational, Additive, Multiplicative, Concatenation, Collate, Unary, Atom };

struct Sql {
    QString text;
    Precedence precedence = Precedence::Atom;
};

// Where an expression stands: a condition takes SQLite's truth values (1 and 0) as they are, a
// value needs Jet's (-1 and 0), and an operand of money arithmetic leaves the rounding to four
// decimals to the whole sum or product it is part of.
enum class Context { Condition, Value, MoneyOperand };

// Positions of an INSERT's target columns, by which values written there are typed.
using Targets = std::vector<ValueType>;

bool sameName(QStringView a, QStringView b);
QString identifier(const Name& name);
const Expr& unparenthesized(const Expr& expr);
bool isAggregate(const QString& lowerName);

inline bool isSystemObjects(const TableRef& source)
{
    return source.kind == TableRef::Kind::Table && sameName(source.name.text, u"MSysObjects");
}

// The name by which the other clauses refer to a table.
inline const Name& visibleName(const TableRef& source) { return source.alias.isEmpty() ? source.name : source.alias; }
// Where the condition on the pivot goes in a crosstab's cell (see CrosstabPlan): client text never
// holds a NUL, so nothing else in the printed SQL can be taken for it.
inline const QChar PivotCondition = QChar(0);
// The operand as SQLite must see it under an operator that binds as tightly as minimum.
QString at(const Sql& sql, Precedence minimum);

class Printer {
public:
    explicit Printer(const Catalog& catalog) : m_catalog(catalog) {}

    TranslatedStatement translate(const Statement& statement);
    const QHash<QString, QString>& functionSpellings() const { return m_spellings; }

private:
    // --- statements and selects (JetSqlPrinter.cpp) -----------------------------------------
    QString statement(const Statement& statement);
    QList<ColumnType> resultTypes(const Statement& statement);
    ValueType targetType(const CatalogTable* table, QStringView column) const;
    QString insert(const Statement& statement);
    Scope targetScope(const Statement& statement, const CatalogTable* table) const;
    QString targetTable(const Statement& statement) const;
    QString whereClause(const ExprPtr& where, const Scope& scope);
    QString assignedColumn(const Assignment& assignment, const Scope& scope) const;
    QString update(const Statement& statement);
    QString remove(const Statement& statement);

    // --- action queries over joins, make-table queries and crosstabs (JetSqlActions.cpp) ----
    Scope changeScope(const Statement& statement);
    QString updateJoin(const Statement& statement);
    QString removeJoin(const Statement& statement);
    TranslatedStatement makeTable(const Statement& statement);
    TranslatedStatement crosstab(const Statement& statement);
    QString crosstabValues(const Statement& statement, const Scope& scope);
    TranslatedStatement fixedColumns(const Statement& statement, const TranslatedStatement& plan, const Scope& scope);

    QString select(const Select& select, const Scope* outer, const Targets& targets = {});
    QString compound(const Select& select, const Scope* outer, const Targets& targets);
    QString orderBy(const Select& select, const SelectCore* first, const Scope& scope);
    QString orderTerm(const Expr& term, const SelectCore* core, const Scope& scope);
    std::optional<size_t> itemNamedBy(const Expr& term, const SelectCore& core, const Scope& scope);
    ValueType itemType(const SelectCore& core, size_t index, const Scope& scope);
    QString core(const SelectCore& core, const Scope& scope, const Targets& targets, bool deduplicated);
    QString sources(const SelectCore& core, const Scope& scope);
    QString fromClause(const std::vector<TableRefPtr>& from, const Scope& scope);
    QString fromAndWhere(const SelectCore& core, const Scope& scope);
    QString grouping(const SelectCore& core, const Scope& scope);
    bool isDistinct(const SelectCore& core, const Scope& scope);
    std::optional<QStringList> distinctRowKeys(const SelectCore& core, const Scope& scope);
    bool showsAllOf(const SelectCore& core, const Scope& scope, QStringList& shown);
    QString selectList(const SelectCore& core, const Scope& scope, const Targets& targets, bool deduplicated);
    QString selectItem(const SelectItem& item, const QString& name, ValueType target, const Scope& scope,
                       bool deduplicated);
    bool needsCaselessDuplicates(const SelectItem& item, const Scope& scope, bool deduplicated);
    QString itemExpression(const SelectItem& item, ValueType target, const Scope& scope, bool caseless);
    QString itemName(const SelectCore& core, size_t index) const;
    QString tableRef(const TableRef& source, const Scope& scope);
    Scope scopeOf(const SelectCore& core, const Scope* outer);
    void addSources(const TableRef& source, const Scope* outer, Scope& scope);
    const std::vector<OutputColumn>& outputColumns(const Select& select, const Scope* outer);
    void appendOutput(const SelectCore& core, size_t index, const Scope& scope, std::vector<OutputColumn>& columns);

    // TOP n with ORDER BY gives the rows tied with the last one too.
    bool tiesImpossible(const Select& select, const SelectCore& core, const Scope& scope);
    std::optional<QString> topWithTies(const Select& select, const SelectCore& core, const Scope& scope,
                                       const Targets& targets);
    QString topCount(const SelectCore& core, const QString& rows, const Scope& scope);
    QString limit(const SelectCore& core, const QString& selected, const Scope& scope);

    // --- names and types (JetSqlExpressions.cpp) --------------------------------------------
    ColumnType reportedType(const Expr& expr, const Scope& scope);
    ColumnType aggregateType(const Expr& expr, const Scope& scope);
    Resolution resolve(const Expr& column, const Scope& scope);
    const Source* sourceOf(const Name& qualifier, const Name& column, const Scope& scope) const;
    int sourcesWith(const Name& column, const Scope& scope) const;   // how many sources have that column
    void shownSources(const Expr& expr, const Scope& scope, QStringList& shown, bool& aggregated) const;
    Resolution innerAlias(const Expr& column, const Scope& scope) const;
    bool isTextColumn(const Expr& expr, const Scope& scope);
    ValueType typeOf(const Expr& expr, const Scope& scope);
    ValueType computedType(const Expr& expr, const Scope& scope);
    ValueType functionType(const Expr& call, const Scope& scope);
    ValueType bitwiseType(const Expr& expr, const Scope& scope);

    // --- expressions (JetSqlExpressions.cpp) ------------------------------------------------
    bool isPredicate(const Expr& expr, const Scope& scope);
    bool isBitwise(const Expr& expr, const Scope& scope);
    Sql expr(const Expr& expr, const Scope& scope, Context context);
    Sql value(const Expr& expr, const Scope& scope) { return this->expr(expr, scope, Context::Value); }
    Sql condition(const Expr& expr, const Scope& scope) { return this->expr(expr, scope, Context::Condition); }
    Sql written(const Expr& expr, ValueType target, const Scope& scope);
    Sql compared(const Expr& expr, ValueType other, const Scope& scope);
    QString asText(const Expr& expr, const Scope& scope);
    Sql collated(const Sql& sql, const char* collation) const;
    Sql column(const Expr& column, const Scope& scope);
    Sql function(const Expr& call, const Scope& scope);
    Sql aggregate(const Expr& call, const Scope& scope);
    Sql jetFunction(const Expr& call, const Scope& scope);
    Sql concat(const Expr& concat, const Scope& scope);
    Sql binary(const Expr& binary, const Scope& scope, Context context);
    Sql arithmetic(const Expr& binary, const Scope& scope);
    Sql comparison(const Expr& comparison, const Scope& scope);
    Sql logical(const Expr& list, const Scope& scope);
    Sql bitwise(const Expr& list, const Scope& scope);
    Sql negation(const Expr& negation, const Scope& scope);
    void checkComparable(const Expr& a, const Expr& b, const Scope& scope);
    Sql comparand(const Expr& expr, ValueType other, const Scope& scope);
    Sql arithmeticOperand(const Expr& operand, ValueType other, const Scope& scope, Context context);
    Sql like(const Expr& like, const Scope& scope);
    Sql between(const Expr& between, const Scope& scope);
    Sql inList(const Expr& in, const Scope& scope);
    Sql inSelect(const Expr& in, const Scope& scope);
    Sql membershipOperand(const Expr& operand, ValueType itemType, const Scope& scope);

    const Catalog& m_catalog;
    std::map<const Select*, std::vector<OutputColumn>> m_outputs;
    std::unordered_map<const Expr*, ValueType> m_types;   // each node stands in one scope
    QHash<QString, QString> m_spellings;
    bool m_inCell = false;   // printing a crosstab's cell: aggregates take the pivot's condition
};

} // namespace kv::db::jetsql
