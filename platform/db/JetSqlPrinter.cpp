#include "db/JetSqlPrinter.h"

#include "db/JetSqlOperators.h"
#include "db/JetSqlPrinting.h"
#include "db/Identifiers.h"

#include <QScopeGuard>

#include <utility>

namespace kv::db::jetsql {

namespace {

// The MSysObjects rows the clients read: the user tables, Type 1 and Flags 0. The server's log of
// saves is its own, which no client may read, so no table chooser offers it.
const QString& systemObjectsSql()
{
    static const QString sql = QStringLiteral(
        "SELECT name COLLATE NOCASE AS Name, 1 AS Type, 0 AS Flags FROM sqlite_schema "
        "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'S_SaveLog' COLLATE NOCASE");
    return sql;
}

std::vector<OutputColumn> systemObjectsColumns()
{
    using enum JetValueType;
    std::vector<OutputColumn> columns(3);
    columns[0].name = QStringLiteral("Name"), columns[0].type = Text;
    columns[1].name = QStringLiteral("Type"), columns[1].type = Integer;
    columns[2].name = QStringLiteral("Flags"), columns[2].type = Integer;
    columns[0].reported = ColumnType{JetKind::Text, 255};
    columns[1].reported = columns[2].reported = ColumnType{JetKind::Long};
    return columns;
}

QString aliasClause(const Name& alias)
{
    return alias.isEmpty() ? QString() : QStringLiteral(" AS ") + identifier(alias);
}

Source tableSource(const Name& name, const CatalogTable* table)
{
    Source source;
    source.name = name;
    source.table = table;
    source.stored = true;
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

OutputColumn tableColumn(const Source& source, const CatalogColumn& column)
{
    return OutputColumn{column.name, valueTypeOf(column.type.kind), source.name.text, column.name, column.type};
}

// The columns a source gives a *; nullopt when the catalog does not know them.
std::optional<std::vector<OutputColumn>> columnsOf(const Source& source)
{
    if (!source.table)
        return source.derived || !source.columns.empty() ? std::optional(source.columns) : std::nullopt;
    std::vector<OutputColumn> columns;
    for (const CatalogColumn& column : source.table->columns)
        columns.push_back(tableColumn(source, column));
    return columns;
}

bool starCovers(const SelectItem& item, const Source& source)
{
    return item.starQualifier.isEmpty() || sameName(source.name.text, item.starQualifier.text);
}

// A name of our own for a column of the TOP query's inner levels.
QString innerName(const char* prefix, size_t index) { return QLatin1String(prefix) + QString::number(index + 1); }

bool deduplicates(const Select& select)
{
    for (const bool all : select.unionAll) {
        if (!all)
            return true;
    }
    return false;
}

} // namespace

const Source* Scope::source(QStringView name) const
{
    for (const Source& source : sources) {
        if (sameName(source.name.text, name))
            return &source;
    }
    return nullptr;
}

TranslatedStatement Printer::translate(const Statement& statement)
{
    if (statement.kind == Statement::Kind::Crosstab)
        return crosstab(statement);
    if (statement.kind == Statement::Kind::Select && !statement.select->cores.front().into.isEmpty())
        return makeTable(statement);
    TranslatedStatement translated;
    translated.sql = this->statement(statement);
    translated.resultTypes = resultTypes(statement);
    return translated;
}

QString Printer::statement(const Statement& statement)
{
    switch (statement.kind) {
    case Statement::Kind::Select:
    case Statement::Kind::Crosstab:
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

QList<ColumnType> Printer::resultTypes(const Statement& statement)
{
    QList<ColumnType> types;
    if (statement.kind == Statement::Kind::Select) {
        for (const OutputColumn& column : outputColumns(*statement.select, nullptr))
            types.append(column.reported);
    }
    return types;
}

// --- statements -----------------------------------------------------------------------------

ValueType Printer::targetType(const CatalogTable* table, QStringView column) const
{
    const CatalogColumn* found = table ? table->column(column) : nullptr;
    return found ? valueTypeOf(found->type.kind) : ValueType::Unknown;
}

QString Printer::insert(const Statement& statement)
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
        values.append(written(*statement.values[i], i < targets.size() ? targets[i] : ValueType::Unknown, scope).text);
    return sql + QStringLiteral(" VALUES (") + values.join(QStringLiteral(", ")) + u')';
}

Scope Printer::targetScope(const Statement& statement, const CatalogTable* table) const
{
    Scope scope;
    scope.sources.push_back(tableSource(statement.alias.isEmpty() ? statement.table : statement.alias, table));
    return scope;
}

QString Printer::targetTable(const Statement& statement) const
{
    return identifier(statement.table) + aliasClause(statement.alias);
}

QString Printer::whereClause(const ExprPtr& where, const Scope& scope)
{
    return where ? QStringLiteral(" WHERE ") + condition(*where, scope).text : QString();
}

// SQLite names the column of SET without its table.
QString Printer::assignedColumn(const Assignment& assignment, const Scope& scope) const
{
    if (assignment.qualifier.isEmpty() || scope.source(assignment.qualifier.text))
        return identifier(assignment.column);
    return identifier(assignment.qualifier) + u'.' + identifier(assignment.column);
}

QString Printer::update(const Statement& statement)
{
    if (!statement.from.empty())
        return updateJoin(statement);
    const CatalogTable* table = m_catalog.table(statement.table.text);
    const Scope scope = targetScope(statement, table);
    QStringList assignments;
    for (const Assignment& assignment : statement.assignments) {
        const ValueType target = targetType(table, assignment.column.text);
        assignments.append(assignedColumn(assignment, scope) + QStringLiteral(" = ")
                           + written(*assignment.value, target, scope).text);
    }
    return QStringLiteral("UPDATE ") + targetTable(statement) + QStringLiteral(" SET ")
        + assignments.join(QStringLiteral(", ")) + whereClause(statement.where, scope);
}

QString Printer::remove(const Statement& statement)
{
    if (!statement.from.empty())
        return removeJoin(statement);
    const Scope scope = targetScope(statement, m_catalog.table(statement.table.text));
    return QStringLiteral("DELETE FROM ") + targetTable(statement) + whereClause(statement.where, scope);
}

// --- SELECT ---------------------------------------------------------------------------------

QString Printer::select(const Select& select, const Scope* outer, const Targets& targets)
{
    // The aggregates of a sub-query in a crosstab's cell read the sub-query's rows, not the cell's.
    const bool inCell = std::exchange(m_inCell, false);
    const auto restore = qScopeGuard([this, inCell] { m_inCell = inCell; });
    if (select.cores.size() > 1)
        return compound(select, outer, targets);
    const SelectCore& only = select.cores.front();
    if (only.parenthesized) {
        Scope scope{outer, {columnsSource({}, true, outputColumns(*only.parenthesized, outer))}};
        return QStringLiteral("SELECT * FROM (") + this->select(*only.parenthesized, outer, targets) + u')'
            + orderBy(select, nullptr, scope);
    }
    const Scope scope = scopeOf(only, outer);
    if (only.top && !select.orderBy.empty() && (only.topPercent || !tiesImpossible(select, only, scope))) {
        if (const auto sql = topWithTies(select, only, scope, targets))
            return *sql;
    }
    const QString sql = core(only, scope, targets, isDistinct(only, scope)) + orderBy(select, &only, scope);
    return only.top ? sql + limit(only, sql, scope) : sql;
}

// SQLite takes LIMIT and ORDER BY only at the end of a UNION, so a branch with its own TOP, or
// a parenthesised branch, becomes a derived table.
QString Printer::compound(const Select& select, const Scope* outer, const Targets& targets)
{
    const bool deduplicated = deduplicates(select);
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
        const QString text = core(branch, scope, targets, deduplicated || isDistinct(branch, scope));
        if (branch.top)
            sql += QStringLiteral("SELECT * FROM (") + text + limit(branch, text, scope) + u')';
        else
            sql += text;
    }
    const SelectCore& first = select.cores.front();
    if (first.parenthesized) {
        const Scope scope{outer, {columnsSource({}, true, outputColumns(*first.parenthesized, outer))}};
        return sql + orderBy(select, nullptr, scope);
    }
    return sql + orderBy(select, &first, scopeOf(first, outer));
}

QString Printer::orderBy(const Select& select, const SelectCore* first, const Scope& scope)
{
    if (select.orderBy.empty())
        return {};
    QStringList items;
    for (const OrderItem& item : select.orderBy)
        items.append(orderTerm(*item.expr, first, scope) + (item.descending ? QStringLiteral(" DESC") : QString()));
    return QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
}

// Text sorts by pinyin, as the client dataset sorts it; a term of unknown type may hold text too,
// and the collation leaves numbers alone.
QString Printer::orderTerm(const Expr& term, const SelectCore* core, const Scope& scope)
{
    const Sql printed = value(term, scope);
    const auto item = core ? itemNamedBy(term, *core, scope) : std::nullopt;
    const ValueType type = item ? itemType(*core, *item, scope) : typeOf(term, scope);
    if (type != ValueType::Text && type != ValueType::Unknown)
        return printed.text;
    return collated(printed, TextOrderCollation).text;
}

// The select item an ORDER BY term names: by position, by its alias, or as the same column.
std::optional<size_t> Printer::itemNamedBy(const Expr& term, const SelectCore& core, const Scope& scope)
{
    const Expr& inner = unparenthesized(term);
    if (inner.kind == ExprKind::Number) {
        bool whole = false;
        const qsizetype position = inner.text.toLongLong(&whole);
        if (whole && position >= 1 && size_t(position) <= core.items.size() && !core.items[position - 1].isStar())
            return size_t(position - 1);
        return std::nullopt;
    }
    if (inner.kind != ExprKind::Column)
        return std::nullopt;
    const bool isSourceColumn = resolve(inner, scope).found;
    for (size_t i = 0; i < core.items.size(); ++i) {
        const SelectItem& item = core.items[i];
        if (!isSourceColumn && inner.qualifier.isEmpty() && !item.alias.isEmpty() && sameName(item.alias.text, inner.name.text))
            return i;
        const Expr* column = item.isStar() ? nullptr : &unparenthesized(*item.expr);
        if (isSourceColumn && column && column->kind == ExprKind::Column && sameName(column->name.text, inner.name.text)
            && sameName(column->qualifier.text, inner.qualifier.text))
            return i;
    }
    return std::nullopt;
}

ValueType Printer::itemType(const SelectCore& core, size_t index, const Scope& scope)
{
    const SelectItem& item = core.items[index];
    return item.isStar() ? ValueType::Unknown : typeOf(*item.expr, scope);
}

QString Printer::core(const SelectCore& core, const Scope& scope, const Targets& targets, bool deduplicated)
{
    QString sql = QStringLiteral("SELECT ");
    if (isDistinct(core, scope))
        sql += QStringLiteral("DISTINCT ");
    return sql + selectList(core, scope, targets, deduplicated) + sources(core, scope);
}

// FROM, WHERE, GROUP BY and HAVING.
QString Printer::sources(const SelectCore& core, const Scope& scope)
{
    return fromAndWhere(core, scope) + grouping(core, scope);
}

QString Printer::fromClause(const std::vector<TableRefPtr>& from, const Scope& scope)
{
    if (from.empty())
        return {};
    QStringList sources;
    for (const TableRefPtr& source : from)
        sources.append(tableRef(*source, scope));
    return QStringLiteral(" FROM ") + sources.join(QStringLiteral(", "));
}

QString Printer::fromAndWhere(const SelectCore& core, const Scope& scope)
{
    return fromClause(core.from, scope) + whereClause(core.where, scope);
}

// Groups of text gather without regard to case, as the columns' own collation does for plain
// columns. DISTINCTROW groups by the rows it keeps apart.
QString Printer::grouping(const SelectCore& core, const Scope& scope)
{
    QStringList groups;
    for (const ExprPtr& group : core.groupBy) {
        const Sql printed = value(*group, scope);
        const bool caseless = typeOf(*group, scope) == ValueType::Text && !isTextColumn(*group, scope);
        groups.append(caseless ? collated(printed, "NOCASE").text : printed.text);
    }
    if (groups.isEmpty())
        groups = distinctRowKeys(core, scope).value_or(QStringList());
    QString sql;
    if (!groups.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    if (core.having)
        sql += QStringLiteral(" HAVING ") + condition(*core.having, scope).text;
    return sql;
}

bool Printer::isDistinct(const SelectCore& core, const Scope& scope)
{
    return core.distinct || (core.distinctRow && !distinctRowKeys(core, scope));
}

// DISTINCTROW keeps one row per combination of the rows of the tables whose columns the select
// list shows, where a join with the other tables repeats them: the customers who have orders,
// each once, two of one name twice. Over one table, when the list shows every table, or with
// groups or aggregates it changes nothing. The rows are told apart by their rowids; nullopt when
// a shown source has none (a derived table), where DISTINCT stands in.
std::optional<QStringList> Printer::distinctRowKeys(const SelectCore& core, const Scope& scope)
{
    if (!core.distinctRow || !core.groupBy.empty() || scope.sources.size() < 2)
        return QStringList();
    QStringList shown;
    if (showsAllOf(core, scope, shown))
        return QStringList();
    QStringList keys;
    for (const QString& name : shown) {
        const Source* source = scope.source(name);
        if (!source->stored)
            return std::nullopt;
        keys.append(identifier(source->name) + QStringLiteral(".rowid"));
    }
    return keys;
}

// Whether the select list shows every source of the scope, or aggregates; the sources it shows.
bool Printer::showsAllOf(const SelectCore& core, const Scope& scope, QStringList& shown)
{
    bool aggregated = false;
    for (const SelectItem& item : core.items) {
        if (item.isStar() && item.starQualifier.isEmpty())
            return true;
        if (item.isStar()) {
            if (const Source* source = scope.source(item.starQualifier.text);
                source && !shown.contains(source->name.text, Qt::CaseInsensitive))
                shown.append(source->name.text);
            continue;
        }
        shownSources(*item.expr, scope, shown, aggregated);
    }
    return aggregated || shown.isEmpty() || shown.size() == qsizetype(scope.sources.size());
}

// Values are written into an INSERT's target columns by position.
QString Printer::selectList(const SelectCore& core, const Scope& scope, const Targets& targets, bool deduplicated)
{
    QStringList list;
    bool positionsKnown = true;   // positions after a * depend on the tables
    for (size_t i = 0; i < core.items.size(); ++i) {
        const SelectItem& item = core.items[i];
        if (item.isStar()) {
            positionsKnown = false;
            list.append(item.starQualifier.isEmpty() ? QStringLiteral("*")
                                                     : identifier(item.starQualifier) + QStringLiteral(".*"));
            continue;
        }
        const ValueType target = positionsKnown && i < targets.size() ? targets[i] : ValueType::Unknown;
        list.append(selectItem(item, itemName(core, i), target, scope, deduplicated));
    }
    return list.join(QStringLiteral(", "));
}

// An expression is named as Jet names it (Expr1000, ...) unless given an alias.
QString Printer::selectItem(const SelectItem& item, const QString& name, ValueType target, const Scope& scope,
                            bool deduplicated)
{
    const bool caseless = needsCaselessDuplicates(item, scope, deduplicated);
    const QString text = itemExpression(item, target, scope, caseless);
    if (!caseless && item.alias.isEmpty() && unparenthesized(*item.expr).kind == ExprKind::Column)
        return text;
    return text + QStringLiteral(" AS ") + quoteIdentifier(name);
}

// Duplicates of a text that is no column of ours (which compares without case already) are told
// apart without regard to case.
bool Printer::needsCaselessDuplicates(const SelectItem& item, const Scope& scope, bool deduplicated)
{
    return deduplicated && typeOf(*item.expr, scope) == ValueType::Text && !isTextColumn(*item.expr, scope);
}

QString Printer::itemExpression(const SelectItem& item, ValueType target, const Scope& scope, bool caseless)
{
    const Sql text = written(*item.expr, target, scope);
    return caseless ? collated(text, "NOCASE").text : text.text;
}

QString Printer::itemName(const SelectCore& core, size_t index) const
{
    const SelectItem& item = core.items[index];
    if (!item.alias.isEmpty())
        return item.alias.text;
    if (item.expr && unparenthesized(*item.expr).kind == ExprKind::Column)
        return unparenthesized(*item.expr).name.text;
    int expressions = 0;
    for (size_t i = 0; i < index; ++i) {
        const SelectItem& before = core.items[i];
        const bool unnamed = !before.isStar() && before.alias.isEmpty()
            && unparenthesized(*before.expr).kind != ExprKind::Column;
        expressions += unnamed ? 1 : 0;
    }
    return QStringLiteral("Expr%1").arg(1000 + expressions);
}

QString Printer::tableRef(const TableRef& source, const Scope& scope)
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
            + QStringLiteral(" ON ") + condition(*source.on, scope).text;
    }
    case TableRef::Kind::Paren:
        return u'(' + tableRef(*source.left, scope) + u')';
    }
    return {};
}

