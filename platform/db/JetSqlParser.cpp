#include "db/JetSqlParser.h"

#include "db/JetSqlTokens.h"
#include "db/JetTranslator.h"

#include <algorithm>

namespace kv::db::jetsql {

namespace {

// Bounds that keep the recursive parser and the printer far from the end of a thread's stack,
// far above what a real statement needs: the parser's own recursion, and the height of the tree
// (which left-associative chains such as a+b+c+... build without recursion).
constexpr int MaxNesting = 128;
constexpr int MaxDepth = 256;

// Words that end an expression or a list, so they can never be taken as an alias without AS.
bool isReserved(const Token& token)
{
    static const QStringList words = {
        "select", "from", "where", "group", "by", "having", "order", "union", "all", "distinct",
        "distinctrow", "top", "percent", "as", "on", "inner", "left", "right", "outer", "join",
        "and", "or", "not", "in", "is", "like", "between", "null", "true", "false", "set",
        "values", "into", "insert", "update", "delete", "exists", "mod", "asc", "desc", "xor", "eqv",
        "imp", "transform", "pivot",
    };
    if (token.kind != TokenKind::Word)
        return false;
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& word) { return token.isWord(word); });
}

ExprPtr makeExpr(ExprKind kind)
{
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    return expr;
}

class Parser {
public:
    explicit Parser(QStringView sql) : m_tokens(tokenize(sql)) {}

    Statement statement()
    {
        Statement result;
        if (peek().isWord(u"select") || peek().isSymbol(u"(")) {
            result.kind = Statement::Kind::Select;
            m_intoAllowed = true;
            result.select = select();
        } else if (accept(u"transform")) {
            crosstab(result);
        } else if (accept(u"insert")) {
            insert(result);
        } else if (accept(u"update")) {
            update(result);
        } else if (accept(u"delete")) {
            remove(result);
        } else {
            fail(QStringLiteral("Expected SELECT, TRANSFORM, INSERT, UPDATE or DELETE"));
        }
        acceptSymbol(u";");
        if (peek().kind != TokenKind::End)
            fail(QStringLiteral("Unexpected text after the end of the statement"));
        return result;
    }

private:
    // Counts the recursion of the parser; see MaxNesting.
    class Nesting {
    public:
        explicit Nesting(Parser& parser) : m_parser(parser)
        {
            if (++m_parser.m_nesting > MaxNesting)
                m_parser.fail(QStringLiteral("Statement nested too deeply"));
        }
        ~Nesting() { --m_parser.m_nesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& m_parser;
    };

