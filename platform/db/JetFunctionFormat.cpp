#include "JetFunctionCall.h"
#include "JetFunctionDecimal.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kv::db {

namespace {

enum class FormatKind { Date, Number, Text, YesNo };

// A format Jet knows by name, and the pattern it stands for under the Chinese locale: dates in
// our ISO short forms, money with the yuan sign, truth values in Chinese words.
struct NamedFormat {
    QStringView name;
    FormatKind kind = FormatKind::Number;
    QStringView pattern;
};

const std::array<NamedFormat, 15> namedFormats = {{
    {u"General Number", FormatKind::Number, u""},
    {u"Currency", FormatKind::Number, u"￥#,##0.00;-￥#,##0.00"},
    {u"Fixed", FormatKind::Number, u"0.00"},
    {u"Standard", FormatKind::Number, u"#,##0.00"},
    {u"Percent", FormatKind::Number, u"0.00%"},
    {u"Scientific", FormatKind::Number, u"0.00E+00"},
    {u"Yes/No", FormatKind::YesNo, u"是;否"},
    {u"True/False", FormatKind::YesNo, u"真;假"},
    {u"On/Off", FormatKind::YesNo, u"开;关"},
    {u"Long Date", FormatKind::Date, u"yyyy年m月d日"},
    {u"Medium Date", FormatKind::Date, u"yy-mm-dd"},
    {u"Short Date", FormatKind::Date, u"yyyy-mm-dd"},
    {u"Long Time", FormatKind::Date, u"hh:nn:ss"},
    {u"Medium Time", FormatKind::Date, u"AMPM h:nn"},
    {u"Short Time", FormatKind::Date, u"hh:nn"},
}};

constexpr QStringView GeneralDate = u"General Date";

// --- sections and literals ------------------------------------------------------------------

// A run of pattern text: text in double quotes or after a backslash is copied as it is.
struct PatternSegment {
    QStringView text;
    bool literal = false;
};

QList<PatternSegment> segmentsOf(QStringView pattern)
{
    QList<PatternSegment> segments;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start)
            segments.append({pattern.mid(start, end - start), false});
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"') {
            flush(i);
            qsizetype close = pattern.indexOf(u'"', i + 1);
            if (close < 0)
                close = pattern.size();
            segments.append({pattern.mid(i + 1, close - i - 1), true});
            i = close;
            start = close + 1;
        } else if (c == u'\\' && i + 1 < pattern.size()) {
            flush(i);
            segments.append({pattern.mid(i + 1, 1), true});
            ++i;
            start = i + 1;
        }
    }
    flush(pattern.size());
    return segments;
}

