#include "JetFunctionCall.h"

#include "text/Gbk.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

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

// The character of a code as Jet's Chr gives it under the Chinese locale: 0 to 255 a single byte,
// other codes (-32768 to 65535) a double-byte GBK character.
QString characterOf(int code)
{
    if (code < -32768 || code > 65535)
        throw JetError(jet_error::InvalidCall);
    if (code >= 0 && code < 128)
        return QString(QChar(code));
    const quint16 bits = quint16(code);
    QByteArray bytes;
    if (bits > 0xFF)
        bytes.append(char(bits >> 8));
    bytes.append(char(bits & 0xFF));
    const QString character = fromGbk(bytes);
    if (character.size() != 1 || character.front() == QChar::ReplacementCharacter)
        throw JetError(jet_error::InvalidCall);
    return character;
}

void chr(JetCall& call)
{
    call.setText(characterOf(call.whole(0)));
}

// The code of the first character: its GBK bytes as a signed 16-bit number, so Asc("啊") is
// -20319 as in Jet under the Chinese locale.
void asc(JetCall& call)
{
    const QString text = call.text(0);
    if (text.isEmpty())
        throw JetError(jet_error::InvalidCall);
    const qsizetype length = text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1;
    if (text.front().unicode() < 128) {
        call.setInteger(text.front().unicode());
        return;
    }
    const QByteArray bytes = toGbk(QStringView(text).first(length));
    const int code = bytes.size() == 2 ? (quint8(bytes[0]) << 8) | quint8(bytes[1]) : quint8(bytes[0]);
    call.setInteger(bytes.size() == 2 ? qint16(quint16(code)) : code);
}

// String(count, character): a text character gives its first, a number the character of that
// code taken modulo 256.
void string(JetCall& call)
{
    const int length = count(call, 0);
    if (call.isNull(1)) {
        call.setNull();
        return;
    }
    QString character;
    if (call.isText(1)) {
        character = call.text(1).left(1);
        if (character.isEmpty())
            throw JetError(jet_error::InvalidCall);
    } else {
        character = characterOf(((call.whole(1) % 256) + 256) % 256);
    }
    if (qint64(length) * character.toUtf8().size() > call.lengthLimit())
        throw JetError("Out of string space");
    call.setText(character.repeated(length));
}

// Full-width forms of the printable ASCII characters, and the ideographic blank for the blank.
QChar wide(QChar c)
{
    if (c == u' ')
        return QChar(0x3000);
    if (c.unicode() > 0x20 && c.unicode() < 0x7F)
        return QChar(c.unicode() - 0x21 + 0xFF01);
    return c;
}

QChar narrow(QChar c)
{
    if (c.unicode() == 0x3000)
        return u' ';
    if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
        return QChar(c.unicode() - 0xFF01 + 0x21);
    return c;
}

QString properCase(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (wordStart)
            c = c.toUpper();
        wordStart = c.isSpace() || c == QChar(0);
    }
    return result;
}

constexpr int ToTraditional = 256;
constexpr int ToSimplified = 512;

// Simplified to traditional characters and back, character by character as Jet maps them, through
// ICU's transliterators; each thread keeps its own, since one may not be used by two at once.
QString chineseScript(const QString& text, int direction)
{
    thread_local std::unique_ptr<icu::Transliterator> toTraditional;
    thread_local std::unique_ptr<icu::Transliterator> toSimplified;
    std::unique_ptr<icu::Transliterator>& transliterator = direction == ToTraditional ? toTraditional : toSimplified;
    if (!transliterator) {
        UErrorCode status = U_ZERO_ERROR;
        const char* id = direction == ToTraditional ? "Hans-Hant" : "Hant-Hans";
        transliterator.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !transliterator) {
            transliterator.reset();
            throw std::runtime_error(std::string("ICU has no transliterator ") + id);
        }
    }
    icu::UnicodeString converted(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(converted);
    return QString(reinterpret_cast<const QChar*>(converted.getBuffer()), converted.length());
}

// StrConv(text, conversion): 1 upper case, 2 lower case, 3 proper case, with 4 full-width or 8
// half-width, and 256 traditional or 512 simplified Chinese characters added. The Japanese and
// byte conversions Jet has are refused, as in Jet under the Chinese locale.
void strConv(JetCall& call)
{
    const int conversion = call.whole(1);
    const int caseChange = conversion & 3;
    const int width = conversion & 12;
    const int script = conversion & (ToTraditional | ToSimplified);
    if ((conversion & ~(15 | ToTraditional | ToSimplified)) != 0 || width == 12
        || script == (ToTraditional | ToSimplified))
        throw JetError(jet_error::InvalidCall);
    if (call.isNull(0)) {
        call.setNull();
        return;
    }
    QString text = call.text(0);
    if (caseChange == 1)
        text = text.toUpper();
    else if (caseChange == 2)
        text = text.toLower();
    else if (caseChange == 3)
        text = properCase(text);
    for (QChar& c : text)
        c = width == 4 ? wide(c) : width == 8 ? narrow(c) : c;
    if (script != 0)
        text = chineseScript(text, script);
    call.setText(text);
}

using enum JetValueType;

const std::array textFunctions = {
    JetFunction{"Left", 2, 2, true, left, Text, TextArgument0},
    JetFunction{"Right", 2, 2, true, right, Text, TextArgument0},
    JetFunction{"Mid", 2, 3, true, mid, Text, TextArgument0},
    JetFunction{"Len", 1, 1, true, len, Integer, TextArgument0},
    JetFunction{"InStr", 2, 4, true, inStr, Integer, TextArgument0 | TextArgument1 | TextArgument2},
    JetFunction{"Trim", 1, 1, true, [](JetCall& c) { setTextOf(c, withoutBlanks); }, Text, TextArgument0},
    JetFunction{"LTrim", 1, 1, true, [](JetCall& c) { setTextOf(c, withoutLeadingBlanks); }, Text, TextArgument0},
    JetFunction{"RTrim", 1, 1, true, [](JetCall& c) { setTextOf(c, withoutTrailingBlanks); }, Text, TextArgument0},
    JetFunction{"UCase", 1, 1, true, [](JetCall& c) { setTextOf(c, upperCase); }, Text, TextArgument0},
    JetFunction{"LCase", 1, 1, true, [](JetCall& c) { setTextOf(c, lowerCase); }, Text, TextArgument0},
    JetFunction{"Space", 1, 1, true, space, Text},
    JetFunction{"Str", 1, 1, true, str, Text},
    JetFunction{"CStr", 1, 1, true, [](JetCall& c) { c.setText(c.text(0)); }, Text, TextArgument0},
    JetFunction{"Chr", 1, 1, true, chr, Text},
    JetFunction{"Asc", 1, 1, true, asc, Integer, TextArgument0},
    JetFunction{"String", 2, 2, true, string, Text},
    JetFunction{"StrConv", 2, 3, true, strConv, Text, TextArgument0},
};

} // namespace

std::span<const JetFunction> jetTextFunctions() { return textFunctions; }

} // namespace kv::db
