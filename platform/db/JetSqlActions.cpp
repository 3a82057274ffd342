// The statements of the Jet printer beyond one SELECT, INSERT, UPDATE or DELETE of one table:
// UPDATE and DELETE over joins, make-table queries (SELECT ... INTO) and crosstabs (TRANSFORM).
#include "db/JetFunctionCall.h"
#include "db/JetSqlOperators.h"
#include "db/JetSqlPrinting.h"
#include "db/Identifiers.h"
#include "db/JetStorage.h"
#include "text/JetDate.h"

#include <QScopeGuard>

#include <utility>

namespace kv::db::jetsql {

namespace {

const char* const NotUpdateable = "Operation must use an updateable query.";
const char* const NoTransform = "Syntax error in TRANSFORM statement.";

struct FoundTable {
    const TableRef* table = nullptr;
    bool optional = false;   // on the side of an outer join that may give no row
};

FoundTable findTable(const TableRef& source, QStringView name, bool optional)
{
    switch (source.kind) {
    case TableRef::Kind::Table:
        return sameName(visibleName(source).text, name) ? FoundTable{&source, optional} : FoundTable{};
    case TableRef::Kind::Derived:
        return {};
    case TableRef::Kind::Paren:
        return findTable(*source.left, name, optional);
    case TableRef::Kind::Join: {
        const FoundTable left = findTable(*source.left, name, optional || source.join == JoinKind::Right);
        return left.table ? left : findTable(*source.right, name, optional || source.join == JoinKind::Left);
    }
    }
    return {};
}

// The table of the statement's tables the other clauses call name; none for a derived table or
// MSysObjects, which hold no rows to change.
FoundTable findTable(const std::vector<TableRefPtr>& from, QStringView name)
{
    for (const TableRefPtr& source : from) {
        const FoundTable found = findTable(*source, name, false);
        if (found.table)
            return isSystemObjects(*found.table) ? FoundTable{} : found;
    }
    return {};
}

// SQLite's own tables, and the names Jet keeps for its system tables, which the translator reads
// MSysObjects from.
bool isReservedTableName(const QString& name)
{
    return name.startsWith(u"MSys", Qt::CaseInsensitive) || name.startsWith(u"sqlite_", Qt::CaseInsensitive);
}

// The column kind a make-table query gives a result column: a column's own kind (an AutoNumber
// copied as a Long, as Jet copies it), an expression's as Jet types it; text expressions are 255
// wide. A column of unknown type is declared without one, and its values keep their own types.
ColumnType madeColumnType(const OutputColumn& column)
{
    if (column.reported.kind == JetKind::AutoNumber)
        return ColumnType{JetKind::Long};
    if (column.reported.kind != JetKind::Unknown)
        return column.reported;
    switch (column.type) {
    case ValueType::Boolean:
        return ColumnType{JetKind::YesNo};
    case ValueType::Integer:
        return ColumnType{JetKind::Long};
    case ValueType::Real:
        return ColumnType{JetKind::Double};
    case ValueType::Currency:
        return ColumnType{JetKind::Currency};
    case ValueType::DateTime:
        return ColumnType{JetKind::DateTime};
    case ValueType::Text:
        return ColumnType{JetKind::Text, 255};
    case ValueType::Binary:
        return ColumnType{JetKind::Binary};
    default:
        return {};
    }
}

QString madeColumnDefinition(const QString& name, ColumnType type)
{
    const QString quoted = quoteIdentifier(name);
    QString definition = quoted + u' ' + declaredType(type) + kindConstraints(type.kind, quoted);
    if (type.kind == JetKind::YesNo)
        definition += QStringLiteral(" DEFAULT 0");
    return definition;
}

// A date as a column of an IN list is named: the day alone at midnight, the time alone on day 0.
QString dateColumnName(const QDateTime& dateTime)
{
    if (dateTime.time() == QTime(0, 0))
        return dateText(dateTime.date());
    if (dateTime.date() == QDate(1899, 12, 30))
        return dateTime.time().toString(QStringLiteral("HH:mm:ss"));
    return dateTimeText(dateTime);
}

} // namespace

// --- UPDATE and DELETE over several tables --------------------------------------------------

Scope Printer::changeScope(const Statement& statement)
{
    Scope scope;
    for (const TableRefPtr& source : statement.from)
        addSources(*source, nullptr, scope);
    return scope;
}

// Jet updates each row of the one table whose columns SET names once, whatever the join makes of
// it: the join is read with the new values and the rowid of that table's row, and the table is
// updated from it. A table on the side of an outer join that may give no row is refused (Jet would
// append rows to it).
QString Printer::updateJoin(const Statement& statement)
{
    const Scope scope = changeScope(statement);
    QString target;
    for (const Assignment& assignment : statement.assignments) {
        if (assignment.qualifier.isEmpty() && sourcesWith(assignment.column, scope) > 1)
            throw JetSyntaxError(QStringLiteral("The specified field '%1' could refer to more than one table listed in "
                                                "the FROM clause of your SQL statement.")
                                     .arg(assignment.column.text)
                                     .toStdString());
        const Source* source = sourceOf(assignment.qualifier, assignment.column, scope);
        const QString name = source ? source->name.text : assignment.qualifier.text;
        if (name.isEmpty() || (!target.isEmpty() && !sameName(target, name)))
            throw JetSyntaxError(NotUpdateable);
        target = name;
    }
    const FoundTable found = findTable(statement.from, target);
    if (!found.table || found.optional)
        throw JetSyntaxError(NotUpdateable);
    const TableRef& table = *found.table;
    const CatalogTable* catalogTable = m_catalog.table(table.name.text);
    QStringList values = {identifier(visibleName(table)) + QStringLiteral(".rowid AS jet_row")};
    QStringList assignments;
    for (size_t i = 0; i < statement.assignments.size(); ++i) {
        const Assignment& assignment = statement.assignments[i];
        const QString value = u'v' + QString::number(i + 1);
        const ValueType type = targetType(catalogTable, assignment.column.text);
        values.append(written(*assignment.value, type, scope).text + QStringLiteral(" AS ") + value);
        assignments.append(identifier(assignment.column) + QStringLiteral(" = jet_update.") + value);
    }
    const QString updated = identifier(table.name);
    return QStringLiteral("UPDATE ") + updated + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
        + QStringLiteral(" FROM (SELECT ") + values.join(QStringLiteral(", ")) + fromClause(statement.from, scope)
        + whereClause(statement.where, scope) + QStringLiteral(") AS jet_update WHERE ") + updated
        + QStringLiteral(".rowid = jet_update.jet_row");
}

// DELETE T.* FROM a join deletes the rows of T the join reads, each once.
QString Printer::removeJoin(const Statement& statement)
{
    if (statement.target.isEmpty())
        throw JetSyntaxError("Specify the table containing the records you want to delete.");
    const Scope scope = changeScope(statement);
    const FoundTable found = findTable(statement.from, statement.target.text);
    if (!found.table)
        throw JetSyntaxError("Could not delete from specified tables.");
    return QStringLiteral("DELETE FROM ") + identifier(found.table->name) + QStringLiteral(" WHERE rowid IN (SELECT ")
        + identifier(visibleName(*found.table)) + QStringLiteral(".rowid") + fromClause(statement.from, scope)
        + whereClause(statement.where, scope) + u')';
}

// --- SELECT ... INTO ------------------------------------------------------------------------

// The table is created with the result's columns and their Jet kinds, stored as every table of
// ours is (text without regard to case, money rounded on every write), then filled by the SELECT.
TranslatedStatement Printer::makeTable(const Statement& statement)
{
    const QString& table = statement.select->cores.front().into.text;
    if (isReservedTableName(table))
        throw JetSyntaxError(QStringLiteral("'%1' is not a valid name. Make sure that it does not include invalid "
                                           "characters or punctuation and that it is not too long.")
                                 .arg(table)
                                 .toStdString());
    if (m_catalog.table(table))
        throw JetSyntaxError(QStringLiteral("Table '%1' already exists.").arg(table).toStdString());
    QStringList names;
    QStringList columns;
    QStringList definitions;
    QList<StoredColumn> stored;
    Targets targets;
    for (const OutputColumn& column : outputColumns(*statement.select, nullptr)) {
        if (names.contains(column.name, Qt::CaseInsensitive))
            throw JetSyntaxError(QStringLiteral("Duplicate output destination '%1'.").arg(column.name).toStdString());
        const ColumnType type = madeColumnType(column);
        names.append(column.name);
        columns.append(quoteIdentifier(column.name));
        definitions.append(madeColumnDefinition(column.name, type));
        stored.append(StoredColumn{column.name, type.kind});
        targets.push_back(valueTypeOf(type.kind));
    }
    MakeTable made;
    made.table = table;
    made.create = QStringList{QStringLiteral("CREATE TABLE ") + quoteIdentifier(table) + QStringLiteral(" (")
                              + definitions.join(QStringLiteral(", ")) + u')'}
        + roundingTriggers(table, stored);
    made.insert = QStringLiteral("INSERT INTO ") + quoteIdentifier(table) + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") ") + select(*statement.select, nullptr, targets);
    TranslatedStatement translated;
    translated.sql = select(*statement.select, nullptr);
    translated.resultTypes = resultTypes(statement);
    translated.makeTable = std::move(made);
    return translated;
}