// The sections of a pattern, split at the semicolons outside quotes and escapes.
QList<QStringView> sectionsOf(QStringView pattern)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'\\' && !quoted)
            ++i;
        else if (c == u';' && !quoted) {
            sections.append(pattern.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(pattern.mid(start));
    return sections;
}

// The literal text of a section alone, as a section without placeholders shows.
QString literalText(QStringView section)
{
    QString text;
    for (const PatternSegment& segment : segmentsOf(section))
        text += segment.text;
    return text;
}

bool rawContains(QStringView section, QStringView characters)
{
    for (const PatternSegment& segment : segmentsOf(section)) {
        if (segment.literal)
            continue;
        for (QChar c : segment.text) {
            if (characters.contains(c))
                return true;
        }
    }
    return false;
}

// --- dates ----------------------------------------------------------------------------------

enum class DateToken { Year4, Year2, DayOfYear, Quarter, Month, Month2, MonthShort, MonthLong, Day, Day2, DayShort,
                       DayLong, Weekday, Week, Hour, Hour2, Minute, Minute2, Second, Second2, AmPmUpper, AmPmLower,
                       APUpper, APLower, AmPmLocal, Literal };

struct DatePiece {
    DateToken token = DateToken::Literal;
    QString text;   // Literal
};

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDateLetter(QChar c) { return QStringView(u"ymdhnsqw").contains(c.toLower()); }

// The longest token of a run of one letter: yyyy, mmmm, dddd and so on down to one letter.
std::pair<DateToken, qsizetype> letterToken(QChar letter, qsizetype run)
{
    using enum DateToken;
    switch (letter.toLower().unicode()) {
    case u'y':
        return run >= 4 ? std::pair{Year4, 4} : run >= 2 ? std::pair{Year2, 2} : std::pair{DayOfYear, 1};
    case u'm':
        return run >= 4 ? std::pair{MonthLong, 4} : run == 3 ? std::pair{MonthShort, 3}
                                                             : run == 2 ? std::pair{Month2, 2} : std::pair{Month, 1};
    case u'd':
        return run >= 4 ? std::pair{DayLong, 4} : run == 3 ? std::pair{DayShort, 3}
                                                           : run == 2 ? std::pair{Day2, 2} : std::pair{Day, 1};
    case u'h':
        return run >= 2 ? std::pair{Hour2, 2} : std::pair{Hour, 1};
    case u'n':
        return run >= 2 ? std::pair{Minute2, 2} : std::pair{Minute, 1};
    case u's':
        return run >= 2 ? std::pair{Second2, 2} : std::pair{Second, 1};
    case u'q':
        return {Quarter, 1};
    default:
        return run >= 2 ? std::pair{Week, 2} : std::pair{Weekday, 1};
    }
}

// A word of letters is read as date tokens only when every letter of it is one ("yyyymmdd"),
// else it is copied: "Percent" stays "Percent".
void appendLetterRun(QStringView run, QList<DatePiece>& pieces)
{
    if (!std::all_of(run.begin(), run.end(), isDateLetter)) {
        pieces.append({DateToken::Literal, run.toString()});
        return;
    }
    for (qsizetype i = 0; i < run.size();) {
        qsizetype same = 1;
        while (i + same < run.size() && run[i + same].toLower() == run[i].toLower())
            ++same;
        const auto [token, length] = letterToken(run[i], same);
        pieces.append({token, {}});
        i += length;
    }
}

std::optional<std::pair<DateToken, qsizetype>> designatorAt(QStringView text)
{
    const auto starts = [&](QStringView form) { return text.startsWith(form, Qt::CaseInsensitive); };
    const bool upper = !text.isEmpty() && text.front().isUpper();
    if (starts(u"AM/PM"))
        return std::pair{upper ? DateToken::AmPmUpper : DateToken::AmPmLower, 5};
    if (starts(u"A/P"))
        return std::pair{upper ? DateToken::APUpper : DateToken::APLower, 3};
    if (starts(u"AMPM"))
        return std::pair{DateToken::AmPmLocal, 4};
    return std::nullopt;
}

QList<DatePiece> datePieces(QStringView section)
{
    QList<DatePiece> pieces;
    for (const PatternSegment& segment : segmentsOf(section)) {
        if (segment.literal) {
            pieces.append({DateToken::Literal, segment.text.toString()});
            continue;
        }
        const QStringView text = segment.text;
        for (qsizetype i = 0; i < text.size();) {
            if (const auto designator = designatorAt(text.mid(i))) {
                pieces.append({designator->first, {}});
                i += designator->second;
            } else if (isAsciiLetter(text[i])) {
                qsizetype end = i;
                while (end < text.size() && isAsciiLetter(text[end]))
                    ++end;
                appendLetterRun(text.mid(i, end - i), pieces);
                i = end;
            } else {
                pieces.append({DateToken::Literal, QString(text[i++])});
            }
        }
    }
    return pieces;
}

bool hasDateToken(QStringView section)
{
    const QList<DatePiece> pieces = datePieces(section);
    return std::any_of(pieces.begin(), pieces.end(), [](const DatePiece& p) { return p.token != DateToken::Literal; });
}

QString padded(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// Weeks counted from Sunday, the week of January 1 being the first.
int weekOfYear(QDate date)
{
    const int januaryFirstOffset = QDate(date.year(), 1, 1).dayOfWeek() % 7;
    return (date.dayOfYear() - 1 + januaryFirstOffset) / 7 + 1;
}

int weekdayFromSunday(QDate date) { return date.dayOfWeek() % 7 + 1; }

bool isHour(DateToken token) { return token == DateToken::Hour || token == DateToken::Hour2; }
bool isSecond(DateToken token) { return token == DateToken::Second || token == DateToken::Second2; }

// "m" right after an hour or right before a second is the minute ("hh:mm", "mm:ss").
bool monthMeansMinute(const QList<DatePiece>& pieces, qsizetype index)
{
    for (qsizetype i = index - 1; i >= 0; --i) {
        if (pieces[i].token != DateToken::Literal)
            return isHour(pieces[i].token);
    }
    for (qsizetype i = index + 1; i < pieces.size(); ++i) {
        if (pieces[i].token != DateToken::Literal)
            return isSecond(pieces[i].token);
    }
    return false;
}

QString dateField(DateToken token, const QDateTime& dateTime, bool twelveHour)
{
    using enum DateToken;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const int hour = twelveHour ? (time.hour() + 11) % 12 + 1 : time.hour();
    const bool morning = time.hour() < 12;
    switch (token) {
    case Year4: return padded(date.year(), 4);
    case Year2: return padded(date.year() % 100, 2);
    case DayOfYear: return QString::number(date.dayOfYear());
    case Quarter: return QString::number((date.month() - 1) / 3 + 1);
    case Month: return QString::number(date.month());
    case Month2: return padded(date.month(), 2);
    case MonthShort: return monthName(date.month(), true);
    case MonthLong: return monthName(date.month(), false);
    case Day: return QString::number(date.day());
    case Day2: return padded(date.day(), 2);
    case DayShort: return dayName(weekdayFromSunday(date), true);
    case DayLong: return dayName(weekdayFromSunday(date), false);
    case Weekday: return QString::number(weekdayFromSunday(date));
    case Week: return QString::number(weekOfYear(date));
    case Hour: return QString::number(hour);
    case Hour2: return padded(hour, 2);
    case Minute: return QString::number(time.minute());
    case Minute2: return padded(time.minute(), 2);
    case Second: return QString::number(time.second());
    case Second2: return padded(time.second(), 2);
    case AmPmUpper: return morning ? QStringLiteral("AM") : QStringLiteral("PM");
    case AmPmLower: return morning ? QStringLiteral("am") : QStringLiteral("pm");
    case APUpper: return morning ? QStringLiteral("A") : QStringLiteral("P");
    case APLower: return morning ? QStringLiteral("a") : QStringLiteral("p");
    case AmPmLocal: return morning ? QStringLiteral("上午") : QStringLiteral("下午");
    case Literal: break;
    }
    return {};
}

QString formattedDate(const QDateTime& dateTime, QStringView section)
{
    QList<DatePiece> pieces = datePieces(section);
    const bool twelveHour = std::any_of(pieces.begin(), pieces.end(), [](const DatePiece& p) {
        return p.token >= DateToken::AmPmUpper && p.token <= DateToken::AmPmLocal;
    });
    QString result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        DateToken token = pieces[i].token;
        if ((token == DateToken::Month || token == DateToken::Month2) && monthMeansMinute(pieces, i))
            token = token == DateToken::Month ? DateToken::Minute : DateToken::Minute2;
        result += token == DateToken::Literal ? pieces[i].text : dateField(token, dateTime, twelveHour);
    }
    return result;
}

// The time alone for day 0, the date alone at midnight, otherwise both.
QStringView generalDatePattern(const QDateTime& dateTime)
{
    if (toJetDays(dateTime.date()) == 0)
        return u"hh:nn:ss";
    if (dateTime.time() == QTime(0, 0))
        return u"yyyy-mm-dd";
    return u"yyyy-mm-dd hh:nn:ss";
}

// --- numbers --------------------------------------------------------------------------------

enum class NumberToken { Zero, Hash, Point, Comma, Percent, Exponent, Literal };

struct NumberPiece {
    NumberToken token = NumberToken::Literal;
    QString text;            // Literal; Exponent: "E+", "e-", ...
};

bool isPlaceholder(NumberToken token) { return token == NumberToken::Zero || token == NumberToken::Hash; }

QList<NumberPiece> numberPieces(QStringView section)
{
    QList<NumberPiece> pieces;
    for (const PatternSegment& segment : segmentsOf(section)) {
        if (segment.literal) {
            pieces.append({NumberToken::Literal, segment.text.toString()});
            continue;
        }
        const QStringView text = segment.text;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const bool exponent = (c == u'E' || c == u'e') && i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-');
            if (exponent) {
                pieces.append({NumberToken::Exponent, text.mid(i, 2).toString()});
                ++i;
                continue;
            }
            switch (c.unicode()) {
            case u'0': pieces.append({NumberToken::Zero, {}}); break;
            case u'#': pieces.append({NumberToken::Hash, {}}); break;
            case u'.': pieces.append({NumberToken::Point, {}}); break;
            case u',': pieces.append({NumberToken::Comma, {}}); break;
            case u'%': pieces.append({NumberToken::Percent, QStringLiteral("%")}); break;
            default: pieces.append({NumberToken::Literal, QString(c)});
            }
        }
    }
    return pieces;
}

