#include "db/JetSqlTokens.h"

#include "db/JetTranslator.h"

namespace kv::db::jetsql {

bool Token::isWord(QStringView word) const
{
    return kind == TokenKind::Word && text.compare(word, Qt::CaseInsensitive) == 0;
}

bool Token::isSymbol(QStringView symbol) const { return kind == TokenKind::Symbol && text == symbol; }

namespace {

// Jet has no comments: "--" is two minus signs, so "x--1" (a negative number pasted after a
// minus) must stay arithmetic instead of hiding the rest of the statement.
class Tokenizer {
public:
    explicit Tokenizer(QStringView sql) : m_sql(sql) {}

    QList<Token> run()
    {
        // SQLite reads text only up to a NUL, so one inside a literal would cut the statement.
        if (const qsizetype nul = m_sql.indexOf(QChar(0)); nul >= 0)
            fail(QStringLiteral("NUL character"), nul);
        QList<Token> tokens;
        while (true) {
            skipBlanks();
            if (m_pos >= m_sql.size())
                break;
            tokens.append(next());
        }
        tokens.append(Token{TokenKind::End, QString(), m_sql.size()});
        return tokens;
    }

private:
    static bool isNameStart(QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; }
    static bool isNamePart(QChar c) { return isNameStart(c) || c.isDigit(); }
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    QChar at(qsizetype pos) const { return pos < m_sql.size() ? m_sql[pos] : QChar(); }

    void skipBlanks()
    {
        while (m_pos < m_sql.size() && m_sql[m_pos].isSpace())
            ++m_pos;
    }

    [[noreturn]] void fail(const QString& what, qsizetype offset) const
    {
        throw JetSyntaxError(QStringLiteral("%1 at character %2").arg(what).arg(offset + 1).toStdString());
    }

    Token next()
    {
        const qsizetype start = m_pos;
        const QChar c = m_sql[m_pos];
        if (c == u'\'' || c == u'"')
            return Token{TokenKind::String, quoted(c), start};
        if (c == u'[')
            return Token{TokenKind::QuotedName, bracketed(), start};
        if (c == u'#')
            return Token{TokenKind::Date, dateText(), start};
        if (isDigit(c) || (c == u'.' && isDigit(at(m_pos + 1))))
            return Token{TokenKind::Number, number(), start};
        if (isNameStart(c)) {
            while (m_pos < m_sql.size() && isNamePart(m_sql[m_pos]))
                ++m_pos;
            return Token{TokenKind::Word, m_sql.sliced(start, m_pos - start).toString(), start};
        }
        if (c == u'?') {
            ++m_pos;
            return Token{TokenKind::Parameter, QStringLiteral("?"), start};
        }
        return Token{TokenKind::Symbol, symbol(), start};
    }

    // A doubled quote inside stands for one quote.
    QString quoted(QChar quote)
    {
        const qsizetype start = m_pos++;
        QString text;
        while (true) {
            if (m_pos >= m_sql.size())
                fail(QStringLiteral("Text literal not closed"), start);
            const QChar c = m_sql[m_pos++];
            if (c != quote) {
                text += c;
            } else if (at(m_pos) == quote) {
                text += c;
                ++m_pos;
            } else {
                return text;
            }
        }
    }

    QString bracketed()
    {
        const qsizetype start = m_pos++;
        const qsizetype end = m_sql.indexOf(u']', m_pos);
        if (end < 0)
            fail(QStringLiteral("Name in brackets not closed"), start);
        const QString name = m_sql.sliced(m_pos, end - m_pos).toString();
        if (name.trimmed().isEmpty())
            fail(QStringLiteral("Empty name in brackets"), start);
        m_pos = end + 1;
        return name;
    }

    QString dateText()
    {
        const qsizetype start = m_pos++;
        const qsizetype end = m_sql.indexOf(u'#', m_pos);
        if (end < 0)
            fail(QStringLiteral("Date literal not closed"), start);
        const QString text = m_sql.sliced(m_pos, end - m_pos).toString();
        m_pos = end + 1;
        return text;
    }

    QString number()
    {
        const qsizetype start = m_pos;
        while (isDigit(at(m_pos)))
            ++m_pos;
        if (at(m_pos) == u'.') {
            ++m_pos;
            while (isDigit(at(m_pos)))
                ++m_pos;
        }
        if (at(m_pos) == u'e' || at(m_pos) == u'E') {
            qsizetype exponent = m_pos + 1;
            if (at(exponent) == u'+' || at(exponent) == u'-')
                ++exponent;
            if (isDigit(at(exponent))) {
                m_pos = exponent;
                while (isDigit(at(m_pos)))
                    ++m_pos;
            }
        }
        if (isNameStart(at(m_pos)))
            fail(QStringLiteral("Malformed number"), start);
        return m_sql.sliced(start, m_pos - start).toString();
    }

    QString symbol()
    {
        static const QStringList twoCharacter = {QStringLiteral("<>"), QStringLiteral("<="),
                                                 QStringLiteral(">=")};
        const QStringView two = m_sql.sliced(m_pos, qMin<qsizetype>(2, m_sql.size() - m_pos));
        for (const QString& symbol : twoCharacter) {
            if (two == symbol) {
                m_pos += 2;
                return symbol;
            }
        }
        static const QString single = QStringLiteral("(),.;*/\\+-&=<>");
        const QChar c = m_sql[m_pos];
        if (!single.contains(c))
            fail(QStringLiteral("Unexpected character '%1'").arg(c), m_pos);
        ++m_pos;
        return QString(c);
    }

    QStringView m_sql;
    qsizetype m_pos = 0;
};

} // namespace

QList<Token> tokenize(QStringView sql) { return Tokenizer(sql).run(); }

} // namespace kv::db::jetsql
