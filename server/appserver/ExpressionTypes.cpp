#include "appserver/ExpressionTypes.h"

#include "db/JetSqlParser.h"
#include "db/JetTranslator.h"

#include <QSet>

#include <algorithm>

namespace kv::server {

namespace {

using namespace kv::db;
using namespace kv::db::jetsql;

using ColumnTypes = std::vector<std::optional<ColumnType>>;

// The named tables of a FROM clause, by the name the clauses use for them.
struct NamedTable {
    QString name;
    const CatalogTable* table = nullptr;
};

void collectTables(const TableRef& source, const Catalog& catalog, QList<NamedTable>& tables)
{
    switch (source.kind) {
    case TableRef::Kind::Table:
        tables.append({source.alias.isEmpty() ? source.name.text : source.alias.text, catalog.table(source.name.text)});
        return;
    case TableRef::Kind::Join:
        collectTables(*source.left, catalog, tables);
        collectTables(*source.right, catalog, tables);
        return;
    case TableRef::Kind::Paren:
        collectTables(*source.left, catalog, tables);
        return;
    case TableRef::Kind::Derived:
        // Its columns have no catalog entry; a name found nowhere else stays untyped.
        tables.append({source.alias.text, nullptr});
        return;
    }
}

// Types the aggregate items of one SELECT from the columns of the tables it reads.
class AggregateTyper {
public:
    AggregateTyper(const SelectCore& core, const Catalog& catalog)
    {
        for (const TableRefPtr& source : core.from)
            collectTables(*source, catalog, m_tables);
    }

    std::optional<ColumnType> typeOf(const Expr& expr) const
    {
        if (expr.kind == ExprKind::Paren || expr.kind == ExprKind::Negate)
            return typeOf(*expr.children.front());
        if (expr.kind != ExprKind::Function)
            return std::nullopt;
        const QString name = expr.name.text.toLower();
        if (name == u"count")
            return ColumnType{JetKind::Long};
        if (name == u"avg")
            return ColumnType{JetKind::Double};
        if (expr.children.empty())
            return std::nullopt;
        const Expr& argument = *expr.children.front();
        static const QSet<QString> wrappers = {"nz", "abs", "round"};
        if (wrappers.contains(name))
            return typeOf(argument);
        static const QSet<QString> aggregates = {"sum", "min", "max", "first", "last"};
        if (!aggregates.contains(name) || argument.kind != ExprKind::Column)
            return std::nullopt;
        std::optional<ColumnType> type = columnType(argument);
        // A sum of yes/no values counts them; it is no longer a truth value.
        if (type && name == u"sum" && type->kind == JetKind::YesNo)
            type = ColumnType{JetKind::Long};
        return type;
    }

private:
    std::optional<ColumnType> columnType(const Expr& column) const
    {
        std::optional<ColumnType> found;
        for (const NamedTable& table : m_tables) {
            if (!column.qualifier.isEmpty() && column.qualifier.text.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            const CatalogColumn* match = table.table ? table.table->column(column.name.text) : nullptr;
            if (!match)
                continue;
            if (found)
                return std::nullopt;   // ambiguous without a qualifier
            found = match->type;
        }
        return found;
    }

    QList<NamedTable> m_tables;
};

} // namespace

ColumnTypes aggregateColumnTypes(QStringView jetSql, const Catalog& catalog, int resultColumnCount)
{
    ColumnTypes types(size_t(std::max(resultColumnCount, 0)));
    jetsql::Statement statement;
    try {
        statement = parseStatement(jetSql);
    } catch (const JetSyntaxError&) {
        return types;
    }
    if (statement.kind != jetsql::Statement::Kind::Select || !statement.select)
        return types;
    const SelectCore& core = statement.select->cores.front();
    if (core.parenthesized)
        return types;

    // Items before the first * keep their position; items after the last * count from the end.
    const auto& items = core.items;
    const auto isStar = [](const SelectItem& item) { return item.isStar(); };
    const int leading = int(std::find_if(items.begin(), items.end(), isStar) - items.begin());
    const bool hasStar = leading < int(items.size());
    const int trailing = hasStar ? int(std::find_if(items.rbegin(), items.rend(), isStar) - items.rbegin()) : 0;
    if (hasStar ? leading + trailing > resultColumnCount : leading != resultColumnCount)
        return types;

    const AggregateTyper typer(core, catalog);
    for (int i = 0; i < leading; ++i)
        types[size_t(i)] = typer.typeOf(*items[size_t(i)].expr);
    for (int i = 0; i < trailing; ++i)
        types[size_t(resultColumnCount - 1 - i)] = typer.typeOf(*items[items.size() - 1 - size_t(i)].expr);
    return types;
}

} // namespace kv::server