// The parts of a number pattern: the integer digits, the decimals and the exponent's digits.
struct NumberLayout {
    QList<NumberPiece> integerPart;
    QList<NumberPiece> fractionPart;   // after the point
    QList<NumberPiece> exponentPart;   // after E+ / E-
    bool point = false;
    QString exponent;                  // "E+", "e-", ...: empty without one
    bool grouping = false;
    bool percent = false;

    int placeholders(const QList<NumberPiece>& part) const
    {
        return int(std::count_if(part.begin(), part.end(), [](const NumberPiece& p) { return isPlaceholder(p.token); }));
    }
};

NumberLayout layoutOf(QStringView section)
{
    NumberLayout layout;
    QList<NumberPiece>* part = &layout.integerPart;
    for (const NumberPiece& piece : numberPieces(section)) {
        if (piece.token == NumberToken::Percent)
            layout.percent = true;
        if (piece.token == NumberToken::Point && part == &layout.integerPart) {
            layout.point = true;
            part = &layout.fractionPart;
        } else if (piece.token == NumberToken::Exponent && layout.exponent.isEmpty()) {
            layout.exponent = piece.text;
            part = &layout.exponentPart;
        } else if (piece.token == NumberToken::Comma && part == &layout.integerPart) {
            layout.grouping = true;
        } else {
            part->append(piece.token == NumberToken::Comma ? NumberPiece{NumberToken::Literal, QStringLiteral(",")} : piece);
        }
    }
    return layout;
}