// --- TRANSFORM ... PIVOT --------------------------------------------------------------------

// The row headings are the SELECT's, in its order or else by the groups; each pivot column is the
// TRANSFORM value over the rows of the group whose pivot has that column's value.
TranslatedStatement Printer::crosstab(const Statement& statement)
{
    const Select& select = *statement.select;
    const SelectCore& core = select.cores.front();
    if (select.cores.size() != 1 || core.parenthesized || core.top || core.distinct || core.distinctRow)
        throw JetSyntaxError(NoTransform);
    const Scope scope = scopeOf(core, nullptr);
    auto plan = std::make_shared<CrosstabPlan>();
    plan->head = QStringLiteral("SELECT ") + selectList(core, scope, {}, false);
    for (const OutputColumn& column : outputColumns(select, nullptr))
        plan->rowTypes.append(column.reported);
    {
        m_inCell = true;
        const auto done = qScopeGuard([this] { m_inCell = false; });
        plan->cell = value(*statement.crosstab.value, scope).text;
    }
    if (!plan->cell.contains(PivotCondition))
        throw JetSyntaxError(NoTransform);
    plan->cellType = reportedType(*statement.crosstab.value, scope);
    const Expr& pivot = *statement.crosstab.pivot;
    plan->pivot = value(pivot, scope).text;
    plan->caseless = typeOf(pivot, scope) == ValueType::Text && !isTextColumn(pivot, scope);
    plan->tail = sources(core, scope);
    if (!select.orderBy.empty()) {
        plan->tail += orderBy(select, &core, scope);
    } else if (!core.groupBy.empty()) {
        QStringList headings;
        for (const ExprPtr& group : core.groupBy)
            headings.append(orderTerm(*group, nullptr, scope));
        plan->tail += QStringLiteral(" ORDER BY ") + headings.join(QStringLiteral(", "));
    }
    TranslatedStatement translated;
    if (statement.crosstab.columns.empty())
        plan->valuesSql = crosstabValues(statement, scope);
    translated.crosstab = std::move(plan);
    if (!statement.crosstab.columns.empty())
        return fixedColumns(statement, translated, scope);
    return translated;
}