    const Token& peek(qsizetype ahead = 0) const
    {
        return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)];
    }
    const Token& take() { return m_tokens[std::min(m_pos++, m_tokens.size() - 1)]; }

    bool accept(QStringView word)
    {
        if (!peek().isWord(word))
            return false;
        ++m_pos;
        return true;
    }
    bool acceptSymbol(QStringView symbol)
    {
        if (!peek().isSymbol(symbol))
            return false;
        ++m_pos;
        return true;
    }
    void expect(QStringView word)
    {
        if (!accept(word))
            fail(QStringLiteral("Expected %1").arg(word.toString().toUpper()));
    }
    void expectSymbol(QStringView symbol)
    {
        if (!acceptSymbol(symbol))
            fail(QStringLiteral("Expected '%1'").arg(symbol));
    }

    [[noreturn]] void fail(const QString& what) const
    {
        const Token& token = peek();
        const QString found = token.kind == TokenKind::End
            ? QStringLiteral("the end of the statement")
            : QStringLiteral("'%1' at character %2").arg(token.text).arg(token.offset + 1);
        throw JetSyntaxError(QStringLiteral("%1, found %2").arg(what, found).toStdString());
    }

    bool atName() const
    {
        return peek().kind == TokenKind::QuotedName || (peek().kind == TokenKind::Word && !isReserved(peek()));
    }

    Name name()
    {
        if (!atName())
            fail(QStringLiteral("Expected a name"));
        const Token& token = take();
        return Name{token.text, token.kind == TokenKind::QuotedName};
    }

    // [AS] alias, where a bare word that is a keyword ends the item instead.
    Name optionalAlias()
    {
        if (accept(u"as")) {
            if (peek().kind == TokenKind::Word || peek().kind == TokenKind::QuotedName) {
                const Token& token = take();
                return Name{token.text, token.kind == TokenKind::QuotedName};
            }
            fail(QStringLiteral("Expected a name after AS"));
        }
        return atName() ? name() : Name{};
    }

    // --- statements -------------------------------------------------------------------------

    void insert(Statement& result)
    {
        result.kind = Statement::Kind::Insert;
        expect(u"into");
        result.table = name();
        if (acceptSymbol(u"(")) {
            do
                result.columns.push_back(name());
            while (acceptSymbol(u","));
            expectSymbol(u")");
        }
        if (accept(u"values")) {
            expectSymbol(u"(");
            do
                result.values.push_back(expression());
            while (acceptSymbol(u","));
            expectSymbol(u")");
        } else if (peek().isWord(u"select") || peek().isSymbol(u"(")) {
            result.select = select();
        } else {
            fail(QStringLiteral("Expected VALUES or SELECT"));
        }
    }

    // TRANSFORM value [AS alias] SELECT ... [ORDER BY ...] PIVOT pivot [IN (constants)]. The alias
    // names nothing: the pivot's values name the columns.
    void crosstab(Statement& result)
    {
        result.kind = Statement::Kind::Crosstab;
        result.crosstab.value = expression();
        optionalAlias();
        if (!peek().isWord(u"select"))
            fail(QStringLiteral("Expected SELECT after TRANSFORM"));
        result.select = select();
        expect(u"pivot");
        result.crosstab.pivot = concatenation();
        if (accept(u"in")) {
            expectSymbol(u"(");
            do
                result.crosstab.columns.push_back(expression());
            while (acceptSymbol(u","));
            expectSymbol(u")");
        }
    }

    // One table keeps the table and alias of the statement; a join or a list of tables goes to from.
    void tablesOfChange(Statement& result)
    {
        std::vector<TableRefPtr> sources;
        do
            sources.push_back(join());
        while (acceptSymbol(u","));
        if (sources.size() == 1 && sources.front()->kind == TableRef::Kind::Table) {
            result.table = sources.front()->name;
            result.alias = sources.front()->alias;
            return;
        }
        result.from = std::move(sources);
    }

    void update(Statement& result)
    {
        result.kind = Statement::Kind::Update;
        accept(u"distinctrow");   // each row is changed once in any case
        tablesOfChange(result);
        expect(u"set");
        do {
            Assignment assignment;
            assignment.column = name();
            if (acceptSymbol(u".")) {
                assignment.qualifier = assignment.column;
                assignment.column = name();
            }
            expectSymbol(u"=");
            assignment.value = expression();
            result.assignments.push_back(std::move(assignment));
        } while (acceptSymbol(u","));
        if (accept(u"where"))
            result.where = expression();
    }

    // DELETE [DISTINCTROW] [* | T.*] FROM tables, where T names the table rows are deleted from.
    void remove(Statement& result)
    {
        result.kind = Statement::Kind::Delete;
        accept(u"distinctrow");
        if (!acceptSymbol(u"*") && !peek().isWord(u"from")) {
            result.target = name();
            expectSymbol(u".");
            expectSymbol(u"*");
        }
        expect(u"from");
        tablesOfChange(result);
        if (accept(u"where"))
            result.where = expression();
    }

    // --- SELECT -----------------------------------------------------------------------------

    SelectPtr select()
    {
        Nesting nesting(*this);
        auto result = std::make_unique<Select>();
        // Only the first SELECT of the statement itself may make a table.
        const bool intoAllowed = std::exchange(m_intoAllowed, false);
        result->cores.push_back(core(intoAllowed));
        while (accept(u"union")) {
            result->unionAll.push_back(accept(u"all"));
            result->cores.push_back(core());
        }
        if (accept(u"order")) {
            expect(u"by");
            do {
                OrderItem item;
                item.expr = expression();
                if (accept(u"desc"))
                    item.descending = true;
                else
                    accept(u"asc");
                result->orderBy.push_back(std::move(item));
            } while (acceptSymbol(u","));
        }
        measure(*result);
        return result;
    }

    void measure(Select& select)
    {
        const auto deeper = [&](int depth) { select.depth = std::max(select.depth, depth + 1); };
        const auto expr = [&](const ExprPtr& e) {
            if (e)
                deeper(e->depth);
        };
        for (const SelectCore& core : select.cores) {
            if (core.parenthesized)
                deeper(core.parenthesized->depth);
            expr(core.top);
            for (const SelectItem& item : core.items)
                expr(item.expr);
            for (const TableRefPtr& source : core.from)
                deeper(source->depth);
            expr(core.where);
            for (const ExprPtr& e : core.groupBy)
                expr(e);
            expr(core.having);
        }
        for (const OrderItem& item : select.orderBy)
            expr(item.expr);
        checkDepth(select.depth);
    }

    void measure(TableRef& source)
    {
        const auto deeper = [&](int depth) { source.depth = std::max(source.depth, depth + 1); };
        if (source.derived)
            deeper(source.derived->depth);
        for (const TableRef* part : {source.left.get(), source.right.get()}) {
            if (part)
                deeper(part->depth);
        }
        if (source.on)
            deeper(source.on->depth);
        checkDepth(source.depth);
    }

    void checkDepth(int depth) const
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("Statement nested too deeply"));
    }

    SelectCore core(bool intoAllowed = false)
    {
        SelectCore result;
        if (acceptSymbol(u"(")) {
            result.parenthesized = select();
            expectSymbol(u")");
            return result;
        }
        expect(u"select");
        if (accept(u"distinct"))
            result.distinct = true;
        else if (accept(u"distinctrow"))
            result.distinctRow = true;
        else
            accept(u"all");
        if (accept(u"top")) {
            result.top = top();
            result.topPercent = accept(u"percent");
        }
        do
            result.items.push_back(selectItem());
        while (acceptSymbol(u","));
        if (intoAllowed && accept(u"into"))
            result.into = name();
        if (accept(u"from")) {
            do
                result.from.push_back(join());
            while (acceptSymbol(u","));
        }
        if (accept(u"where"))
            result.where = expression();
        if (accept(u"group")) {
            expect(u"by");
            do
                result.groupBy.push_back(expression());
            while (acceptSymbol(u","));
        }
        if (accept(u"having"))
            result.having = expression();
        return result;
    }

    // TOP takes a whole number or a parenthesised expression.
    ExprPtr top()
    {
        ExprPtr count;
        if (peek().kind == TokenKind::Number) {
            if (peek().text.contains(u'.') || peek().text.contains(u'e', Qt::CaseInsensitive))
                fail(QStringLiteral("TOP needs a whole number"));
            count = primary();
        } else if (peek().isSymbol(u"(")) {
            count = primary();
        } else {
            fail(QStringLiteral("Expected a number after TOP"));
        }
        return count;
    }

    SelectItem selectItem()
    {
        SelectItem item;
        if (acceptSymbol(u"*"))
            return item;
        if ((peek().kind == TokenKind::Word || peek().kind == TokenKind::QuotedName)
            && peek(1).isSymbol(u".") && peek(2).isSymbol(u"*")) {
            item.starQualifier = name();
            m_pos += 2;
            return item;
        }
        item.expr = expression();
        item.alias = optionalAlias();
        return item;
    }

    TableRefPtr join()
    {
        Nesting nesting(*this);
        TableRefPtr left = tableSource();
        while (true) {
            JoinKind kind = JoinKind::Inner;
            if (accept(u"inner")) {
                kind = JoinKind::Inner;
            } else if (accept(u"left")) {
                kind = JoinKind::Left;
                accept(u"outer");
            } else if (accept(u"right")) {
                kind = JoinKind::Right;
                accept(u"outer");
            } else if (!peek().isWord(u"join")) {
                return left;
            }
            expect(u"join");
            auto joined = std::make_unique<TableRef>();
            joined->kind = TableRef::Kind::Join;
            joined->join = kind;
            joined->left = std::move(left);
            joined->right = tableSource();
            expect(u"on");
            joined->on = expression();
            measure(*joined);
            left = std::move(joined);
        }
    }

    TableRefPtr tableSource()
    {
        auto source = std::make_unique<TableRef>();
        if (acceptSymbol(u"(")) {
            if (peek().isWord(u"select")) {
                source->kind = TableRef::Kind::Derived;
                source->derived = select();
                expectSymbol(u")");
                source->alias = optionalAlias();
            } else {
                source->kind = TableRef::Kind::Paren;
                source->left = join();
                expectSymbol(u")");
            }
            measure(*source);
            return source;
        }
        source->kind = TableRef::Kind::Table;
        source->name = name();
        source->alias = optionalAlias();
        return source;
    }

    // --- expressions, from the loosest binding to the tightest --------------------------------

    // Jet binds Not tighter than And, And than Or, then Xor, Eqv and Imp.
    ExprPtr expression()
    {
        Nesting nesting(*this);
        return chain(ExprKind::Imp, u"imp", &Parser::equivalence);
    }

    ExprPtr equivalence() { return chain(ExprKind::Eqv, u"eqv", &Parser::exclusion); }
    ExprPtr exclusion() { return chain(ExprKind::Xor, u"xor", &Parser::disjunction); }
    ExprPtr disjunction() { return chain(ExprKind::Or, u"or", &Parser::conjunction); }

    ExprPtr conjunction() { return chain(ExprKind::And, u"and", &Parser::negation); }

    ExprPtr chain(ExprKind kind, QStringView word, ExprPtr (Parser::*operand)())
    {
        ExprPtr first = (this->*operand)();
        if (!peek().isWord(word))
            return first;
        auto list = makeExpr(kind);
        list->children.push_back(std::move(first));
        while (accept(word))
            list->children.push_back((this->*operand)());
        return finish(std::move(list));
    }

    ExprPtr negation()
    {
        if (!accept(u"not"))
            return comparison();
        Nesting nesting(*this);
        auto result = makeExpr(ExprKind::Not);
        result->children.push_back(negation());
        return finish(std::move(result));
    }

    ExprPtr comparison()
    {
        ExprPtr left = concatenation();
        while (true) {
            if (auto op = comparisonOperator()) {
                left = binary(*op, std::move(left), concatenation());
                continue;
            }
            if (accept(u"is")) {
                auto test = makeExpr(ExprKind::IsNull);
                test->flag = accept(u"not");
                expect(u"null");
                test->children.push_back(std::move(left));
                left = finish(std::move(test));
                continue;
            }
            const bool negated = peek().isWord(u"not")
                && (peek(1).isWord(u"like") || peek(1).isWord(u"between") || peek(1).isWord(u"in"));
            if (negated)
                ++m_pos;
            if (accept(u"like")) {
                left = predicate(ExprKind::Like, negated, std::move(left));
                left->children.push_back(concatenation());
            } else if (accept(u"between")) {
                left = predicate(ExprKind::Between, negated, std::move(left));
                left->children.push_back(concatenation());
                expect(u"and");
                left->children.push_back(concatenation());
            } else if (accept(u"in")) {
                left = inPredicate(negated, std::move(left));
            } else {
                return left;
            }
            left = finish(std::move(left));
        }
    }

    std::optional<BinaryOp> comparisonOperator()
    {
        static const std::pair<const char16_t*, BinaryOp> operators[] = {
            {u"=", BinaryOp::Eq}, {u"<>", BinaryOp::Ne}, {u"<", BinaryOp::Lt},
            {u"<=", BinaryOp::Le}, {u">", BinaryOp::Gt}, {u">=", BinaryOp::Ge},
        };
        for (const auto& [symbol, op] : operators) {
            if (acceptSymbol(symbol))
                return op;
        }
        return std::nullopt;
    }

    static ExprPtr predicate(ExprKind kind, bool negated, ExprPtr operand)
    {
        auto result = makeExpr(kind);
        result->flag = negated;
        result->children.push_back(std::move(operand));
        return result;
    }

    ExprPtr inPredicate(bool negated, ExprPtr operand)
    {
        expectSymbol(u"(");
        if (peek().isWord(u"select")) {
            auto result = predicate(ExprKind::InSelect, negated, std::move(operand));
            result->select = select();
            expectSymbol(u")");
            return result;
        }
        auto result = predicate(ExprKind::InList, negated, std::move(operand));
        do
            result->children.push_back(expression());
        while (acceptSymbol(u","));
        expectSymbol(u")");
        return result;
    }

    ExprPtr concatenation()
    {
        ExprPtr first = additive();
        if (!peek().isSymbol(u"&"))
            return first;
        auto list = makeExpr(ExprKind::Concat);
        list->children.push_back(std::move(first));
        while (acceptSymbol(u"&"))
            list->children.push_back(additive());
        return finish(std::move(list));
    }

    ExprPtr additive()
    {
        ExprPtr left = modulo();
        while (true) {
            if (acceptSymbol(u"+"))
                left = binary(BinaryOp::Add, std::move(left), modulo());
            else if (acceptSymbol(u"-"))
                left = binary(BinaryOp::Subtract, std::move(left), modulo());
            else
                return left;
        }
    }

    ExprPtr modulo()
    {
        ExprPtr left = integerDivision();
        while (accept(u"mod"))
            left = binary(BinaryOp::Mod, std::move(left), integerDivision());
        return left;
    }

    ExprPtr integerDivision()
    {
        ExprPtr left = multiplicative();
        while (acceptSymbol(u"\\"))
            left = binary(BinaryOp::IntDivide, std::move(left), multiplicative());
        return left;
    }

    ExprPtr multiplicative()
    {
        ExprPtr left = unary();
        while (true) {
            if (acceptSymbol(u"*"))
                left = binary(BinaryOp::Multiply, std::move(left), unary());
            else if (acceptSymbol(u"/"))
                left = binary(BinaryOp::Divide, std::move(left), unary());
            else
                return left;
        }
    }

    ExprPtr unary()
    {
        if (!peek().isSymbol(u"-") && !peek().isSymbol(u"+"))
            return primary();
        Nesting nesting(*this);
        if (acceptSymbol(u"+"))
            return unary();
        ++m_pos;
        auto result = makeExpr(ExprKind::Negate);
        result->children.push_back(unary());
        return finish(std::move(result));
    }

    ExprPtr binary(BinaryOp op, ExprPtr left, ExprPtr right)
    {
        auto result = makeExpr(ExprKind::Binary);
        result->op = op;
        result->children.push_back(std::move(left));
        result->children.push_back(std::move(right));
        return finish(std::move(result));
    }

    ExprPtr finish(ExprPtr expr)
    {
        for (const ExprPtr& child : expr->children)
            expr->depth = std::max(expr->depth, child->depth + 1);
        if (expr->select)
            expr->depth = std::max(expr->depth, expr->select->depth + 1);
        checkDepth(expr->depth);
        return expr;
    }

    ExprPtr literal(ExprKind kind, const Token& token)
    {
        auto result = makeExpr(kind);
        result->text = token.text;
        return result;
    }

    ExprPtr primary()
    {
        const Token& token = peek();
        switch (token.kind) {
        case TokenKind::Number:
            return literal(ExprKind::Number, take());
        case TokenKind::String:
            return literal(ExprKind::String, take());
        case TokenKind::Date:
            return literal(ExprKind::Date, take());
        case TokenKind::Parameter: {
            take();
            auto result = makeExpr(ExprKind::Parameter);
            result->index = ++m_parameters;
            return result;
        }
        case TokenKind::QuotedName:
            return column();
        case TokenKind::Word:
            return wordPrimary();
        case TokenKind::Symbol:
            if (token.isSymbol(u"("))
                return parenthesized();
            break;
        case TokenKind::End:
            break;
        }
        fail(QStringLiteral("Expected a value"));
    }

    ExprPtr wordPrimary()
    {
        if (accept(u"null"))
            return makeExpr(ExprKind::Null);
        if (peek().isWord(u"true") || peek().isWord(u"false")) {
            auto result = makeExpr(ExprKind::Boolean);
            result->flag = take().isWord(u"true");
            return result;
        }
        if (accept(u"exists")) {
            auto result = makeExpr(ExprKind::Exists);
            expectSymbol(u"(");
            result->select = select();
            expectSymbol(u")");
            return finish(std::move(result));
        }
        // Left and Right are join words too, and Asc a sort word, as well as Jet's functions.
        const bool callable = !isReserved(peek()) || peek().isWord(u"left") || peek().isWord(u"right")
            || peek().isWord(u"asc");
        if (peek(1).isSymbol(u"(") && callable)
            return function();
        return column();
    }

    ExprPtr function()
    {
        auto result = makeExpr(ExprKind::Function);
        result->name = Name{take().text, false};
        expectSymbol(u"(");
        if (acceptSymbol(u")"))
            return result;
        if (acceptSymbol(u"*")) {
            result->children.push_back(makeExpr(ExprKind::Star));
        } else {
            do
                result->children.push_back(expression());
            while (acceptSymbol(u","));
        }
        expectSymbol(u")");
        return finish(std::move(result));
    }

    ExprPtr column()
    {
        auto result = makeExpr(ExprKind::Column);
        result->name = name();
        if (acceptSymbol(u".")) {
            result->qualifier = result->name;
            result->name = name();
        }
        return result;
    }

    ExprPtr parenthesized()
    {
        expectSymbol(u"(");
        if (peek().isWord(u"select")) {
            auto result = makeExpr(ExprKind::Subquery);
            result->select = select();
            expectSymbol(u")");
            return finish(std::move(result));
        }
        auto result = makeExpr(ExprKind::Paren);
        result->children.push_back(expression());
        expectSymbol(u")");
        return finish(std::move(result));
    }

    QList<Token> m_tokens;
    qsizetype m_pos = 0;
    int m_nesting = 0;
    int m_parameters = 0;
    bool m_intoAllowed = false;
};

} // namespace

Statement parseStatement(QStringView sql) { return Parser(sql).statement(); }

} // namespace kv::db::jetsql