// Whole digits go into the placeholders from the right; the leftmost takes any that are left
// over; a 0 with no digit shows 0, a # nothing. Literals stay where they stand.
QString integerText(const QList<NumberPiece>& part, QString digits, bool grouping)
{
    int zeros = 0;
    for (const NumberPiece& piece : part)
        zeros += piece.token == NumberToken::Zero ? 1 : 0;
    if (grouping) {
        const QString block = groupedThousands(digits.rightJustified(zeros, u'0'));
        QString before;
        QString after;
        bool placed = false;
        for (const NumberPiece& piece : part) {
            if (isPlaceholder(piece.token))
                placed = true;
            else
                (placed ? after : before) += piece.text;
        }
        return before + block + after;
    }
    QString result;
    int remaining = int(std::count_if(part.begin(), part.end(), [](const NumberPiece& p) { return isPlaceholder(p.token); }));
    for (qsizetype i = part.size() - 1; i >= 0; --i) {
        const NumberPiece& piece = part[i];
        if (!isPlaceholder(piece.token)) {
            result.prepend(piece.text);
            continue;
        }
        --remaining;
        if (remaining == 0) {
            result.prepend(digits.isEmpty() && piece.token == NumberToken::Zero ? QStringLiteral("0") : digits);
            digits.clear();
        } else if (!digits.isEmpty()) {
            result.prepend(digits.back());
            digits.chop(1);
        } else if (piece.token == NumberToken::Zero) {
            result.prepend(u'0');
        }
    }
    return result;
}

// Decimals go into the placeholders from the left; a # shows no trailing zero.
QString fractionText(const QList<NumberPiece>& part, const QString& digits)
{
    qsizetype lastSignificant = -1;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (digits[i] != u'0')
            lastSignificant = i;
    }
    QString result;
    qsizetype digit = 0;
    for (const NumberPiece& piece : part) {
        if (!isPlaceholder(piece.token)) {
            result += piece.text;
            continue;
        }
        if (piece.token == NumberToken::Zero || digit <= lastSignificant)
            result += digits[digit];
        ++digit;
    }
    return result;
}

// The digits of a magnitude rounded to the given decimals: whole part without leading zeros
// (empty below 1) and exactly that many decimals.
std::pair<QString, QString> fixedDigits(double magnitude, int decimals)
{
    char text[400];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), magnitude, std::chars_format::fixed, decimals);
    if (error != std::errc())
        throw JetError(jet_error::Overflow);
    const QString all = QString::fromLatin1(text, end - text);
    const qsizetype point = all.indexOf(u'.');
    QString whole = point < 0 ? all : all.left(point);
    if (whole == u"0")
        whole.clear();
    return {whole, point < 0 ? QString() : all.mid(point + 1)};
}