// The distinct values of the pivot over the rows WHERE keeps, in Jet's ascending order (Null
// first, text by pinyin, equal texts of other letter case as one), each with the text that names
// its column: numbers as Jet writes them, dates by the one date rule.
QString Printer::crosstabValues(const Statement& statement, const Scope& scope)
{
    const Expr& pivot = *statement.crosstab.pivot;
    const Sql printed = value(pivot, scope);
    const bool caseless = typeOf(pivot, scope) == ValueType::Text && !isTextColumn(pivot, scope);
    return QStringLiteral("SELECT ") + printed.text + QStringLiteral(", jet_concat(") + asText(pivot, scope)
        + u')' + fromAndWhere(statement.select->cores.front(), scope) + QStringLiteral(" GROUP BY ")
        + (caseless ? collated(printed, "NOCASE").text : printed.text) + QStringLiteral(" ORDER BY ")
        + orderTerm(pivot, nullptr, scope);
}

// PIVOT ... IN (constants): the columns are the constants, in their order, named as written;
// values outside the list have no column.
TranslatedStatement Printer::fixedColumns(const Statement& statement, const TranslatedStatement& plan, const Scope& scope)
{
    const bool pivotIsDate = typeOf(*statement.crosstab.pivot, scope) == ValueType::DateTime;
    QVariantList values;
    QStringList names;
    for (const ExprPtr& column : statement.crosstab.columns) {
        const Expr& constant = unparenthesized(*column);
        const bool negative = constant.kind == ExprKind::Negate;
        const Expr& literal = negative ? unparenthesized(*constant.children.front()) : constant;
        const auto date = literal.kind == ExprKind::Date || (pivotIsDate && literal.kind == ExprKind::String)
            ? parseJetDateTime(QStringView(literal.text).trimmed())
            : std::nullopt;
        if (date) {
            values.append(toJetDays(*date));
            names.append(dateColumnName(*date));
        } else if (literal.kind == ExprKind::Number) {
            const QString text = (negative ? QStringLiteral("-") : QString()) + literal.text;
            const auto number = numberFromText(text);
            if (!number)
                throw JetSyntaxError(NoTransform);
            bool whole = false;
            const qint64 integer = text.toLongLong(&whole);
            values.append(whole ? QVariant(integer) : QVariant(*number));
            names.append(textOfNumber(*number));
        } else if (literal.kind == ExprKind::String && !negative) {
            values.append(literal.text);
            names.append(literal.text);
        } else if (literal.kind == ExprKind::Null && !negative) {
            values.append(QVariant());
            names.append(QString());
        } else {
            throw JetSyntaxError(NoTransform);
        }
    }
    return plan.pivoted(values, names);
}

} // namespace kv::db::jetsql
