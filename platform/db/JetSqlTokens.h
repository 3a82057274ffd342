#pragma once
// Splits Jet SQL text into tokens, so that the parser never looks inside literals.
#include <QList>
#include <QString>
#include <QStringView>

namespace kv::db::jetsql {

enum class TokenKind {
    Word,             // a bare name or keyword
    QuotedName,       // [a name], its text without the brackets
    String,           // '...' or "...", its text without quotes and with doubled quotes undone
    Number,           // the digits as written
    Date,             // #...#, its text without the hashes
    Parameter,        // ?
    Symbol,           // an operator or punctuation, its text as written ("<>", "(", "\\", ...)
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    qsizetype offset = 0;   // where the token starts in the statement, for messages

    bool isWord(QStringView word) const;     // a bare word, any letter case
    bool isSymbol(QStringView symbol) const;
};

// Throws JetSyntaxError for a literal that is not closed or a character Jet does not know.
// The list always ends with one End token.
QList<Token> tokenize(QStringView sql);

} // namespace kv::db::jetsql
