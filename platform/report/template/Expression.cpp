/*
 * Compiles small report expressions into a tree of Node objects and evaluates them against an
 * EvalContext that supplies the current rows, page numbers and a warning sink. Parser is a
 * recursive-descent parser with one token of lookahead (parseSum, parseProduct, parseUnary,
 * parsePrimary); it resolves dataset fields and variables through ReportData while compiling, so
 * evaluation only indexes. Values are Money numbers, text, booleans or dates and times; arithmetic
 * goes through Money, and bad operands, division by zero and overflow warn through the context and
 * yield a null Value. Syntax errors and unknown names never escape compile: they add a
 * deduplicated warning to the caller's list and become null constants. TextTemplate splits a text
 * into literal runs and [bracketed] expressions and concatenates their display strings when
 * rendered.
 */
#include "report/template/Expression.h"

#include "dataset/ClientDataset.h"
#include "report/template/MoneyToCase.h"

#include <algorithm>
#include <set>
#include <utility>

namespace kv::report {

// Case-insensitive linear search; the first matching dataset wins and -1 means no dataset has that
// name.
int ReportData::datasetIndex(const QString& name) const
{
    for (size_t i = 0; i < datasets.size(); ++i) {
        if (datasets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// ---- values ----------------------------------------------------------------------------------------

Value Value::fromVariant(const QVariant& value)
{
    // Money is tested before the switch because, as a custom meta type, its typeId matches none of
    // the cases.
    if (value.metaType() == QMetaType::fromType<Money>())
        return Value(value);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return number(Money::fromWhole(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        // Money::fromDouble may throw; the double is then kept as its text rather than lost.
        try {
            return number(Money::fromDouble(value.toDouble()));
        } catch (const std::exception&) {
            return text(QString::number(value.toDouble()));
        }
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return Value(value);
    case QMetaType::QByteArray:
        return {};   // pictures and other blobs have no text
    default:
        // Any other type survives only as text Qt can convert it to, otherwise it becomes null.
        return value.isValid() && value.canConvert<QString>() ? text(value.toString()) : Value();
    }
}

bool Value::isNumber() const
{
    return m_value.metaType() == QMetaType::fromType<Money>();
}

bool Value::isText() const
{
    return m_value.typeId() == QMetaType::QString;
}

std::optional<Money> Value::toNumber() const
{
    // Null counts as zero, so an empty field adds nothing to a sum instead of warning.
    if (isNull())
        return Money();
    if (isNumber())
        return m_value.value<Money>();
    if (m_value.typeId() == QMetaType::Bool)
        return Money::fromWhole(m_value.toBool() ? 1 : 0);
    if (isText()) {
        const QString text = m_value.toString();
        // Blank text is zero; other text is whatever Money::parse makes of it, and nullopt lets
        // numberOf warn.
        return text.trimmed().isEmpty() ? std::optional<Money>(Money()) : Money::parse(text);
    }
    // Dates, times and other non-numeric types have no number.
    return std::nullopt;
}

QString Value::display(const QString& format) const
{
    // The format applies only to dates, times and numbers; empty formats fall back to ISO-style
    // patterns for dates and times and to Money::toString for numbers.
    switch (m_value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
        return m_value.toString();
    case QMetaType::Bool:
        return m_value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return m_value.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    case QMetaType::QTime:
        return m_value.toTime().toString(format.isEmpty() ? QStringLiteral("HH:mm:ss") : format);
    case QMetaType::QDateTime:
        return m_value.toDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : format);
    default:
        break;
    }
    // Money is handled after the switch for the same reason as in fromVariant: its custom typeId
    // reaches the default case.
    if (isNumber()) {
        const Money amount = m_value.value<Money>();
        return format.isEmpty() ? amount.toString() : amount.format(format);
    }
    return m_value.toString();
}

// ---- syntax tree ------------------------------------------------------------------------------------

namespace detail {

// Every expression node evaluates to a Value; collectDatasets adds the dataset indices a subtree
// reads, which SUM uses at compile time, and by default adds none.
struct Node {
    virtual ~Node() = default;
    virtual Value eval(EvalContext& context) const = 0;
    virtual void collectDatasets(std::set<int>&) const {}
};

} // namespace detail

namespace {

using detail::Node;
using NodePtr = std::unique_ptr<Node>;

struct Constant : Node {
    explicit Constant(Value value) : value(std::move(value)) {}
    Value eval(EvalContext&) const override { return value; }
    Value value;
};

// Dataset and field indices are resolved when compiling. A negative row from the context means
// that dataset has no current row, which gives null.
struct FieldRef : Node {
    FieldRef(int dataset, int field) : dataset(dataset), field(field) {}
    Value eval(EvalContext& context) const override
    {
        const int row = context.rowOf(dataset);
        if (row < 0)
            return {};
        const ClientDataset& source = *context.data().datasets[size_t(dataset)].dataset;
        return Value::fromVariant(source.row(row).field(field).value());
    }
    void collectDatasets(std::set<int>& found) const override { found.insert(dataset); }
    int dataset;
    int field;
};

enum class SpecialName { Page, Pages, Date, Time, Line };

struct Special : Node {
    explicit Special(SpecialName name) : name(name) {}
    Value eval(EvalContext& context) const override
    {
        switch (name) {
        case SpecialName::Page: return Value::number(Money::fromWhole(context.page()));
        case SpecialName::Pages: return Value::number(Money::fromWhole(context.pageCount()));
        case SpecialName::Date: return Value::fromVariant(context.data().now.date());
        case SpecialName::Time: return Value::fromVariant(context.data().now.time());
        case SpecialName::Line: return Value::number(Money::fromWhole(context.line()));
        }
        return {};
    }
    SpecialName name;
};

// Converts a value for arithmetic and, when it has no number, warns with the value's displayed
// text; callers treat nullopt as a null result.
std::optional<Money> numberOf(const Value& value, EvalContext& context)
{
    std::optional<Money> number = value.toNumber();
    if (!number)
        context.warn(QStringLiteral("“%1”不是数字").arg(value.display()));
    return number;
}

struct Negate : Node {
    explicit Negate(NodePtr operand) : operand(std::move(operand)) {}
    Value eval(EvalContext& context) const override
    {
        const std::optional<Money> number = numberOf(operand->eval(context), context);
        // A non-numeric operand gives null, not zero.
        return number ? Value::number(-*number) : Value();
    }
    void collectDatasets(std::set<int>& found) const override { operand->collectDatasets(found); }
    NodePtr operand;
};

struct Binary : Node {
    Binary(QChar op, NodePtr left, NodePtr right) : op(op), left(std::move(left)), right(std::move(right)) {}

    // Both sides are evaluated before the operator is looked at, so warnings from either side are
    // reported.
    Value eval(EvalContext& context) const override
    {
        const Value a = left->eval(context);
        const Value b = right->eval(context);
        // "+" joins when either side is text; numbers add.
        if (op == QLatin1Char('+') && (joinsAsText(a) || joinsAsText(b)))
            return Value::text(a.display() + b.display());
        const std::optional<Money> x = numberOf(a, context);
        const std::optional<Money> y = numberOf(b, context);
        if (!x || !y)
            return {};
        // Money arithmetic signals overflow by throwing MoneyOverflow; it becomes a warning and a
        // null result.
        try {
            switch (op.unicode()) {
            case '+': return Value::number(*x + *y);
            case '-': return Value::number(*x - *y);
            case '*': return Value::number(*x * *y);
            // The parser only builds '+', '-', '*' and '/', so the default case is division.
            default:
                if (y->isZero()) {
                    context.warn(QStringLiteral("除数为零"));
                    return {};
                }
                return Value::number(*x / *y);
            }
        } catch (const MoneyOverflow&) {
            context.warn(QStringLiteral("计算结果超出范围"));
            return {};
        }
    }

    // Null and booleans do not count as text: 'No.' + 5 gives "No.5", but true + 1 gives 2 and a
    // null field plus 3 gives 3.
    static bool joinsAsText(const Value& value) { return !value.isNull() && !value.isNumber() && value.variant().typeId() != QMetaType::Bool; }

    void collectDatasets(std::set<int>& found) const override
    {
        left->collectDatasets(found);
        right->collectDatasets(found);
    }

    QChar op;
    NodePtr left;
    NodePtr right;
};

struct MoneyToCaseCall : Node {
    explicit MoneyToCaseCall(NodePtr argument) : argument(std::move(argument)) {}
    Value eval(EvalContext& context) const override
    {
        const std::optional<Money> number = numberOf(argument->eval(context), context);
        return number ? Value::text(moneyToCase(*number)) : Value();
    }
    void collectDatasets(std::set<int>& found) const override { argument->collectDatasets(found); }
    NodePtr argument;
};

// Reads one dataset at a given row and everything else as the outer context does.
class RowOverride : public EvalContext {
public:
    // m_row stays -1 until setRow, so the overridden dataset reads as having no current row.
    RowOverride(EvalContext& outer, int dataset) : m_outer(outer), m_dataset(dataset) {}
    void setRow(int row) { m_row = row; }

    const ReportData& data() const override { return m_outer.data(); }
    int rowOf(int dataset) const override { return dataset == m_dataset ? m_row : m_outer.rowOf(dataset); }
    int masterDataset() const override { return m_outer.masterDataset(); }
    int page() const override { return m_outer.page(); }
    int pageCount() const override { return m_outer.pageCount(); }
    // LINE inside a SUM counts the summed rows from 1, not the outer printed line.
    int line() const override { return m_row + 1; }
    void warn(const QString& message) override { m_outer.warn(message); }

private:
    EvalContext& m_outer;
    int m_dataset;
    int m_row = -1;
};

// An out-of-range index, including -1 when there is no master dataset, counts as zero rows.
int rowCount(EvalContext& context, int dataset)
{
    if (dataset < 0 || size_t(dataset) >= context.data().datasets.size())
        return 0;
    return context.data().datasets[size_t(dataset)].dataset->recordCount();
}

// A total over every row of the dataset the argument reads (the master dataset when it reads
// none). It does not depend on the row being printed, so it is computed once.
struct SumCall : Node {
    SumCall(NodePtr argument, int dataset) : argument(std::move(argument)), dataset(dataset) {}

    // cachedFor keys the cached total on the dataset summed, so a SUM with no dataset of its own
    // recomputes when the master dataset differs. The members are mutable because eval is const.
    Value eval(EvalContext& context) const override
    {
        const int over = dataset >= 0 ? dataset : context.masterDataset();
        if (cached && cachedFor == over)
            return *cached;
        RowOverride rows(context, over);
        Money total;
        try {
            for (int row = 0, count = rowCount(context, over); row < count; ++row) {
                rows.setRow(row);
                // Rows that give no number are warned about through the outer context and skipped;
                // the rest are added.
                if (const std::optional<Money> number = numberOf(argument->eval(rows), context))
                    total += *number;
            }
        } catch (const MoneyOverflow&) {
            context.warn(QStringLiteral("计算结果超出范围"));
            return {};
        }
        cached = Value::number(total);
        cachedFor = over;
        return *cached;
    }

    NodePtr argument;
    int dataset;
    mutable std::optional<Value> cached;
    mutable int cachedFor = -1;
};

// COUNT with no dataset (-1) counts the master dataset's rows at evaluation time.
struct CountCall : Node {
    explicit CountCall(int dataset) : dataset(dataset) {}
    Value eval(EvalContext& context) const override
    {
        return Value::number(Money::fromWhole(rowCount(context, dataset >= 0 ? dataset : context.masterDataset())));
    }
    int dataset;
};

// ---- parsing -----------------------------------------------------------------------------------------

struct ParseError {
    QString message;
};

struct Token {
    enum Kind { End, Number, String, Name, Symbol } kind = End;
    QString text;
};

class Parser {
public:
    // The constructor reads the first token, so m_token always holds the next unconsumed token.
    Parser(QStringView source, const ReportData& data, QStringList& warnings)
        : m_source(source), m_data(data), m_warnings(warnings)
    {
        advance();
    }

    NodePtr parseAll()
    {
        NodePtr root = parseSum();
        // The whole source must be consumed; "1 2" parses 1 and then fails on the extra token.
        if (m_token.kind != Token::End)
            throw ParseError{QStringLiteral("多余的“%1”").arg(m_token.text)};
        return root;
    }

    bool usesPageCount = false;

private:
    void advance()
    {
        while (m_pos < m_source.size() && m_source[m_pos].isSpace())
            ++m_pos;
        m_token = Token();
        if (m_pos >= m_source.size())
            return;
        const QChar c = m_source[m_pos];
        const qsizetype start = m_pos;
        // Digits and dots are taken greedily, so "1.2.3" becomes one token that Money::parse
        // rejects later. ".5" starts a number, but a lone "." is an unrecognised character.
        if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < m_source.size() && m_source[m_pos + 1].isDigit())) {
            while (m_pos < m_source.size() && (m_source[m_pos].isDigit() || m_source[m_pos] == QLatin1Char('.')))
                ++m_pos;
            m_token = {Token::Number, m_source.mid(start, m_pos - start).toString()};
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            m_token = {Token::String, readQuoted(c)};
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // Dots stay inside a name so "Orders.Amount" is one token, split later in bindName.
            while (m_pos < m_source.size() && (m_source[m_pos].isLetterOrNumber() || m_source[m_pos] == QLatin1Char('_')
                                               || m_source[m_pos] == QLatin1Char('.')))
                ++m_pos;
            m_token = {Token::Name, m_source.mid(start, m_pos - start).toString()};
        } else if (QStringLiteral("+-*/(),").contains(c)) {
            ++m_pos;
            m_token = {Token::Symbol, QString(c)};
        } else {
            throw ParseError{QStringLiteral("无法识别的字符“%1”").arg(c)};
        }
    }

    // A doubled quote stands for one quote character: 'it''s' reads as it's. A string with no
    // closing quote throws.
    QString readQuoted(QChar quote)
    {
        QString text;
        ++m_pos;
        while (m_pos < m_source.size()) {
            const QChar c = m_source[m_pos++];
            if (c != quote) {
                text += c;
                continue;
            }
            if (m_pos < m_source.size() && m_source[m_pos] == quote) {
                text += quote;
                ++m_pos;
                continue;
            }
            return text;
        }
        throw ParseError{QStringLiteral("字符串缺少结尾的引号")};
    }

    bool isSymbol(char symbol) const { return m_token.kind == Token::Symbol && m_token.text == QLatin1Char(symbol); }

    void expect(char symbol)
    {
        if (!isSymbol(symbol))
            throw ParseError{QStringLiteral("缺少“%1”").arg(QLatin1Char(symbol))};
        advance();
    }

    // Binary operators are left-associative and '*' and '/' bind tighter than '+' and '-': 1-2-3
    // is (1-2)-3 = -4, and 2+3*4 is 14.
    NodePtr parseSum()
    {
        NodePtr left = parseProduct();
        while (isSymbol('+') || isSymbol('-')) {
            const QChar op = m_token.text.at(0);
            advance();
            left = std::make_unique<Binary>(op, std::move(left), parseProduct());
        }
        return left;
    }

    NodePtr parseProduct()
    {
        NodePtr left = parseUnary();
        while (isSymbol('*') || isSymbol('/')) {
            const QChar op = m_token.text.at(0);
            advance();
            left = std::make_unique<Binary>(op, std::move(left), parseUnary());
        }
        return left;
    }

    // Unary signs nest and bind tighter than '*': "--5" is 5 and "-2*3" is (-2)*3. A unary '+'
    // adds no node.
    NodePtr parseUnary()
    {
        if (isSymbol('-')) {
            advance();
            return std::make_unique<Negate>(parseUnary());
        }
        if (isSymbol('+')) {
            advance();
            return parseUnary();
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        // The token is copied because advance() overwrites m_token.
        const Token token = m_token;
        switch (token.kind) {
        case Token::Number: {
            advance();
            const std::optional<Money> number = Money::parse(token.text);
            if (!number)
                throw ParseError{QStringLiteral("“%1”不是数字").arg(token.text)};
            return std::make_unique<Constant>(Value::number(*number));
        }
        case Token::String:
            advance();
            return std::make_unique<Constant>(Value::text(token.text));
        case Token::Name:
            advance();
            // A name followed by '(' is a function call; otherwise it is bound as a special name,
            // field or variable.
            if (isSymbol('('))
                return parseCall(token.text);
            return bindName(token.text);
        case Token::Symbol:
            if (isSymbol('(')) {
                advance();
                NodePtr inner = parseSum();
                expect(')');
                return inner;
            }
            throw ParseError{QStringLiteral("多余的“%1”").arg(token.text)};
        case Token::End:
            break;
        }
        throw ParseError{QStringLiteral("表达式不完整")};
    }

    NodePtr parseCall(const QString& name)
    {
        advance();   // (
        // COUNT is handled before parsing an argument because its argument is a dataset name, not
        // an expression.
        if (name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0)
            return parseCount();
        NodePtr argument = parseSum();
        expect(')');
        if (name.compare(QLatin1String("MoneyToCase"), Qt::CaseInsensitive) == 0)
            return std::make_unique<MoneyToCaseCall>(std::move(argument));
        if (name.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0) {
            std::set<int> datasets;
            argument->collectDatasets(datasets);
            // std::set is ordered, so SUM uses the lowest dataset index its argument reads;
            // SUM(Orders.Qty * Orders.Price) sums over Orders. With none, -1 means the master
            // dataset at evaluation time.
            const int dataset = datasets.empty() ? -1 : *datasets.begin();
            return std::make_unique<SumCall>(std::move(argument), dataset);
        }
        // An unknown function still has its argument parsed and checked before it becomes a null
        // constant.
        warnOnce(QStringLiteral("未知的函数“%1”").arg(name));
        return std::make_unique<Constant>(Value());
    }

    NodePtr parseCount()
    {
        int dataset = -1;
        // COUNT() counts the master dataset; an unknown name warns, still needs its ')' and
        // compiles to null.
        if (m_token.kind == Token::Name) {
            dataset = m_data.datasetIndex(m_token.text);
            if (dataset < 0)
                warnOnce(QStringLiteral("未知的数据集“%1”").arg(m_token.text));
            advance();
            if (dataset < 0) {
                expect(')');
                return std::make_unique<Constant>(Value());
            }
        }
        expect(')');
        return std::make_unique<CountCall>(dataset);
    }

    NodePtr bindName(const QString& name)
    {
        // Special names are matched first, case-insensitively, so PAGE hides a variable or dataset
        // of the same name.
        if (const std::optional<SpecialName> special = specialName(name)) {
            if (*special == SpecialName::Pages)
                usesPageCount = true;
            return std::make_unique<Special>(*special);
        }
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // The text before the first dot names the dataset and the rest names the field. If no
        // dataset matches, the name falls through to the variables, so a variable name may contain
        // dots.
        if (dot > 0) {
            const int dataset = m_data.datasetIndex(name.left(dot));
            if (dataset >= 0) {
                const int field = m_data.datasets[size_t(dataset)].dataset->fieldIndex(name.mid(dot + 1));
                if (field >= 0)
                    return std::make_unique<FieldRef>(dataset, field);
                warnOnce(QStringLiteral("数据集“%1”没有字段“%2”").arg(name.left(dot), name.mid(dot + 1)));
                return std::make_unique<Constant>(Value());
            }
        }
        // Variables are read at compile time and frozen into a constant; the first
        // case-insensitive match in map order wins.
        for (auto it = m_data.variables.cbegin(); it != m_data.variables.cend(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return std::make_unique<Constant>(Value::fromVariant(it.value()));
        }
        warnOnce(QStringLiteral("未知的名称“%1”").arg(name));
        return std::make_unique<Constant>(Value());
    }

    static std::optional<SpecialName> specialName(const QString& name)
    {
        static const std::pair<const char*, SpecialName> names[] = {
            {"PAGE", SpecialName::Page}, {"PAGES", SpecialName::Pages}, {"DATE", SpecialName::Date},
            {"TIME", SpecialName::Time}, {"LINE", SpecialName::Line},
        };
        for (const auto& [text, special] : names) {
            if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
                return special;
        }
        return std::nullopt;
    }

    // Keeps the shared warning list free of repeats when one template uses the same bad name many
    // times.
    void warnOnce(const QString& message)
    {
        if (!m_warnings.contains(message))
            m_warnings << message;
    }

    QStringView m_source;
    qsizetype m_pos = 0;
    Token m_token;
    const ReportData& m_data;
    QStringList& m_warnings;
};

} // namespace

// ---- expressions ------------------------------------------------------------------------------------

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// A ParseError anywhere in the source becomes one warning that quotes the source, and the root
// becomes a null constant so evaluate still works.
Expression Expression::compile(QStringView source, const ReportData& data, QStringList& warnings)
{
    Expression result;
    try {
        Parser parser(source, data, warnings);
        result.m_root = parser.parseAll();
        result.m_usesPageCount = parser.usesPageCount;
    } catch (const ParseError& error) {
        const QString message = QStringLiteral("表达式“%1”有误：%2").arg(source.toString(), error.message);
        if (!warnings.contains(message))
            warnings << message;
        result.m_root = std::make_unique<Constant>(Value());
    }
    return result;
}

Value Expression::evaluate(EvalContext& context) const
{
    // m_root is null only in a default-constructed or moved-from Expression.
    return m_root ? m_root->eval(context) : Value();
}

// ---- texts with expressions -------------------------------------------------------------------------

namespace {

// The position of the "]" that closes an expression starting at from, skipping quoted text; -1
// when there is none.
qsizetype closingBracket(QStringView text, qsizetype from)
{
    // A ']' inside quotes does not close the expression: in "['a]b']" the first ']' is skipped and
    // the second is returned.
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(']')) {
            return i;
        }
    }
    return -1;
}

} // namespace

// "[[" gives a literal "[", and a ']' outside brackets stays literal. "Qty: [COUNT()] pcs" gives
// the literal "Qty: ", a COUNT expression and the literal " pcs".
TextTemplate TextTemplate::compile(QStringView text, const ReportData& data, QStringList& warnings)
{
    TextTemplate result;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
            literal += c;
            i += 2;
            continue;
        }
        const qsizetype end = closingBracket(text, i + 1);
        // Without a closing ']', a warning is added and the rest of the text from the '[' is kept
        // as literal text.
        if (end < 0) {
            const QString message = QStringLiteral("“%1”缺少“]”").arg(text.toString());
            if (!warnings.contains(message))
                warnings << message;
            literal += text.mid(i);
            break;
        }
        // std::exchange moves the pending literal out and leaves it empty for the next run.
        if (!literal.isEmpty())
            result.m_parts.push_back({std::exchange(literal, {}), nullptr});
        // The expression source excludes both brackets.
        result.m_parts.push_back(
            {{}, std::make_unique<Expression>(Expression::compile(text.mid(i + 1, end - i - 1), data, warnings))});
        i = end + 1;
    }
    if (!literal.isEmpty())
        result.m_parts.push_back({literal, nullptr});
    return result;
}

// The same format is used for every expression part, and literal parts are copied unchanged.
QString TextTemplate::render(EvalContext& context, const QString& format) const
{
    QString text;
    for (const Part& part : m_parts)
        text += part.expression ? part.expression->evaluate(context).display(format) : part.literal;
    return text;
}

// True when any expression reads PAGES.
bool TextTemplate::usesPageCount() const
{
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [](const Part& part) { return part.expression && part.expression->usesPageCount(); });
}

// True when the text has no expression parts, including an empty text.
bool TextTemplate::isConstant() const
{
    return std::none_of(m_parts.begin(), m_parts.end(), [](const Part& part) { return bool(part.expression); });
}

} // namespace kv::report