QString formattedMagnitude(double magnitude, const NumberLayout& layout)
{
    const int decimals = layout.placeholders(layout.fractionPart);
    if (layout.exponent.isEmpty()) {
        const double rounded = roundedDecimal(magnitude, decimals, RoundingMode::HalfAwayFromZero, layout.percent ? 2 : 0);
        const auto [whole, fraction] = fixedDigits(rounded, decimals);
        return integerText(layout.integerPart, whole, layout.grouping) + (layout.point ? QStringLiteral(".") : QString())
            + fractionText(layout.fractionPart, fraction);
    }
    // Scientific: as many whole digits as the pattern has placeholders before the point.
    const int wholeDigits = std::max(1, layout.placeholders(layout.integerPart));
    const double scaled = layout.percent ? magnitude * 100 : magnitude;
    char text[64];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), scaled, std::chars_format::scientific,
                                            wholeDigits + decimals - 1);
    if (error != std::errc())
        throw JetError(jet_error::Overflow);
    const QString all = QString::fromLatin1(text, end - text);
    const qsizetype e = all.indexOf(u'e');
    const QString digits = all.left(e).remove(u'.');
    const int exponent = scaled == 0 ? 0 : all.mid(e + 1).toInt() - (wholeDigits - 1);
    QString exponentDigits = QString::number(std::abs(exponent));
    const bool signAlways = layout.exponent.endsWith(u'+');
    const QString sign = exponent < 0 ? QStringLiteral("-") : signAlways ? QStringLiteral("+") : QString();
    return integerText(layout.integerPart, digits.left(wholeDigits), layout.grouping)
        + (layout.point ? QStringLiteral(".") : QString()) + fractionText(layout.fractionPart, digits.mid(wholeDigits))
        + layout.exponent.front() + sign + integerText(layout.exponentPart, exponentDigits, false);
}

bool roundsToZero(double magnitude, const NumberLayout& layout)
{
    if (!layout.exponent.isEmpty())
        return magnitude == 0;
    const int decimals = layout.placeholders(layout.fractionPart);
    return roundedDecimal(magnitude, decimals, RoundingMode::HalfAwayFromZero, layout.percent ? 2 : 0) == 0;
}

// Sections: positive; negative (written without its sign); zero; Null. A missing or empty
// section takes the first's pattern.
QString formattedNumber(double value, QStringView pattern)
{
    const QList<QStringView> sections = sectionsOf(pattern);
    const auto section = [&](qsizetype i) {
        return i < sections.size() && !sections[i].isEmpty() ? sections[i] : sections.front();
    };
    if (value == 0 && sections.size() > 2)
        return formattedMagnitude(0, layoutOf(section(2)));
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formattedMagnitude(-value, layoutOf(sections[1]));
    const NumberLayout layout = layoutOf(section(0));
    const bool minus = value < 0 && !roundsToZero(-value, layout);
    return (minus ? QStringLiteral("-") : QString()) + formattedMagnitude(std::fabs(value), layout);
}

// --- text -----------------------------------------------------------------------------------

// @ a character or a blank, & a character or nothing, filled from the right unless ! asks for
// the left; < writes lower case, > upper case.
QString formattedText(QString text, QStringView section)
{
    QList<PatternSegment> segments = segmentsOf(section);
    QList<std::pair<QChar, QString>> pieces;   // placeholder character, or literal text
    bool fromLeft = false;
    for (const PatternSegment& segment : segments) {
        for (QChar c : segment.text) {
            if (!segment.literal && c == u'<')
                text = text.toLower();
            else if (!segment.literal && c == u'>')
                text = text.toUpper();
            else if (!segment.literal && c == u'!')
                fromLeft = true;
            else if (!segment.literal && (c == u'@' || c == u'&'))
                pieces.append({c, {}});
            else
                pieces.append({QChar(), QString(c)});
        }
    }
    const qsizetype placeholders = std::count_if(pieces.begin(), pieces.end(), [](const auto& p) { return !p.first.isNull(); });
    if (placeholders == 0)
        return text;
    QString result;
    if (fromLeft) {
        qsizetype next = 0;
        for (const auto& [placeholder, literal] : pieces) {
            if (placeholder.isNull())
                result += literal;
            else if (next < text.size())
                result += text[next++];
            else if (placeholder == u'@')
                result += u' ';
        }
        return result + text.mid(next);
    }
    qsizetype next = text.size();
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        const auto& [placeholder, literal] = pieces[i];
        if (placeholder.isNull())
            result.prepend(literal);
        else if (next > 0)
            result.prepend(text[--next]);
        else if (placeholder == u'@')
            result.prepend(u' ');
    }
    return text.left(next) + result;
}

