#include "JetFunctionCall.h"

#include <array>

namespace kv::db {

namespace {

// The full-width blank counts as a blank, as it does for Jet in a Chinese locale.
bool isBlank(QChar c) { return c == u' ' || c == u'\u3000'; }

QString withoutLeadingBlanks(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    return text.mid(start);
}

QString withoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.left(end);
}

QString withoutBlanks(const QString& text)
{
    return withoutLeadingBlanks(withoutTrailingBlanks(text));
}

QString upperCase(const QString& text) { return text.toUpper(); }
QString lowerCase(const QString& text) { return text.toLower(); }

int count(JetCall& call, int index)
{
    const int value = call.whole(index);
    if (value < 0)
        throw JetError(jet_error::InvalidCall);
    return value;
}

// Runs a text-to-text function, NULL giving NULL.
void setTextOf(JetCall& call, QString (*transform)(const QString&))
{
    if (call.isNull(0))
        call.setNull();
    else
        call.setText(transform(call.text(0)));
}

void left(JetCall& call)
{
    const int length = count(call, 1);
    if (call.isNull(0))
        call.setNull();
    else
        call.setText(call.text(0).left(length));
}

void right(JetCall& call)
{
    const int length = count(call, 1);
    if (call.isNull(0))
        call.setNull();
    else
        call.setText(call.text(0).right(length));
}

void mid(JetCall& call)
{
    const int start = call.whole(1);
    if (start < 1)
        throw JetError(jet_error::InvalidCall);
    const int length = call.size() > 2 ? count(call, 2) : -1;
    if (call.isNull(0))
        call.setNull();
    else
        call.setText(call.text(0).mid(start - 1, length));
}

void len(JetCall& call)
{
    if (call.isNull(0))
        call.setNull();
    else
        call.setInteger(call.text(0).size());
}

Qt::CaseSensitivity comparisonOf(JetCall& call, int index)
{
    if (index >= call.size())
        return Qt::CaseInsensitive;
    switch (call.whole(index)) {
    case 0:
        return Qt::CaseSensitive;
    case 1:
        return Qt::CaseInsensitive;
    }
    throw JetError(jet_error::InvalidCall);
}

// InStr([start,] text, sought [, compare]): 1-based, 0 when not found.
void inStr(JetCall& call)
{
    const bool hasStart = call.size() > 2;
    const int start = hasStart ? call.whole(0) : 1;
    if (start < 1)
        throw JetError(jet_error::InvalidCall);
    const Qt::CaseSensitivity comparison = comparisonOf(call, 3);
    const int textIndex = hasStart ? 1 : 0;
    if (call.isNull(textIndex) || call.isNull(textIndex + 1)) {
        call.setNull();
        return;
    }
    const QString text = call.text(textIndex);
    const QString sought = call.text(textIndex + 1);
    if (text.isEmpty() || start > text.size())
        call.setInteger(0);
    else if (sought.isEmpty())
        call.setInteger(start);
    else
        call.setInteger(text.indexOf(sought, start - 1, comparison) + 1);
}

void space(JetCall& call)
{
    const int length = count(call, 0);
    if (length > call.lengthLimit())
        throw JetError("Out of string space");
    call.setText(QString(length, u' '));
}

// Str leaves room for the sign: " 5", "-5".
void str(JetCall& call)
{
    if (call.isNull(0)) {
        call.setNull();
        return;
    }
    const auto integer = call.exactInteger(0);
    const double value = call.number(0);
    const QString digits = integer ? QString::number(*integer) : textOfNumber(value);
    call.setText(value < 0 ? digits : u' ' + digits);
}

const std::array textFunctions = {
    JetFunction{"Left", 2, 2, true, left},
    JetFunction{"Right", 2, 2, true, right},
    JetFunction{"Mid", 2, 3, true, mid},
    JetFunction{"Len", 1, 1, true, len},
    JetFunction{"InStr", 2, 4, true, inStr},
    JetFunction{"Trim", 1, 1, true, [](JetCall& c) { setTextOf(c, withoutBlanks); }},
    JetFunction{"LTrim", 1, 1, true, [](JetCall& c) { setTextOf(c, withoutLeadingBlanks); }},
    JetFunction{"RTrim", 1, 1, true, [](JetCall& c) { setTextOf(c, withoutTrailingBlanks); }},
    JetFunction{"UCase", 1, 1, true, [](JetCall& c) { setTextOf(c, upperCase); }},
    JetFunction{"LCase", 1, 1, true, [](JetCall& c) { setTextOf(c, lowerCase); }},
    JetFunction{"Space", 1, 1, true, space},
    JetFunction{"Str", 1, 1, true, str},
    JetFunction{"CStr", 1, 1, true, [](JetCall& c) { c.setText(c.text(0)); }},
};

} // namespace

std::span<const JetFunction> jetTextFunctions() { return textFunctions; }

} // namespace kv::db
