#include "db/JetFunctionCall.h"
#include "db/JetFunctions.h"
#include "db/JetSqlOperators.h"
#include "db/JetSqlPrinting.h"
#include "text/JetDate.h"
#include "text/SqlText.h"

#include <QSet>

#include <sqlite3.h>

namespace kv::db::jetsql {

namespace {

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

// The one rule by which a date becomes text wherever Jet wants text of it ("&", CStr, Left,
// LIKE, a text column): the date alone at midnight, the time alone on day 0, else both.
QString dateText(const QString& dayNumber)
{
    return QStringLiteral("jet_format(") + dayNumber + QStringLiteral(", 'General Date')");
}

bool isMoneyArithmetic(const Expr& expr)
{
    return expr.kind == ExprKind::Binary
        && (expr.op == BinaryOp::Add || expr.op == BinaryOp::Subtract || expr.op == BinaryOp::Multiply);
}

// Text meets text (or a value of unknown type), so a collation decides.
bool comparesText(ValueType left, ValueType right)
{
    const auto textual = [](ValueType t) { return t == ValueType::Text || t == ValueType::Unknown; };
    return (left == ValueType::Text || right == ValueType::Text) && textual(left) && textual(right);
}

QString call(const QString& name, const QStringList& arguments)
{
    return name + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

// A unary minus never meets another minus without a blank: "--" starts a comment in SQLite.
Sql negated(const QString& operand)
{
    return {(operand.startsWith(u'-') ? QStringLiteral("- ") : QStringLiteral("-")) + operand, Precedence::Unary};
}

// The aggregates SQLite has under Jet's names; Jet's others run as jet_first, jet_stdev, ...
bool isSqliteAggregate(const QString& lowerName)
{
    static const QSet<QString> names = {"count", "sum", "avg", "min", "max"};
    return names.contains(lowerName);
}

bool isSpreadAggregate(const QString& lowerName)
{
    static const QSet<QString> names = {"stdev", "stdevp", "var", "varp"};
    return names.contains(lowerName);
}

// The value of the first or last row read, of the type of what it reads, as Min and Max.
bool isRowAggregate(const QString& lowerName)
{
    return lowerName == u"min" || lowerName == u"max" || lowerName == u"first" || lowerName == u"last";
}

// What Jet compiles as a number: a number, True or False, also negated.
bool isNumberLiteral(const Expr& expr)
{
    const Expr& inner = expr.kind == ExprKind::Negate ? unparenthesized(*expr.children.front()) : expr;
    return inner.kind == ExprKind::Number || inner.kind == ExprKind::Boolean;
}

bool isNumberKind(JetKind kind) { return isNumericKind(kind) || kind == JetKind::YesNo; }

// The operand of a comparison or arithmetic that Jet takes as a number.
bool wantsNumber(ValueType type) { return isNumber(type) || type == ValueType::DateTime; }

// Functions that keep the type of the aggregate they are given.
bool wrapsAnAggregate(const QString& lowerName)
{
    static const QSet<QString> names = {"nz", "abs", "round"};
    return names.contains(lowerName);
}

std::optional<OutputColumn> columnInSource(const Source& source, QStringView column)
{
    if (source.table) {
        if (const CatalogColumn* found = source.table->column(column))
            return OutputColumn{found->name, valueTypeOf(found->type.kind), source.name.text, found->name, found->type};
        return std::nullopt;
    }
    for (const OutputColumn& output : source.columns) {
        if (sameName(output.name, column))
            return output;
    }
    return std::nullopt;
}

Resolution resolutionIn(const Source& source, QStringView name)
{
    const auto found = columnInSource(source, name);
    if (!found)
        return {};
    return {true, found->reported, found->type, std::nullopt, source.table ? source.table->column(name) : nullptr};
}

} // namespace

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isAggregate(const QString& lowerName)
{
    return isSqliteAggregate(lowerName) || isSpreadAggregate(lowerName) || lowerName == u"first" || lowerName == u"last";
}

// Bare names stay bare, so that a misspelt column is an error and never a string; names SQLite
// reserves and names Jet had in brackets are printed in brackets, which SQLite also reads.
QString identifier(const Name& name)
{
    const QByteArray utf8 = name.text.toUtf8();
    if (name.bracketed || sqlite3_keyword_check(utf8.constData(), int(utf8.size())))
        return u'[' + name.text + u']';
    return name.text;
}

const Expr& unparenthesized(const Expr& expr)
{
    const Expr* inner = &expr;
    while (inner->kind == ExprKind::Paren)
        inner = inner->children.front().get();
    return *inner;
}

QString at(const Sql& sql, Precedence minimum)
{
    return sql.precedence >= minimum ? sql.text : u'(' + sql.text + u')';
}

// --- names and types ------------------------------------------------------------------------

// The type a result column is reported with: its column's for a plain column, that of an
// aggregate (see TranslatedStatement), or money and date-times as Jet types the expression.
ColumnType Printer::reportedType(const Expr& expr, const Scope& scope)
{
    const Expr& inner = unparenthesized(expr);
    if (inner.kind == ExprKind::Column)
        return resolve(inner, scope).reported;
    if (const ColumnType aggregated = aggregateType(inner, scope); aggregated.kind != JetKind::Unknown)
        return aggregated;
    return reportedTypeOf(typeOf(expr, scope));
}

ColumnType Printer::aggregateType(const Expr& expr, const Scope& scope)
{
    const Expr& call = expr.kind == ExprKind::Negate ? unparenthesized(*expr.children.front()) : expr;
    if (call.kind != ExprKind::Function)
        return {};
    const QString name = call.name.text.toLower();
    if (name == u"count")
        return ColumnType{JetKind::Long};
    if (name == u"avg" || isSpreadAggregate(name))
        return ColumnType{JetKind::Double};
    if (call.children.empty())
        return {};
    const Expr& argument = unparenthesized(*call.children.front());
    if (wrapsAnAggregate(name))
        return aggregateType(argument, scope);
    const bool ofAColumn = name == u"sum" || isRowAggregate(name);
    if (!ofAColumn || argument.kind != ExprKind::Column)
        return {};
    const ColumnType type = resolve(argument, scope).reported;
    // A sum of yes/no values counts them (as -1 each); it is no longer a truth value.
    if (name == u"sum" && type.kind == JetKind::YesNo)
        return ColumnType{JetKind::Long};
    return type;
}

Resolution Printer::resolve(const Expr& column, const Scope& scope)
{
    const QString& name = column.name.text;
    const QString& qualifier = column.qualifier.text;
    for (const Scope* level = &scope; level; level = level->outer) {
        if (!qualifier.isEmpty()) {
            if (const Source* source = level->source(qualifier))
                return resolutionIn(*source, name);
            continue;
        }
        for (const Source& source : level->sources) {
            if (const Resolution found = resolutionIn(source, name); found.found)
                return found;
        }
    }
    if (qualifier.isEmpty())
        return {};
    return innerAlias(column, scope);
}

// The source of the scope whose column that is (the first that has it, for a bare name); nullptr
// for a column of an outer query or of none.
const Source* Printer::sourceOf(const Name& qualifier, const Name& column, const Scope& scope) const
{
    if (!qualifier.isEmpty()) {
        const Source* source = scope.source(qualifier.text);
        return source && columnInSource(*source, column.text) ? source : nullptr;
    }
    for (const Source& source : scope.sources) {
        if (columnInSource(source, column.text))
            return &source;
    }
    return nullptr;
}

int Printer::sourcesWith(const Name& column, const Scope& scope) const
{
    int count = 0;
    for (const Source& source : scope.sources)
        count += columnInSource(source, column.text) ? 1 : 0;
    return count;
}

// The sources of the scope whose columns the expression shows, outside its sub-queries; whether
// it holds an aggregate.
void Printer::shownSources(const Expr& expr, const Scope& scope, QStringList& shown, bool& aggregated) const
{
    if (expr.kind == ExprKind::Column) {
        const Source* source = sourceOf(expr.qualifier, expr.name, scope);
        if (source && !shown.contains(source->name.text, Qt::CaseInsensitive))
            shown.append(source->name.text);
        return;
    }
    if (expr.kind == ExprKind::Function && isAggregate(expr.name.text.toLower()))
        aggregated = true;
    for (const ExprPtr& child : expr.children)
        shownSources(*child, scope, shown, aggregated);
}

// Jet lets a query name a derived table's column by the alias used inside it ("ORDER BY
// U.Aut_ID" over "(SELECT U.Aut_ID ... FROM B_User U) Tmp"); SQLite needs the outer name.
Resolution Printer::innerAlias(const Expr& column, const Scope& scope) const
{
    for (const Source& source : scope.sources) {
        if (!source.derived)
            continue;
        for (const OutputColumn& output : source.columns) {
            if (sameName(output.sourceQualifier, column.qualifier.text)
                && sameName(output.sourceName, column.name.text) && !output.name.isEmpty()) {
                const QString name = identifier(Name{output.name, false});
                return {true, output.reported, output.type,
                        source.name.isEmpty() ? name : identifier(source.name) + u'.' + name, nullptr};
            }
        }
    }
    return {};
}

// A text column of a table or a derived table: it compares without regard to case by itself.
bool Printer::isTextColumn(const Expr& expr, const Scope& scope)
{
    const Expr& inner = unparenthesized(expr);
    if (inner.kind != ExprKind::Column)
        return false;
    const JetKind kind = resolve(inner, scope).reported.kind;
    return kind == JetKind::Text || kind == JetKind::Memo;
}

ValueType Printer::typeOf(const Expr& expr, const Scope& scope)
{
    if (const auto found = m_types.find(&expr); found != m_types.end())
        return found->second;
    const ValueType type = computedType(expr, scope);
    m_types.emplace(&expr, type);
    return type;
}

ValueType Printer::computedType(const Expr& expr, const Scope& scope)
{
    using enum JetValueType;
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
    case ExprKind::And:
    case ExprKind::Or:
    case ExprKind::Not:
    case ExprKind::Xor:
    case ExprKind::Eqv:
    case ExprKind::Imp:
        return isBitwise(expr, scope) ? bitwiseType(expr, scope) : Boolean;
    case ExprKind::Subquery: {
        const auto& columns = outputColumns(*expr.select, &scope);
        return columns.empty() ? Unknown : columns.front().type;
    }
    default:
        return Boolean;
    }
}

ValueType Printer::functionType(const Expr& call, const Scope& scope)
{
    using enum JetValueType;
    const QString name = call.name.text.toLower();
    const auto argument = [&](size_t i) {
        return i < call.children.size() ? typeOf(*call.children[i], scope) : Unknown;
    };
    if (name == u"count")
        return Integer;
    if (name == u"avg" || isSpreadAggregate(name))
        return Real;
    if (name == u"sum")
        return argument(0) == Boolean ? Integer : argument(0);
    if (isRowAggregate(name))
        return argument(0);
    if (name == u"iif")
        return commonType({argument(1), argument(2)});
    if (name == u"nz")
        return call.children.size() > 1 ? commonType({argument(0), argument(1)}) : commonType({argument(0), Text});
    ValueType common = Null;
    if (name == u"switch" || name == u"choose") {
        for (size_t i = 1; i < call.children.size(); i += name == u"switch" ? 2 : 1)
            common = commonType({common, argument(i)});
        return common;
    }
    const JetFunction* function = findJetFunction(name);
    if (!function)
        return Unknown;
    return function->result == OfFirstArgument ? argument(0) : function->result;
}

// Xor, Eqv and Imp of truth values give truth values; of numbers, numbers.
ValueType Printer::bitwiseType(const Expr& expr, const Scope& scope)
{
    for (const ExprPtr& child : expr.children) {
        const ValueType type = typeOf(*child, scope);
        if (type != ValueType::Boolean && type != ValueType::Null)
            return ValueType::Integer;
    }
    return ValueType::Boolean;
}

// --- expressions ----------------------------------------------------------------------------

// A truth value SQLite computes as 1 or 0.
bool Printer::isPredicate(const Expr& expr, const Scope& scope)
{
    switch (expr.kind) {
    case ExprKind::Not:
    case ExprKind::And:
    case ExprKind::Or:
        return !isBitwise(expr, scope);
    case ExprKind::IsNull:
    case ExprKind::Like:
    case ExprKind::Between:
    case ExprKind::InList:
    case ExprKind::InSelect:
    case ExprKind::Exists:
        return true;
    case ExprKind::Binary:
        return expr.op >= BinaryOp::Eq;
    default:
        return false;
    }
}

// Jet's And, Or and Not work bit by bit on numbers (12 And 10 is 8, Not 1 is -2), which on True
// (-1) and False (0) is the logic SQLite's AND, OR and NOT give; so they stay SQLite's, which can
// use an index, unless an operand is a number. Xor, Eqv and Imp are always Jet's own.
bool Printer::isBitwise(const Expr& expr, const Scope& scope)
{
    switch (expr.kind) {
    case ExprKind::Xor:
    case ExprKind::Eqv:
    case ExprKind::Imp:
        return true;
    case ExprKind::And:
    case ExprKind::Or:
    case ExprKind::Not:
        break;
    default:
        return false;
    }
    for (const ExprPtr& child : expr.children) {
        const ValueType type = typeOf(*child, scope);
        if (type == ValueType::Integer || type == ValueType::Real || type == ValueType::Currency || type == ValueType::Text)
            return true;
    }
    return false;
}

Sql Printer::expr(const Expr& expr, const Scope& scope, Context context)
{
    const Expr& inner = unparenthesized(expr);
    if (context != Context::Condition && isPredicate(inner, scope))
        return negated(u'(' + condition(inner, scope).text + u')');   // Jet's True is -1
    switch (expr.kind) {
    case ExprKind::Number:
        return {expr.text};
    case ExprKind::String:
        return {sql::quote(expr.text)};
    case ExprKind::Date:
        if (const auto days = dayNumberOf(expr.text))
            return {*days};
        throw JetSyntaxError(QStringLiteral("Not a date: #%1#").arg(expr.text).toStdString());
    case ExprKind::Boolean:
        return expr.flag ? Sql{QStringLiteral("-1"), Precedence::Unary} : Sql{QStringLiteral("0")};
    case ExprKind::Null:
        return {QStringLiteral("NULL")};
    case ExprKind::Parameter:
        return {u'?' + QString::number(expr.index)};
    case ExprKind::Column:
        return column(expr, scope);
    case ExprKind::Star:
        return {QStringLiteral("*")};
    case ExprKind::Function:
        return function(expr, scope);
    case ExprKind::Negate:
        return negated(at(value(*expr.children.front(), scope), Precedence::Unary));
    case ExprKind::Not:
        return negation(expr, scope);
    case ExprKind::Binary:
        return binary(expr, scope, context);
    case ExprKind::Concat:
        return concat(expr, scope);
    case ExprKind::And:
    case ExprKind::Or:
        return isBitwise(expr, scope) ? bitwise(expr, scope) : logical(expr, scope);
    case ExprKind::Xor:
    case ExprKind::Eqv:
    case ExprKind::Imp:
        return bitwise(expr, scope);
    case ExprKind::IsNull:
        return {at(condition(*expr.children.front(), scope), Precedence::Relational)
                    + (expr.flag ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL")),
                Precedence::Equality};
    case ExprKind::Like:
        return like(expr, scope);
    case ExprKind::Between:
        return between(expr, scope);
    case ExprKind::InList:
        return inList(expr, scope);
    case ExprKind::InSelect:
        return inSelect(expr, scope);
    case ExprKind::Exists:
        return {QStringLiteral("EXISTS (") + select(*expr.select, &scope) + u')'};
    case ExprKind::Subquery:
        return {u'(' + select(*expr.select, &scope) + u')'};
    case ExprKind::Paren:
        return {u'(' + this->expr(*expr.children.front(), scope, context).text + u')'};
    }
    return {};
}

// A value written into a column of the given type: a quoted date into a date column is the date,
// a date into a text column its text.
Sql Printer::written(const Expr& expr, ValueType target, const Scope& scope)
{
    const Expr& inner = unparenthesized(expr);
    if (target == ValueType::DateTime && inner.kind == ExprKind::String) {
        if (const auto days = dayNumberOf(inner.text))
            return {*days};
    }
    if (target == ValueType::Text && typeOf(expr, scope) == ValueType::DateTime)
        return {asText(expr, scope)};
    return value(expr, scope);
}

// A quoted date text where it meets a date value is the date's day number; any other text stays
// text.
Sql Printer::compared(const Expr& expr, ValueType other, const Scope& scope)
{
    const Expr& inner = unparenthesized(expr);
    if (other == ValueType::DateTime && inner.kind == ExprKind::String) {
        if (const auto days = dayNumberOf(inner.text))
            return {*days};
    }
    return value(expr, scope);
}

QString Printer::asText(const Expr& expr, const Scope& scope)
{
    const QString text = value(expr, scope).text;
    return typeOf(expr, scope) == ValueType::DateTime ? dateText(text) : text;
}

Sql Printer::collated(const Sql& sql, const char* collation) const
{
    return {at(sql, Precedence::Collate) + QStringLiteral(" COLLATE ") + QLatin1String(collation), Precedence::Collate};
}

Sql Printer::column(const Expr& column, const Scope& scope)
{
    if (column.qualifier.isEmpty())
        return {identifier(column.name)};
    if (auto rewritten = resolve(column, scope).rewritten)
        return {*rewritten};
    return {identifier(column.qualifier) + u'.' + identifier(column.name)};
}

Sql Printer::function(const Expr& call, const Scope& scope)
{
    const QString name = call.name.text.toLower();
    if (isAggregate(name))
        return aggregate(call, scope);
    if (name == u"iif" && call.children.size() == 3) {
        return {QStringLiteral("CASE WHEN ") + condition(*call.children[0], scope).text + QStringLiteral(" THEN ")
                + value(*call.children[1], scope).text + QStringLiteral(" ELSE ") + value(*call.children[2], scope).text
                + QStringLiteral(" END")};
    }
    return jetFunction(call, scope);
}

// A sum of money is money to four decimals; the smallest and largest text go by pinyin, as
// ORDER BY does. In a crosstab's cell an aggregate reads the rows of its column only, and one that
// reads none is Null, a count too, as Jet leaves a cell without rows empty.
Sql Printer::aggregate(const Expr& call, const Scope& scope)
{
    const QString name = call.name.text.toLower();
    if (call.children.size() != 1)
        throw JetSyntaxError(QStringLiteral("Wrong number of arguments used with function %1 in query expression.")
                                 .arg(call.name.text)
                                 .toStdString());
    const ValueType type = typeOf(*call.children.front(), scope);
    const bool pinyin = (name == u"min" || name == u"max") && type == ValueType::Text;
    QStringList arguments;
    for (const ExprPtr& argument : call.children) {
        const Sql printed = value(*argument, scope);
        arguments.append(pinyin ? collated(printed, TextOrderCollation).text : printed.text);
    }
    if (!isSqliteAggregate(name) && !m_spellings.contains(name))
        m_spellings.insert(name, call.name.text);
    QString sql = jetsql::call(isSqliteAggregate(name) ? call.name.text : QStringLiteral("jet_") + name, arguments);
    if (m_inCell) {
        const QString filter = QStringLiteral(" FILTER (WHERE ") + PivotCondition + u')';
        if (name == u"count")
            sql = QStringLiteral("CASE WHEN count(*)") + filter + QStringLiteral(" THEN ") + sql + filter + QStringLiteral(" END");
        else
            sql += filter;
    }
    if (name == u"sum" && type == ValueType::Currency)
        return {jetsql::call(QStringLiteral("jet_money"), {sql})};
    return {sql};
}

// Jet's functions run under their registered names (jet_left, ...); the client's spelling is kept
// for the messages. A function Jet lacks is refused here, in Jet's words.
Sql Printer::jetFunction(const Expr& call, const Scope& scope)
{
    const QString name = call.name.text.toLower();
    const JetFunction* function = findJetFunction(name);
    if (!function) {
        throw JetSyntaxError(QStringLiteral("Undefined function '%1' in expression.").arg(call.name.text).toStdString());
    }
    const int count = int(call.children.size());
    if (count < function->minArguments || (function->maxArguments >= 0 && count > function->maxArguments))
        throw JetSyntaxError(QStringLiteral("Wrong number of arguments used with function %1 in query expression.")
                                 .arg(call.name.text)
                                 .toStdString());
    if (!m_spellings.contains(name))
        m_spellings.insert(name, call.name.text);
    QStringList arguments;
    for (int i = 0; i < count; ++i) {
        const Expr& argument = *call.children[size_t(i)];
        const bool readsText = (function->textArguments & (1u << i)) != 0;
        arguments.append(readsText ? asText(argument, scope) : value(argument, scope).text);
    }
    // Format without a pattern writes a date as a date.
    if (name == u"format" && count == 1 && typeOf(*call.children.front(), scope) == ValueType::DateTime)
        arguments.append(QStringLiteral("'General Date'"));
    return {jetsql::call(QStringLiteral("jet_") + name, arguments)};
}

// Jet's & takes Null as empty text and writes numbers without a trailing ".0", and dates as
// dates; SQLite's || does neither.
Sql Printer::concat(const Expr& concat, const Scope& scope)
{
    QStringList parts;
    for (const ExprPtr& part : concat.children)
        parts.append(asText(*part, scope));
    return {jetsql::call(QStringLiteral("jet_concat"), parts)};
}

// Money arithmetic is rounded to four decimals once, around the whole sum or product, so that
// ten times 0.1 is 1 and 0.3 - 0.1 is 0.2, as with Jet's Currency.
Sql Printer::binary(const Expr& binary, const Scope& scope, Context context)
{
    const Expr& left = *binary.children[0];
    const Expr& right = *binary.children[1];
    switch (binary.op) {
    case BinaryOp::Add:
    case BinaryOp::Subtract:
    case BinaryOp::Multiply:
        if (context != Context::MoneyOperand && typeOf(binary, scope) == ValueType::Currency)
            return {jetsql::call(QStringLiteral("jet_money"), {arithmetic(binary, scope).text})};
        return arithmetic(binary, scope);
    case BinaryOp::Divide:
        return {jetsql::call(QStringLiteral("jet_divide"), {value(left, scope).text, value(right, scope).text})};
    case BinaryOp::IntDivide:
        return {jetsql::call(QStringLiteral("jet_intdiv"), {value(left, scope).text, value(right, scope).text})};
    case BinaryOp::Mod:
        return {jetsql::call(QStringLiteral("jet_mod"), {value(left, scope).text, value(right, scope).text})};
    default:
        return comparison(binary, scope);
    }
}

Sql Printer::arithmetic(const Expr& binary, const Scope& scope)
{
    const Expr& left = *binary.children[0];
    const Expr& right = *binary.children[1];
    const ValueType type = typeOf(binary, scope);
    const Context operands = type == ValueType::Currency ? Context::MoneyOperand : Context::Value;
    const Sql a = arithmeticOperand(left, typeOf(right, scope), scope,
                                    isMoneyArithmetic(unparenthesized(left)) ? operands : Context::Value);
    const Sql b = arithmeticOperand(right, typeOf(left, scope), scope,
                                    isMoneyArithmetic(unparenthesized(right)) ? operands : Context::Value);
    switch (binary.op) {
    case BinaryOp::Add:
        if (type == ValueType::Text)
            return {at(a, Precedence::Concatenation) + QStringLiteral(" || ") + at(b, Precedence::Collate),
                    Precedence::Concatenation};
        return {at(a, Precedence::Additive) + QStringLiteral(" + ") + at(b, Precedence::Multiplicative),
                Precedence::Additive};
    case BinaryOp::Subtract:
        return {at(a, Precedence::Additive) + QStringLiteral(" - ") + at(b, Precedence::Multiplicative),
                Precedence::Additive};
    default:
        return {at(a, Precedence::Multiplicative) + QStringLiteral(" * ") + at(b, Precedence::Concatenation),
                Precedence::Multiplicative};
    }
}

// Text meeting a number in arithmetic is taken as its number, and text that is none fails
// ("Type mismatch"), where SQLite would take it as 0.
Sql Printer::arithmeticOperand(const Expr& operand, ValueType other, const Scope& scope, Context context)
{
    if (typeOf(operand, scope) == ValueType::Text && wantsNumber(other))
        return {jetsql::call(QStringLiteral("jet_number"), {value(operand, scope).text})};
    return expr(operand, scope, context);
}

// Jet refuses, when it compiles a statement, to compare a text column with a number or a number
// column, and a number column with text that is no number: "Data type mismatch in criteria
// expression.".
void Printer::checkComparable(const Expr& a, const Expr& b, const Scope& scope)
{
    const auto refused = [&](const Expr& columnSide, const Expr& otherSide) {
        const Expr& column = unparenthesized(columnSide);
        const Expr& other = unparenthesized(otherSide);
        if (column.kind != ExprKind::Column)
            return false;
        const JetKind kind = resolve(column, scope).reported.kind;
        if (isTextKind(kind)) {
            return isNumberLiteral(other)
                || (other.kind == ExprKind::Column && isNumberKind(resolve(other, scope).reported.kind));
        }
        return isNumericKind(kind) && other.kind == ExprKind::String && !numberFromText(other.text);
    };
    if (refused(a, b) || refused(b, a))
        throw JetSyntaxError(jet_error::CriteriaMismatch);
}

// Any other text that meets a number in a comparison is taken as its number when it is one, and
// fails as Jet fails otherwise; SQLite would call every text greater than every number.
Sql Printer::comparand(const Expr& expr, ValueType other, const Scope& scope)
{
    if (typeOf(expr, scope) == ValueType::Text && isNumber(other))
        return {jetsql::call(QStringLiteral("jet_comparand"), {value(expr, scope).text})};
    return compared(expr, other, scope);
}

// Text compares without regard to case: equal texts as the columns' NOCASE has it (which keeps
// their indexes in use), greater and smaller ones by pinyin, as ORDER BY sorts.
Sql Printer::comparison(const Expr& comparison, const Scope& scope)
{
    static const QHash<BinaryOp, QString> symbols = {
        {BinaryOp::Eq, QStringLiteral(" = ")}, {BinaryOp::Ne, QStringLiteral(" <> ")},
        {BinaryOp::Lt, QStringLiteral(" < ")}, {BinaryOp::Le, QStringLiteral(" <= ")},
        {BinaryOp::Gt, QStringLiteral(" > ")}, {BinaryOp::Ge, QStringLiteral(" >= ")},
    };
    const Expr& left = *comparison.children[0];
    const Expr& right = *comparison.children[1];
    checkComparable(left, right, scope);
    const ValueType leftType = typeOf(left, scope);
    const ValueType rightType = typeOf(right, scope);
    const bool equality = comparison.op == BinaryOp::Eq || comparison.op == BinaryOp::Ne;
    Sql b = comparand(right, leftType, scope);
    if (comparesText(leftType, rightType)) {
        if (!equality)
            b = collated(b, TextOrderCollation);
        else if (!isTextColumn(left, scope) && !isTextColumn(right, scope))
            b = collated(b, "NOCASE");
    }
    return {at(comparand(left, rightType, scope), Precedence::Additive) + symbols.value(comparison.op)
                + at(b, Precedence::Additive),
            equality ? Precedence::Equality : Precedence::Relational};
}

// Not of a number is its bits inverted; of a truth value, SQLite's NOT.
Sql Printer::negation(const Expr& negation, const Scope& scope)
{
    const Expr& operand = *negation.children.front();
    if (isBitwise(negation, scope))
        return {jetsql::call(QStringLiteral("jet_not"), {value(operand, scope).text})};
    return {QStringLiteral("NOT ") + at(condition(operand, scope), Precedence::Not), Precedence::Not};
}

Sql Printer::bitwise(const Expr& list, const Scope& scope)
{
    static const QHash<ExprKind, QString> functions = {
        {ExprKind::And, QStringLiteral("jet_and")}, {ExprKind::Or, QStringLiteral("jet_or")},
        {ExprKind::Xor, QStringLiteral("jet_xor")}, {ExprKind::Eqv, QStringLiteral("jet_eqv")},
        {ExprKind::Imp, QStringLiteral("jet_imp")},
    };
    QStringList operands;
    for (const ExprPtr& operand : list.children)
        operands.append(value(*operand, scope).text);
    return {jetsql::call(functions.value(list.kind), operands)};
}

Sql Printer::logical(const Expr& list, const Scope& scope)
{
    const bool conjunction = list.kind == ExprKind::And;
    const Precedence own = conjunction ? Precedence::And : Precedence::Or;
    QStringList parts;
    for (const ExprPtr& part : list.children)
        parts.append(at(condition(*part, scope), conjunction ? Precedence::Not : Precedence::And));
    return {parts.join(conjunction ? QStringLiteral(" AND ") : QStringLiteral(" OR ")), own};
}

Sql Printer::like(const Expr& like, const Scope& scope)
{
    const QString test = jetsql::call(QStringLiteral("jet_like"),
                                      {asText(*like.children[0], scope), asText(*like.children[1], scope)});
    if (like.flag)
        return {QStringLiteral("NOT ") + test, Precedence::Not};
    return {test};
}

Sql Printer::between(const Expr& between, const Scope& scope)
{
    const Expr& value = *between.children[0];
    const Expr& low = *between.children[1];
    const Expr& high = *between.children[2];
    const ValueType valueType = typeOf(value, scope);
    const ValueType lowType = typeOf(low, scope);
    const ValueType highType = typeOf(high, scope);
    checkComparable(value, low, scope);
    checkComparable(value, high, scope);
    const bool boundIsDate = lowType == ValueType::DateTime || highType == ValueType::DateTime;
    Sql tested = comparand(value, boundIsDate ? ValueType::DateTime : commonType({lowType, highType}), scope);
    if (comparesText(valueType, lowType) || comparesText(valueType, highType))
        tested = collated(tested, TextOrderCollation);
    return {at(tested, Precedence::Additive) + (between.flag ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN "))
                + at(comparand(low, valueType, scope), Precedence::Additive) + QStringLiteral(" AND ")
                + at(comparand(high, valueType, scope), Precedence::Additive),
            Precedence::Equality};
}

Sql Printer::inList(const Expr& in, const Scope& scope)
{
    const ValueType valueType = typeOf(*in.children.front(), scope);
    QStringList items;
    ValueType itemType = ValueType::Null;
    for (size_t i = 1; i < in.children.size(); ++i) {
        checkComparable(*in.children.front(), *in.children[i], scope);
        items.append(comparand(*in.children[i], valueType, scope).text);
        itemType = commonType({itemType, typeOf(*in.children[i], scope)});
    }
    return {membershipOperand(*in.children.front(), itemType, scope).text
                + (in.flag ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + items.join(QStringLiteral(", ")) + u')',
            Precedence::Equality};
}

Sql Printer::inSelect(const Expr& in, const Scope& scope)
{
    const auto& columns = outputColumns(*in.select, &scope);
    const ValueType itemType = columns.empty() ? ValueType::Unknown : columns.front().type;
    return {membershipOperand(*in.children.front(), itemType, scope).text
                + (in.flag ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + select(*in.select, &scope) + u')',
            Precedence::Equality};
}

// IN compares with the collation of its left operand, which a column of ours has already.
Sql Printer::membershipOperand(const Expr& operand, ValueType itemType, const Scope& scope)
{
    const Sql printed = comparand(operand, itemType, scope);
    if (comparesText(typeOf(operand, scope), itemType) && !isTextColumn(operand, scope))
        return {at(collated(printed, "NOCASE"), Precedence::Additive)};
    return {at(printed, Precedence::Additive)};
}

} // namespace kv::db::jetsql