Scope Printer::scopeOf(const SelectCore& core, const Scope* outer)
{
    Scope scope{outer, {}};
    for (const TableRefPtr& source : core.from)
        addSources(*source, outer, scope);
    return scope;
}

void Printer::addSources(const TableRef& source, const Scope* outer, Scope& scope)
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
const std::vector<OutputColumn>& Printer::outputColumns(const Select& select, const Scope* outer)
{
    if (const auto found = m_outputs.find(&select); found != m_outputs.end())
        return found->second;
    std::vector<OutputColumn> columns;
    const SelectCore& first = select.cores.front();
    if (first.parenthesized) {
        columns = outputColumns(*first.parenthesized, outer);
    } else {
        const Scope scope = scopeOf(first, outer);
        for (size_t i = 0; i < first.items.size(); ++i)
            appendOutput(first, i, scope, columns);
    }
    return m_outputs[&select] = std::move(columns);
}

void Printer::appendOutput(const SelectCore& core, size_t index, const Scope& scope, std::vector<OutputColumn>& columns)
{
    const SelectItem& item = core.items[index];
    if (item.isStar()) {
        for (const Source& source : scope.sources) {
            if (!starCovers(item, source))
                continue;
            if (const auto more = columnsOf(source))
                columns.insert(columns.end(), more->begin(), more->end());
        }
        return;
    }
    OutputColumn column;
    column.name = itemName(core, index);
    column.type = typeOf(*item.expr, scope);
    column.reported = reportedType(*item.expr, scope);
    if (const Expr& inner = unparenthesized(*item.expr); inner.kind == ExprKind::Column) {
        column.sourceQualifier = inner.qualifier.text;
        column.sourceName = inner.name.text;
    }
    columns.push_back(std::move(column));
}