// --- the function ---------------------------------------------------------------------------

// A text value is formatted when it reads as a date (or a number); other text passes unchanged.
std::optional<QDateTime> dateArgument(JetCall& call)
{
    if (!call.isText(0))
        return call.dateTime(0);
    const QString text = call.text(0);
    std::optional<double> days = daysFromText(text);
    if (!days)
        days = numberFromText(text);
    if (!days)
        return std::nullopt;
    const QDateTime dateTime = dateTimeOfDays(*days);
    if (!dateTime.isValid())
        throw JetError(jet_error::Overflow);
    return dateTime;
}

std::optional<double> numberArgument(JetCall& call)
{
    if (call.isText(0))
        return numberFromText(call.text(0));
    return call.number(0);
}

FormatKind kindOf(QStringView section)
{
    if (rawContains(section, u"@&<>"))
        return FormatKind::Text;
    if (!rawContains(section, u"0#") && hasDateToken(section))
        return FormatKind::Date;
    return FormatKind::Number;
}

const NamedFormat* namedFormat(QStringView pattern)
{
    for (const NamedFormat& named : namedFormats) {
        if (pattern.compare(named.name, Qt::CaseInsensitive) == 0)
            return &named;
    }
    return nullptr;
}

QString formattedTruth(JetCall& call, QStringView words)
{
    const QList<QStringView> sections = sectionsOf(words);
    if (call.isText(0) && !numberFromText(call.text(0))) {
        const QString text = call.text(0).trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) != 0 && text.compare(u"false", Qt::CaseInsensitive) != 0)
            return call.text(0);
    }
    return (call.boolean(0) ? sections[0] : sections[1]).toString();
}

QString formatted(JetCall& call, QStringView pattern)
{
    if (pattern.compare(GeneralDate, Qt::CaseInsensitive) == 0) {
        const auto dateTime = dateArgument(call);
        return dateTime ? formattedDate(*dateTime, generalDatePattern(*dateTime)) : call.text(0);
    }
    const NamedFormat* named = namedFormat(pattern);
    if (named && named->kind == FormatKind::YesNo)
        return formattedTruth(call, named->pattern);
    if (named && named->pattern.isEmpty()) {
        const auto number = numberArgument(call);
        return number ? textOfNumber(*number) : call.text(0);
    }
    if (named)
        pattern = named->pattern;
    const QStringView first = sectionsOf(pattern).front();
    switch (named ? named->kind : kindOf(first)) {
    case FormatKind::Date: {
        const auto dateTime = dateArgument(call);
        return dateTime ? formattedDate(*dateTime, first) : call.text(0);
    }
    case FormatKind::Text: {
        const QString text = call.text(0);
        const QList<QStringView> sections = sectionsOf(pattern);
        return text.isEmpty() && sections.size() > 1 ? literalText(sections[1]) : formattedText(text, first);
    }
    default: {
        const auto number = numberArgument(call);
        return number ? formattedNumber(*number, pattern) : call.text(0);
    }
    }
}

// Null has a section of its own: the fourth of a number pattern, the second of a text pattern.
void formatNull(JetCall& call, QStringView pattern)
{
    const QList<QStringView> sections = sectionsOf(pattern);
    if (namedFormat(pattern) || pattern.compare(GeneralDate, Qt::CaseInsensitive) == 0) {
        call.setNull();
    } else if (kindOf(sections.front()) == FormatKind::Text && sections.size() > 1) {
        call.setText(literalText(sections[1]));
    } else if (kindOf(sections.front()) == FormatKind::Number && sections.size() > 3) {
        call.setText(literalText(sections[3]));
    } else {
        call.setNull();
    }
}

// Format(value [, pattern]): no pattern gives the value as CStr writes it.
void format(JetCall& call)
{
    const bool hasPattern = call.size() > 1 && !call.isNull(1);
    const QString pattern = hasPattern ? call.text(1) : QString();
    if (call.isNull(0))
        formatNull(call, pattern);
    else
        call.setText(pattern.isEmpty() ? call.text(0) : formatted(call, pattern));
}

const std::array formatFunctions = {
    JetFunction{"Format", 1, 2, true, format, JetValueType::Text},
};

} // namespace

std::span<const JetFunction> jetFormatFunctions() { return formatFunctions; }

} // namespace kv::db
