#include "db/JetSqlPrinter.h"

#include "db/JetFunctions.h"
#include "db/JetTranslator.h"
#include "text/JetDate.h"
#include "text/SqlText.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <optional>

namespace kv::db::jetsql {

namespace {

// What the printer needs to know of a value's type; Unknown leaves Jet's rules to SQLite's.
enum class ValueType { Unknown, Null, Boolean, Integer, Real, Currency, DateTime, Text, Binary };

ValueType valueTypeOf(JetKind kind)
{
    switch (kind) {
    case JetKind::AutoNumber:
    case JetKind::Byte:
    case JetKind::Integer:
    case JetKind::Long:
        return ValueType::Integer;
    case JetKind::Single:
    case JetKind::Double:
        return ValueType::Real;
    case JetKind::Currency:
        return ValueType::Currency;
    case JetKind::DateTime:
        return ValueType::DateTime;
    case JetKind::YesNo:
        return ValueType::Boolean;
    case JetKind::Text:
    case JetKind::Memo:
        return ValueType::Text;
    case JetKind::Binary:
        return ValueType::Binary;
    case JetKind::Unknown:
        break;
    }
    return ValueType::Unknown;
}

bool isFractional(ValueType type)
{
    return type == ValueType::Real || type == ValueType::Currency || type == ValueType::DateTime;
}

// The type of a product or sum of two numbers.
ValueType numericType(ValueType left, ValueType right)
{
    using enum ValueType;
    if (left == Null || right == Null)
        return Null;
    const auto isNumber = [](ValueType t) { return t == Boolean || t == Integer || isFractional(t); };
    if (!isNumber(left) || !isNumber(right))
        return Unknown;
    if (left == Real || right == Real || left == DateTime || right == DateTime)
        return Real;
    if (left == Currency || right == Currency)
        return Currency;
    return Integer;
}

// Date plus or minus a number is a date, as is date plus date (a day plus a time of day); the
// difference of two dates is a number of days.
ValueType arithmeticType(BinaryOp op, ValueType left, ValueType right)
{
    using enum ValueType;
    switch (op) {
    case BinaryOp::Add:
        if (left == Text && right == Text)
            return Text;
        [[fallthrough]];
    case BinaryOp::Subtract:
        if (left == Null || right == Null)
            return Null;
        if (left == DateTime && right == DateTime)
            return op == BinaryOp::Add ? DateTime : Real;
        if (left == DateTime || right == DateTime)
            return DateTime;
        return numericType(left, right);
    case BinaryOp::Multiply:
        return numericType(left, right);
    case BinaryOp::Divide:
        return left == Null || right == Null ? Null : Real;
    case BinaryOp::IntDivide:
    case BinaryOp::Mod:
        return left == Null || right == Null ? Null : Integer;
    default:
        return Boolean;
    }
}

// Result types of the functions whose result type does not follow their first argument.
const QHash<QString, ValueType>& functionTypes()
{
    using enum ValueType;
    static const QHash<QString, ValueType> types = {
        {"now", DateTime}, {"date", DateTime}, {"time", DateTime}, {"dateadd", DateTime},
        {"datevalue", DateTime}, {"timevalue", DateTime}, {"dateserial", DateTime},
        {"cdate", DateTime}, {"format", Text}, {"left", Text}, {"right", Text}, {"mid", Text},
        {"trim", Text}, {"ltrim", Text}, {"rtrim", Text}, {"ucase", Text}, {"lcase", Text},
        {"space", Text}, {"str", Text}, {"cstr", Text}, {"year", Integer}, {"month", Integer},
        {"day", Integer}, {"hour", Integer}, {"minute", Integer}, {"second", Integer},
        {"weekday", Integer}, {"datediff", Integer}, {"datepart", Integer}, {"len", Integer},
        {"instr", Integer}, {"cint", Integer}, {"clng", Integer}, {"sgn", Integer},
        {"count", Integer}, {"cbool", Boolean}, {"isnull", Boolean}, {"val", Real},
        {"cdbl", Real}, {"avg", Real}, {"ccur", Currency},
    };
    return types;
}

// Functions whose result has the type of their first argument.
bool keepsArgumentType(const QString& lowerName)
{
    static const QSet<QString> names = {"int", "fix", "abs", "round", "nz", "sum", "min", "max",
                                        "first", "last"};
    return names.contains(lowerName);
}

bool isJetFunction(const QString& lowerName)
{
    static const QSet<QString> names = [] {
        QSet<QString> lower;
        for (const QString& name : jetFunctionNames())
            lower.insert(name.toLower());
        return lower;
    }();
    return names.contains(lowerName);
}

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Bare names stay bare, so that a misspelt column is an error and never a string; names SQLite
// reserves and names Jet had in brackets are printed in brackets, which SQLite also reads.
QString identifier(const Name& name)
{
    const QByteArray utf8 = name.text.toUtf8();
    if (name.bracketed || sqlite3_keyword_check(utf8.constData(), int(utf8.size())))
        return u'[' + name.text + u']';
    return name.text;
}

// Day numbers are printed as REAL with every digit, so they equal the values bound from QDateTime.
QString dayNumberText(double days)
{
    QString text = sql::number(days);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> dayNumberOf(const QString& dateText)
{
    const auto dateTime = parseJetDateTime(QStringView(dateText).trimmed());
    if (!dateTime)
        return std::nullopt;
    return dayNumberText(toJetDays(*dateTime));
}

const Expr& unparenthesized(const Expr& expr)
{
    const Expr* inner = &expr;
    while (inner->kind == ExprKind::Paren)
        inner = inner->children.front().get();
    return *inner;
}

std::optional<bool> booleanLiteral(const Expr& expr)
{
    const Expr& inner = unparenthesized(expr);
    if (inner.kind != ExprKind::Boolean)
        return std::nullopt;
    return inner.flag;
}

// The MSysObjects rows the clients read: the user tables, Type 1 and Flags 0.
const QString& systemObjectsSql()
{
    static const QString sql = QStringLiteral(
        "SELECT name COLLATE NOCASE AS Name, 1 AS Type, 0 AS Flags FROM sqlite_schema "
        "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    return sql;
}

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
    std::vector<OutputColumn> columns;   // of derived tables and MSysObjects
};

struct Scope {
    const Scope* outer = nullptr;
    std::vector<Source> sources;

    const Source* source(QStringView name) const
    {
        for (const Source& source : sources) {
            if (sameName(source.name.text, name))
                return &source;
        }
        return nullptr;
    }
};

Source tableSource(const Name& name, const CatalogTable* table)
{
    Source source;
    source.name = name;
    source.table = table;
    return source;
}

Source columnsSource(const Name& name, bool derived, std::vector<OutputColumn> columns)
{
    Source source;
    source.name = name;
    source.derived = derived;
    source.columns = std::move(columns);
    return source;
}

std::vector<OutputColumn> systemObjectsColumns()
{
    using enum ValueType;
    std::vector<OutputColumn> columns(3);
    columns[0].name = QStringLiteral("Name"), columns[0].type = Text;
    columns[1].name = QStringLiteral("Type"), columns[1].type = Integer;
    columns[2].name = QStringLiteral("Flags"), columns[2].type = Integer;
    columns[0].reported = ColumnType{JetKind::Text, 255};
    columns[1].reported = columns[2].reported = ColumnType{JetKind::Long};
    return columns;
}

OutputColumn tableColumn(const Source& source, const CatalogColumn& column)
{
    return OutputColumn{column.name, valueTypeOf(column.type.kind), source.name.text, column.name, column.type};
}

std::optional<OutputColumn> columnInSource(const Source& source, QStringView column)
{
    if (source.table) {
        if (const CatalogColumn* found = source.table->column(column))
            return tableColumn(source, *found);
        return std::nullopt;
    }
    for (const OutputColumn& output : source.columns) {
        if (sameName(output.name, column))
            return output;
    }
    return std::nullopt;
}

std::vector<OutputColumn> columnsOf(const Source& source)
{
    if (!source.table)
        return source.columns;
    std::vector<OutputColumn> columns;
    for (const CatalogColumn& column : source.table->columns)
        columns.push_back(tableColumn(source, column));
    return columns;
}

// Aggregates whose result has the type of the column they read.
bool aggregatesAColumn(const QString& lowerName)
{
    static const QSet<QString> names = {"sum", "min", "max", "first", "last"};
    return names.contains(lowerName);
}

// Functions that keep the type of the aggregate they are given.
bool wrapsAnAggregate(const QString& lowerName)
{
    static const QSet<QString> names = {"nz", "abs", "round"};
    return names.contains(lowerName);
}

// What a column reference stands for; rewritten when it names a derived table's inner alias.
struct Resolution {
    ColumnType reported;
    ValueType type = ValueType::Unknown;
    std::optional<QString> rewritten;
};

Resolution resolution(const std::optional<OutputColumn>& column)
{
    return column ? Resolution{column->reported, column->type, std::nullopt} : Resolution{};
}

// Positions of an INSERT's target columns, by which values written there are typed.
using Targets = std::vector<ValueType>;

class Printer {
public:
    explicit Printer(const Catalog& catalog) : m_catalog(catalog) {}

    QString statement(const Statement& statement)
    {
        switch (statement.kind) {
        case Statement::Kind::Select:
            return select(*statement.select, nullptr);
        case Statement::Kind::Insert:
            return insert(statement);
        case Statement::Kind::Update:
            return update(statement);
        case Statement::Kind::Delete:
            return remove(statement);
        }
        return {};
    }

    QList<ColumnType> resultTypes(const Statement& statement)
    {
        QList<ColumnType> types;
        if (statement.kind == Statement::Kind::Select) {
            for (const OutputColumn& column : outputColumns(*statement.select, nullptr))
                types.append(column.reported);
        }
        return types;
    }

private:
    // --- statements -------------------------------------------------------------------------

    ValueType targetType(const CatalogTable* table, QStringView column) const
    {
        const CatalogColumn* found = table ? table->column(column) : nullptr;
        return found ? valueTypeOf(found->type.kind) : ValueType::Unknown;
    }

    QString insert(const Statement& statement)
    {
        const CatalogTable* table = m_catalog.table(statement.table.text);
        Targets targets;
        QStringList columns;
        for (const Name& column : statement.columns) {
            targets.push_back(targetType(table, column.text));
            columns.append(identifier(column));
        }
        if (statement.columns.empty() && table) {
            for (const CatalogColumn& column : table->columns)
                targets.push_back(valueTypeOf(column.type.kind));
        }
        QString sql = QStringLiteral("INSERT INTO ") + identifier(statement.table);
        if (!columns.isEmpty())
            sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')';
        if (statement.select)
            return sql + u' ' + select(*statement.select, nullptr, targets);
        const Scope scope;
        QStringList values;
        for (size_t i = 0; i < statement.values.size(); ++i)
            values.append(written(*statement.values[i], i < targets.size() ? targets[i] : ValueType::Unknown, scope));
        return sql + QStringLiteral(" VALUES (") + values.join(QStringLiteral(", ")) + u')';
    }

    Scope targetScope(const Statement& statement, const CatalogTable* table) const
    {
        Scope scope;
        scope.sources.push_back(tableSource(statement.alias.isEmpty() ? statement.table : statement.alias, table));
        return scope;
    }

    QString targetTable(const Statement& statement) const
    {
        QString sql = identifier(statement.table);
        if (!statement.alias.isEmpty())
            sql += QStringLiteral(" AS ") + identifier(statement.alias);
        return sql;
    }

    QString whereClause(const ExprPtr& where, const Scope& scope)
    {
        return where ? QStringLiteral(" WHERE ") + expr(*where, scope) : QString();
    }

    // SQLite names the column of SET without its table.
    QString assignedColumn(const Assignment& assignment, const Scope& scope) const
    {
        if (assignment.qualifier.isEmpty() || scope.source(assignment.qualifier.text))
            return identifier(assignment.column);
        return identifier(assignment.qualifier) + u'.' + identifier(assignment.column);
    }

    QString update(const Statement& statement)
    {
        const CatalogTable* table = m_catalog.table(statement.table.text);
        const Scope scope = targetScope(statement, table);
        QStringList assignments;
        for (const Assignment& assignment : statement.assignments) {
            const ValueType target = targetType(table, assignment.column.text);
            assignments.append(assignedColumn(assignment, scope) + QStringLiteral(" = ")
                               + written(*assignment.value, target, scope));
        }
        return QStringLiteral("UPDATE ") + targetTable(statement) + QStringLiteral(" SET ")
            + assignments.join(QStringLiteral(", ")) + whereClause(statement.where, scope);
    }

    QString remove(const Statement& statement)
    {
        const Scope scope = targetScope(statement, m_catalog.table(statement.table.text));
        return QStringLiteral("DELETE FROM ") + targetTable(statement) + whereClause(statement.where, scope);
    }

    // --- SELECT -----------------------------------------------------------------------------

    QString select(const Select& select, const Scope* outer, const Targets& targets = {})
    {
        if (select.cores.size() > 1)
            return compound(select, outer, targets);
        const SelectCore& only = select.cores.front();
        if (only.parenthesized) {
            Scope scope{outer, {columnsSource({}, true, outputColumns(*only.parenthesized, outer))}};
            return QStringLiteral("SELECT * FROM (") + this->select(*only.parenthesized, outer, targets)
                + u')' + orderBy(select, scope);
        }
        const Scope scope = scopeOf(only, outer);
        QString sql = core(only, scope, targets) + orderBy(select, scope);
        if (only.top)
            sql += QStringLiteral(" LIMIT ") + expr(*only.top, scope);
        return sql;
    }

    // SQLite takes LIMIT and ORDER BY only at the end of a UNION, so a branch with its own TOP, or
    // a parenthesised branch, becomes a derived table.
    QString compound(const Select& select, const Scope* outer, const Targets& targets)
    {
        QString sql;
        for (size_t i = 0; i < select.cores.size(); ++i) {
            const SelectCore& branch = select.cores[i];
            if (i > 0)
                sql += select.unionAll[i - 1] ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ");
            if (branch.parenthesized) {
                sql += QStringLiteral("SELECT * FROM (") + this->select(*branch.parenthesized, outer, targets) + u')';
                continue;
            }
            const Scope scope = scopeOf(branch, outer);
            if (branch.top) {
                sql += QStringLiteral("SELECT * FROM (") + core(branch, scope, targets)
                    + QStringLiteral(" LIMIT ") + expr(*branch.top, scope) + u')';
            } else {
                sql += core(branch, scope, targets);
            }
        }
        const SelectCore& first = select.cores.front();
        Scope orderScope{outer, {}};
        if (first.parenthesized)
            orderScope.sources.push_back(columnsSource({}, true, outputColumns(*first.parenthesized, outer)));
        else
            orderScope = scopeOf(first, outer);
        return sql + orderBy(select, orderScope);
    }

    QString orderBy(const Select& select, const Scope& scope)
    {
        if (select.orderBy.empty())
            return {};
        QStringList items;
        for (const OrderItem& item : select.orderBy)
            items.append(expr(*item.expr, scope) + (item.descending ? QStringLiteral(" DESC") : QString()));
        return QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
    }

    QString core(const SelectCore& core, const Scope& scope, const Targets& targets)
    {
        QString sql = QStringLiteral("SELECT ");
        if (core.distinct)
            sql += QStringLiteral("DISTINCT ");
        sql += selectList(core.items, scope, targets);
        if (!core.from.empty()) {
            QStringList sources;
            for (const TableRefPtr& source : core.from)
                sources.append(tableRef(*source, scope));
            sql += QStringLiteral(" FROM ") + sources.join(QStringLiteral(", "));
        }
        sql += whereClause(core.where, scope);
        if (!core.groupBy.empty()) {
            QStringList groups;
            for (const ExprPtr& group : core.groupBy)
                groups.append(expr(*group, scope));
            sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
        }
        if (core.having)
            sql += QStringLiteral(" HAVING ") + expr(*core.having, scope);
        return sql;
    }

    // Values are written into an INSERT's target columns by position.
    QString selectList(const std::vector<SelectItem>& items, const Scope& scope, const Targets& targets)
    {
        QStringList list;
        bool positionsKnown = true;   // positions after a * depend on the tables
        for (size_t i = 0; i < items.size(); ++i) {
            const SelectItem& item = items[i];
            if (item.isStar()) {
                positionsKnown = false;
                list.append(item.starQualifier.isEmpty() ? QStringLiteral("*")
                                                         : identifier(item.starQualifier) + QStringLiteral(".*"));
                continue;
            }
            const ValueType target = positionsKnown && i < targets.size() ? targets[i] : ValueType::Unknown;
            QString text = written(*item.expr, target, scope);
            if (!item.alias.isEmpty())
                text += QStringLiteral(" AS ") + identifier(item.alias);
            list.append(text);
        }
        return list.join(QStringLiteral(", "));
    }

    static bool isSystemObjects(const TableRef& source)
    {
        return source.kind == TableRef::Kind::Table && sameName(source.name.text, u"MSysObjects");
    }

    // The name by which the other clauses refer to a table.
    static const Name& visibleName(const TableRef& source)
    {
        return source.alias.isEmpty() ? source.name : source.alias;
    }

    static QString aliasClause(const Name& alias)
    {
        return alias.isEmpty() ? QString() : QStringLiteral(" AS ") + identifier(alias);
    }

    QString tableRef(const TableRef& source, const Scope& scope)
    {
        switch (source.kind) {
        case TableRef::Kind::Table:
            if (isSystemObjects(source))
                return u'(' + systemObjectsSql() + u')' + aliasClause(visibleName(source));
            return identifier(source.name) + aliasClause(source.alias);
        case TableRef::Kind::Derived:
            return u'(' + select(*source.derived, scope.outer) + u')' + aliasClause(source.alias);
        case TableRef::Kind::Join: {
            static const QString joins[] = {QStringLiteral(" INNER JOIN "), QStringLiteral(" LEFT JOIN "),
                                            QStringLiteral(" RIGHT JOIN ")};
            return tableRef(*source.left, scope) + joins[int(source.join)] + tableRef(*source.right, scope)
                + QStringLiteral(" ON ") + expr(*source.on, scope);
        }
        case TableRef::Kind::Paren:
            return u'(' + tableRef(*source.left, scope) + u')';
        }
        return {};
    }

    Scope scopeOf(const SelectCore& core, const Scope* outer)
    {
        Scope scope{outer, {}};
        for (const TableRefPtr& source : core.from)
            addSources(*source, outer, scope);
        return scope;
    }

    void addSources(const TableRef& source, const Scope* outer, Scope& scope)
    {
        switch (source.kind) {
        case TableRef::Kind::Table:
            if (isSystemObjects(source))
                scope.sources.push_back(columnsSource(visibleName(source), false, systemObjectsColumns()));
            else
                scope.sources.push_back(tableSource(visibleName(source), m_catalog.table(source.name.text)));
            return;
        case TableRef::Kind::Derived:
            scope.sources.push_back(columnsSource(source.alias, true, outputColumns(*source.derived, outer)));
            return;
        case TableRef::Kind::Join:
            addSources(*source.left, outer, scope);
            addSources(*source.right, outer, scope);
            return;
        case TableRef::Kind::Paren:
            addSources(*source.left, outer, scope);
            return;
        }
    }

    // The columns a SELECT gives, named and typed as its first branch gives them.
    const std::vector<OutputColumn>& outputColumns(const Select& select, const Scope* outer)
    {
        if (const auto found = m_outputs.find(&select); found != m_outputs.end())
            return found->second;
        std::vector<OutputColumn> columns;
        const SelectCore& first = select.cores.front();
        if (first.parenthesized) {
            columns = outputColumns(*first.parenthesized, outer);
        } else {
            const Scope scope = scopeOf(first, outer);
            for (const SelectItem& item : first.items)
                appendOutput(item, scope, columns);
        }
        return m_outputs[&select] = std::move(columns);
    }

    void appendOutput(const SelectItem& item, const Scope& scope, std::vector<OutputColumn>& columns)
    {
        if (item.isStar()) {
            for (const Source& source : scope.sources) {
                if (item.starQualifier.isEmpty() || sameName(source.name.text, item.starQualifier.text)) {
                    const auto more = columnsOf(source);
                    columns.insert(columns.end(), more.begin(), more.end());
                }
            }
            return;
        }
        OutputColumn column;
        column.type = typeOf(*item.expr, scope);
        column.reported = reportedType(*item.expr, scope);
        if (item.expr->kind == ExprKind::Column) {
            column.name = item.expr->name.text;
            column.sourceQualifier = item.expr->qualifier.text;
            column.sourceName = item.expr->name.text;
        }
        if (!item.alias.isEmpty())
            column.name = item.alias.text;
        columns.push_back(std::move(column));
    }

    // --- names and types --------------------------------------------------------------------

    // The type a result column is reported with: its column's for a plain column, else that of an
    // aggregate (see TranslatedStatement); Unknown for any other expression.
    ColumnType reportedType(const Expr& expr, const Scope& scope)
    {
        const Expr& inner = unparenthesized(expr);
        if (inner.kind == ExprKind::Column)
            return resolve(inner, scope).reported;
        return aggregateType(inner, scope);
    }

    ColumnType aggregateType(const Expr& expr, const Scope& scope)
    {
        const Expr& call = expr.kind == ExprKind::Negate ? unparenthesized(*expr.children.front()) : expr;
        if (call.kind != ExprKind::Function)
            return {};
        const QString name = call.name.text.toLower();
        if (name == u"count")
            return ColumnType{JetKind::Long};
        if (name == u"avg")
            return ColumnType{JetKind::Double};
        if (call.children.empty())
            return {};
        const Expr& argument = unparenthesized(*call.children.front());
        if (wrapsAnAggregate(name))
            return aggregateType(argument, scope);
        if (!aggregatesAColumn(name) || argument.kind != ExprKind::Column)
            return {};
        const ColumnType type = resolve(argument, scope).reported;
        // A sum of yes/no values counts them; it is no longer a truth value.
        if (name == u"sum" && type.kind == JetKind::YesNo)
            return ColumnType{JetKind::Long};
        return type;
    }

    Resolution resolve(const Expr& column, const Scope& scope)
    {
        const QString& name = column.name.text;
        const QString& qualifier = column.qualifier.text;
        for (const Scope* level = &scope; level; level = level->outer) {
            if (!qualifier.isEmpty()) {
                if (const Source* source = level->source(qualifier))
                    return resolution(columnInSource(*source, name));
                continue;
            }
            for (const Source& source : level->sources) {
                if (const auto found = columnInSource(source, name))
                    return resolution(found);
            }
        }
        if (qualifier.isEmpty())
            return {};
        return innerAlias(column, scope);
    }

    // Jet lets a query name a derived table's column by the alias used inside it ("ORDER BY
    // U.Aut_ID" over "(SELECT U.Aut_ID ... FROM B_User U) Tmp"); SQLite needs the outer name.
    Resolution innerAlias(const Expr& column, const Scope& scope) const
    {
        for (const Source& source : scope.sources) {
            if (!source.derived)
                continue;
            for (const OutputColumn& output : source.columns) {
                if (sameName(output.sourceQualifier, column.qualifier.text)
                    && sameName(output.sourceName, column.name.text) && !output.name.isEmpty()) {
                    const QString name = identifier(Name{output.name, false});
                    return {output.reported, output.type,
                            source.name.isEmpty() ? name : identifier(source.name) + u'.' + name};
                }
            }
        }
        return {};
    }

    ValueType typeOf(const Expr& expr, const Scope& scope)
    {
        using enum ValueType;
        switch (expr.kind) {
        case ExprKind::Number:
            return expr.text.contains(u'.') || expr.text.contains(u'e', Qt::CaseInsensitive) ? Real : Integer;
        case ExprKind::String:
            return Text;
        case ExprKind::Date:
            return DateTime;
        case ExprKind::Boolean:
            return Boolean;
        case ExprKind::Null:
            return Null;
        case ExprKind::Parameter:
        case ExprKind::Star:
            return Unknown;
        case ExprKind::Column:
            return resolve(expr, scope).type;
        case ExprKind::Function:
            return functionType(expr, scope);
        case ExprKind::Negate:
        case ExprKind::Paren:
            return typeOf(*expr.children.front(), scope);
        case ExprKind::Binary:
            return arithmeticType(expr.op, typeOf(*expr.children[0], scope), typeOf(*expr.children[1], scope));
        case ExprKind::Concat:
            return Text;
        case ExprKind::Subquery: {
            const auto& columns = outputColumns(*expr.select, &scope);
            return columns.empty() ? Unknown : columns.front().type;
        }
        default:
            return Boolean;
        }
    }

    ValueType functionType(const Expr& call, const Scope& scope)
    {
        const QString name = call.name.text.toLower();
        if (const auto found = functionTypes().find(name); found != functionTypes().end())
            return *found;
        const auto argument = [&](size_t i) {
            return i < call.children.size() ? typeOf(*call.children[i], scope) : ValueType::Unknown;
        };
        if (name == u"sum" && argument(0) == ValueType::Boolean)
            return ValueType::Integer;
        if (keepsArgumentType(name))
            return argument(0);
        if (name == u"iif") {
            const ValueType whenTrue = argument(1);
            const ValueType whenFalse = argument(2);
            if (whenTrue == whenFalse || whenFalse == ValueType::Null)
                return whenTrue;
            return whenTrue == ValueType::Null ? whenFalse : ValueType::Unknown;
        }
        return ValueType::Unknown;
    }

    // --- expressions ------------------------------------------------------------------------

    static bool needsParentheses(ExprKind kind)
    {
        switch (kind) {
        case ExprKind::Negate:
        case ExprKind::Not:
        case ExprKind::Binary:
        case ExprKind::And:
        case ExprKind::Or:
        case ExprKind::IsNull:
        case ExprKind::Like:
        case ExprKind::Between:
        case ExprKind::InList:
        case ExprKind::InSelect:
            return true;
        default:
            return false;
        }
    }

    // Every operator's operands are atoms or parenthesised, so SQLite's precedence never
    // decides what Jet's decided.
    QString operand(const Expr& expr, const Scope& scope)
    {
        const QString text = this->expr(expr, scope);
        return needsParentheses(expr.kind) ? u'(' + text + u')' : text;
    }

    // A quoted date text where it meets a date value is the date's day number; any other text
    // stays text.
    QString compared(const Expr& expr, ValueType other, const Scope& scope)
    {
        const Expr& inner = unparenthesized(expr);
        if (other == ValueType::DateTime && inner.kind == ExprKind::String) {
            if (const auto days = dayNumberOf(inner.text))
                return *days;
        }
        return operand(expr, scope);
    }

    // A value written into a column of the given type.
    QString written(const Expr& expr, ValueType target, const Scope& scope)
    {
        const Expr& inner = unparenthesized(expr);
        if (target == ValueType::DateTime && inner.kind == ExprKind::String) {
            if (const auto days = dayNumberOf(inner.text))
                return *days;
        }
        if (target == ValueType::Text && inner.kind == ExprKind::Date)
            return dateText(this->expr(inner, scope));
        return this->expr(expr, scope);
    }

    static QString dateText(const QString& dayNumber)
    {
        return QStringLiteral("jet_format(") + dayNumber + QStringLiteral(", 'General Date')");
    }

    QString expr(const Expr& expr, const Scope& scope)
    {
        switch (expr.kind) {
        case ExprKind::Number:
            return expr.text;
        case ExprKind::String:
            return sql::quote(expr.text);
        case ExprKind::Date:
            if (const auto days = dayNumberOf(expr.text))
                return *days;
            throw JetSyntaxError(QStringLiteral("Not a date: #%1#").arg(expr.text).toStdString());
        case ExprKind::Boolean:
            return expr.flag ? QStringLiteral("1") : QStringLiteral("0");
        case ExprKind::Null:
            return QStringLiteral("NULL");
        case ExprKind::Parameter:
            return u'?' + QString::number(expr.index);
        case ExprKind::Column:
            return column(expr, scope);
        case ExprKind::Star:
            return QStringLiteral("*");
        case ExprKind::Function:
            return function(expr, scope);
        case ExprKind::Negate:
            return u'-' + operand(*expr.children.front(), scope);
        case ExprKind::Not:
            return QStringLiteral("NOT ") + operand(*expr.children.front(), scope);
        case ExprKind::Binary:
            return binary(expr, scope);
        case ExprKind::Concat:
            return concat(expr, scope);
        case ExprKind::And:
            return joined(expr.children, QStringLiteral(" AND "), scope);
        case ExprKind::Or:
            return joined(expr.children, QStringLiteral(" OR "), scope);
        case ExprKind::IsNull:
            return operand(*expr.children.front(), scope)
                + (expr.flag ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        case ExprKind::Like:
            return operand(*expr.children[0], scope) + predicate(expr.flag, "LIKE") + operand(*expr.children[1], scope);
        case ExprKind::Between:
            return between(expr, scope);
        case ExprKind::InList:
            return inList(expr, scope);
        case ExprKind::InSelect:
            return operand(*expr.children.front(), scope) + predicate(expr.flag, "IN") + u'('
                + select(*expr.select, &scope) + u')';
        case ExprKind::Exists:
            return QStringLiteral("EXISTS (") + select(*expr.select, &scope) + u')';
        case ExprKind::Subquery:
            return u'(' + select(*expr.select, &scope) + u')';
        case ExprKind::Paren:
            return u'(' + this->expr(*expr.children.front(), scope) + u')';
        }
        return {};
    }

    static QString predicate(bool negated, const char* keyword)
    {
        return (negated ? QStringLiteral(" NOT ") : QStringLiteral(" ")) + QLatin1String(keyword) + u' ';
    }

    QString joined(const std::vector<ExprPtr>& operands, const QString& separator, const Scope& scope)
    {
        QStringList parts;
        for (const ExprPtr& part : operands)
            parts.append(operand(*part, scope));
        return parts.join(separator);
    }

    QString column(const Expr& column, const Scope& scope)
    {
        if (column.qualifier.isEmpty())
            return identifier(column.name);
        if (auto rewritten = resolve(column, scope).rewritten)
            return *rewritten;
        return identifier(column.qualifier) + u'.' + identifier(column.name);
    }

    QString function(const Expr& call, const Scope& scope)
    {
        const QString name = call.name.text.toLower();
        if (name == u"iif" && call.children.size() == 3) {
            return QStringLiteral("CASE WHEN ") + expr(*call.children[0], scope) + QStringLiteral(" THEN ")
                + expr(*call.children[1], scope) + QStringLiteral(" ELSE ") + expr(*call.children[2], scope)
                + QStringLiteral(" END");
        }
        QStringList arguments;
        for (const ExprPtr& argument : call.children)
            arguments.append(expr(*argument, scope));
        const QString printedName = isJetFunction(name) ? QStringLiteral("jet_") + name : call.name.text;
        return printedName + u'(' + arguments.join(QStringLiteral(", ")) + u')';
    }

    // Jet's & takes Null as empty text and writes numbers without a trailing ".0", and dates as
    // dates; SQLite's || does neither.
    QString concat(const Expr& concat, const Scope& scope)
    {
        QStringList parts;
        for (const ExprPtr& part : concat.children) {
            const QString text = expr(*part, scope);
            parts.append(typeOf(*part, scope) == ValueType::DateTime ? dateText(text) : text);
        }
        return QStringLiteral("jet_concat(") + parts.join(QStringLiteral(", ")) + u')';
    }

    QString binary(const Expr& binary, const Scope& scope)
    {
        const Expr& left = *binary.children[0];
        const Expr& right = *binary.children[1];
        switch (binary.op) {
        case BinaryOp::Add: {
            const bool texts = typeOf(left, scope) == ValueType::Text && typeOf(right, scope) == ValueType::Text;
            return operand(left, scope) + (texts ? QLatin1String(" || ") : QLatin1String(" + ")) + operand(right, scope);
        }
        case BinaryOp::Subtract:
            return operand(left, scope) + QStringLiteral(" - ") + operand(right, scope);
        case BinaryOp::Multiply:
            return operand(left, scope) + QStringLiteral(" * ") + operand(right, scope);
        case BinaryOp::Divide:
            return division(left, right, scope);
        case BinaryOp::IntDivide:
            return QStringLiteral("jet_intdiv(") + expr(left, scope) + QStringLiteral(", ") + expr(right, scope) + u')';
        case BinaryOp::Mod:
            return QStringLiteral("jet_mod(") + expr(left, scope) + QStringLiteral(", ") + expr(right, scope) + u')';
        default:
            return comparison(binary, scope);
        }
    }

    // Jet's / always divides as floating point: 30/1440 is not 0.
    QString division(const Expr& left, const Expr& right, const Scope& scope)
    {
        const bool fractional = isFractional(typeOf(left, scope)) || isFractional(typeOf(right, scope));
        const QString dividend = fractional ? operand(left, scope)
                                            : QStringLiteral("CAST(") + expr(left, scope) + QStringLiteral(" AS REAL)");
        return dividend + QStringLiteral(" / ") + operand(right, scope);
    }

    static QString comparisonSymbol(BinaryOp op)
    {
        switch (op) {
        case BinaryOp::Eq:
            return QStringLiteral(" = ");
        case BinaryOp::Ne:
            return QStringLiteral(" <> ");
        case BinaryOp::Lt:
            return QStringLiteral(" < ");
        case BinaryOp::Le:
            return QStringLiteral(" <= ");
        case BinaryOp::Gt:
            return QStringLiteral(" > ");
        default:
            return QStringLiteral(" >= ");
        }
    }

    // Jet's True is -1 and ours may be stored as 1, so "x = True" asks whether x is non-zero.
    QString comparison(const Expr& comparison, const Scope& scope)
    {
        const Expr& left = *comparison.children[0];
        const Expr& right = *comparison.children[1];
        if (comparison.op == BinaryOp::Eq || comparison.op == BinaryOp::Ne) {
            const bool equal = comparison.op == BinaryOp::Eq;
            if (const auto value = booleanLiteral(right))
                return truthTest(left, equal == *value, scope);
            if (const auto value = booleanLiteral(left))
                return truthTest(right, equal == *value, scope);
        }
        const ValueType leftType = typeOf(left, scope);
        const ValueType rightType = typeOf(right, scope);
        return compared(left, rightType, scope) + comparisonSymbol(comparison.op) + compared(right, leftType, scope);
    }

    QString truthTest(const Expr& value, bool isTrue, const Scope& scope)
    {
        return operand(value, scope) + (isTrue ? QStringLiteral(" <> 0") : QStringLiteral(" = 0"));
    }

    QString between(const Expr& between, const Scope& scope)
    {
        const Expr& value = *between.children[0];
        const Expr& low = *between.children[1];
        const Expr& high = *between.children[2];
        const ValueType valueType = typeOf(value, scope);
        const bool boundIsDate =
            typeOf(low, scope) == ValueType::DateTime || typeOf(high, scope) == ValueType::DateTime;
        return compared(value, boundIsDate ? ValueType::DateTime : ValueType::Unknown, scope)
            + predicate(between.flag, "BETWEEN")
            + compared(low, valueType, scope) + QStringLiteral(" AND ") + compared(high, valueType, scope);
    }

    QString inList(const Expr& in, const Scope& scope)
    {
        const ValueType valueType = typeOf(*in.children.front(), scope);
        QStringList items;
        for (size_t i = 1; i < in.children.size(); ++i)
            items.append(compared(*in.children[i], valueType, scope));
        return operand(*in.children.front(), scope) + predicate(in.flag, "IN") + u'(' + items.join(QStringLiteral(", "))
            + u')';
    }

    const Catalog& m_catalog;
    std::map<const Select*, std::vector<OutputColumn>> m_outputs;
};

} // namespace

TranslatedStatement printSqlite(const Statement& statement, const Catalog& catalog)
{
    Printer printer(catalog);
    TranslatedStatement translated;
    translated.sql = printer.statement(statement);
    translated.resultTypes = printer.resultTypes(statement);
    return translated;
}

} // namespace kv::db::jetsql