// --- TOP n with ties ------------------------------------------------------------------------

// Ordered by the key of the one table read, no two rows can tie.
bool Printer::tiesImpossible(const Select& select, const SelectCore& core, const Scope& scope)
{
    if (select.orderBy.size() != 1 || core.from.size() != 1 || core.from.front()->kind != TableRef::Kind::Table
        || !core.groupBy.empty())
        return false;
    const Expr& term = unparenthesized(*select.orderBy.front().expr);
    if (term.kind != ExprKind::Column)
        return false;
    const CatalogColumn* column = resolve(term, scope).column;
    return column && column->primaryKey;
}

// Jet's TOP n returns every row that ties with the n-th in the ORDER BY. The select runs with
// its columns renamed c1, c2, ... and the order terms it does not list as o1, o2, ...; a level
// above ranks the rows by the terms, and the outermost keeps the ranks up to n, giving the
// columns back their names. Column metadata still leads to the base tables through the levels.
// nullopt when a * stands for columns the catalog does not know.
std::optional<QString> Printer::topWithTies(const Select& select, const SelectCore& core, const Scope& scope,
                                            const Targets& targets)
{
    QStringList inner;
    QStringList outer;
    std::vector<ValueType> types;
    std::vector<int> firstColumnOfItem;
    bool positionsKnown = true;
    for (size_t i = 0; i < core.items.size(); ++i) {
        const SelectItem& item = core.items[i];
        firstColumnOfItem.push_back(int(inner.size()));
        if (!item.isStar()) {
            const ValueType target = positionsKnown && i < targets.size() ? targets[i] : ValueType::Unknown;
            const bool caseless = needsCaselessDuplicates(item, scope, core.distinct);
            inner.append(itemExpression(item, target, scope, caseless) + QStringLiteral(" AS ")
                         + innerName("c", inner.size()));
            outer.append(innerName("c", outer.size()) + QStringLiteral(" AS ") + quoteIdentifier(itemName(core, i)));
            types.push_back(typeOf(*item.expr, scope));
            continue;
        }
        positionsKnown = false;
        for (const Source& source : scope.sources) {
            if (!starCovers(item, source))
                continue;
            const auto columns = columnsOf(source);
            if (!columns)
                return std::nullopt;
            for (const OutputColumn& column : *columns) {
                const QString qualifier = source.name.isEmpty() ? QString() : identifier(source.name) + u'.';
                inner.append(qualifier + identifier(Name{column.name, false}) + QStringLiteral(" AS ")
                             + innerName("c", inner.size()));
                outer.append(innerName("c", outer.size()) + QStringLiteral(" AS ") + quoteIdentifier(column.name));
                types.push_back(column.type);
            }
        }
    }
    QStringList ranking;
    for (const OrderItem& order : select.orderBy) {
        QString term;
        ValueType type = ValueType::Unknown;
        if (const auto item = itemNamedBy(*order.expr, core, scope)) {
            const int position = firstColumnOfItem[*item];
            term = innerName("c", size_t(position));
            type = types[size_t(position)];
        } else {
            term = innerName("o", ranking.size());
            inner.append(value(*order.expr, scope).text + QStringLiteral(" AS ") + term);
            type = typeOf(*order.expr, scope);
        }
        if (type == ValueType::Text || type == ValueType::Unknown)
            term += QStringLiteral(" COLLATE ") + QLatin1String(TextOrderCollation);
        ranking.append(term + (order.descending ? QStringLiteral(" DESC") : QString()));
    }
    const bool distinct = isDistinct(core, scope);
    const QString selected = QStringLiteral("SELECT ") + (distinct ? QStringLiteral("DISTINCT ") : QString())
        + inner.join(QStringLiteral(", ")) + sources(core, scope);
    const QString counted = core.topPercent ? QStringLiteral(", count(*) OVER () AS jet_count") : QString();
    return QStringLiteral("SELECT ") + outer.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT *, rank() OVER (ORDER BY ")
        + ranking.join(QStringLiteral(", ")) + QStringLiteral(") AS jet_rank") + counted + QStringLiteral(" FROM (")
        + selected + QStringLiteral(")) WHERE jet_rank <= ") + topCount(core, QStringLiteral("jet_count"), scope)
        + QStringLiteral(" ORDER BY jet_rank");
}

// How many rows TOP keeps of rows: n, or for TOP n PERCENT n percent rounded up, as Jet rounds.
QString Printer::topCount(const SelectCore& core, const QString& rows, const Scope& scope)
{
    const QString count = at(value(*core.top, scope), Precedence::Multiplicative);
    if (!core.topPercent)
        return count;
    return QStringLiteral("(") + rows + QStringLiteral(" * ") + count + QStringLiteral(" + 99) / 100");
}

// The LIMIT of a TOP without ties: a percentage counts the rows of the selection first.
QString Printer::limit(const SelectCore& core, const QString& selected, const Scope& scope)
{
    if (!core.topPercent)
        return QStringLiteral(" LIMIT ") + topCount(core, {}, scope);
    return QStringLiteral(" LIMIT (SELECT ") + topCount(core, QStringLiteral("count(*)"), scope)
        + QStringLiteral(" FROM (") + selected + QStringLiteral("))");
}

TranslatedStatement printSqlite(const Statement& statement, const Catalog& catalog)
{
    Printer printer(catalog);
    TranslatedStatement translated = printer.translate(statement);
    translated.functionSpellings = printer.functionSpellings();
    return translated;
}

} // namespace kv::db::jetsql
