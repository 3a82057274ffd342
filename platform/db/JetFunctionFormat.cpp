#include "JetFunctionCall.h"
#include "JetFunctionDecimal.h"

#include "text/JetDate.h"
#include "text/Money.h"

#include <QList>

#include <array>
#include <cmath>

namespace kv::db {

namespace {

enum class PatternKind { Date, Number };

// A format Jet knows by name, and the pattern it stands for.
struct NamedFormat {
    QStringView name;
    PatternKind kind = PatternKind::Number;
    QStringView pattern;
};

// Dates in our ISO short forms, money with the yuan sign.
const std::array<NamedFormat, 6> namedFormats = {{
    {u"Short Date", PatternKind::Date, u"yyyy-mm-dd"},
    {u"Long Date", PatternKind::Date, u"yyyy年m月d日"},
    {u"Short Time", PatternKind::Date, u"hh:nn"},
    {u"Fixed", PatternKind::Number, u"0.00"},
    {u"Standard", PatternKind::Number, u"#,##0.00"},
    {u"Currency", PatternKind::Number, u"￥#,##0.00"},
}};

constexpr QStringView GeneralDate = u"General Date";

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

bool isDateLetter(QChar c) { return QStringView(u"ymdhnsq").contains(c.toLower()); }
bool isDigitPlaceholder(QChar c) { return c == u'0' || c == u'#'; }

PatternKind kindOf(const QList<PatternSegment>& segments)
{
    bool dateLetters = false;
    for (const PatternSegment& segment : segments) {
        if (segment.literal)
            continue;
        for (QChar c : segment.text) {
            if (isDigitPlaceholder(c))
                return PatternKind::Number;
            dateLetters = dateLetters || isDateLetter(c);
        }
    }
    return dateLetters ? PatternKind::Date : PatternKind::Number;
}

QString padded(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// yyyy, yy and y (day of the year); q; mm and m; dd and d; hh and h; nn and n; ss and s.
int tokenLength(QChar letter, qsizetype run)
{
    if (letter == u'y')
        return run >= 4 ? 4 : run >= 2 ? 2 : 1;
    return run >= 2 ? 2 : 1;
}

QString dateField(QChar letter, int length, const QDateTime& dateTime, bool monthMeansMinute)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    switch (letter.unicode()) {
    case u'y':
        if (length == 1)
            return QString::number(date.dayOfYear());
        return length == 4 ? padded(date.year(), 4) : padded(date.year() % 100, 2);
    case u'q':
        return QString::number((date.month() - 1) / 3 + 1);
    case u'm':
        return padded(monthMeansMinute ? time.minute() : date.month(), length);
    case u'd':
        return padded(date.day(), length);
    case u'h':
        return padded(time.hour(), length);
    case u'n':
        return padded(time.minute(), length);
    case u's':
        return padded(time.second(), length);
    }
    return QString();
}

// "m" after an hour field is the minute ("hh:mm"), as Jet reads it.
QString formattedDate(const QDateTime& dateTime, QStringView pattern)
{
    QString result;
    bool afterHour = false;
    for (const PatternSegment& segment : segmentsOf(pattern)) {
        if (segment.literal) {
            result += segment.text;
            continue;
        }
        const QStringView text = segment.text;
        for (qsizetype i = 0; i < text.size();) {
            const QChar letter = text[i].toLower();
            if (!isDateLetter(letter)) {
                result += text[i++];
                continue;
            }
            qsizetype run = 1;
            while (i + run < text.size() && text[i + run].toLower() == letter)
                ++run;
            const int length = tokenLength(letter, run);
            result += dateField(letter, length, dateTime, letter == u'm' && afterHour);
            afterHour = letter == u'h';
            i += length;
        }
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

QString formattedNumber(double value, QStringView pattern)
{
    QString plainPattern;
    for (const PatternSegment& segment : segmentsOf(pattern))
        plainPattern += segment.text;
    int decimals = 0;
    const qsizetype point = plainPattern.indexOf(u'.');
    for (qsizetype i = point + 1; point >= 0 && i < plainPattern.size(); ++i)
        decimals += isDigitPlaceholder(plainPattern[i]) ? 1 : 0;
    const bool percent = plainPattern.contains(u'%');
    // Rounding once, at the pattern's own decimals, so that no digit is rounded twice.
    const double rounded = roundedDecimal(value, decimals, RoundingMode::HalfAwayFromZero,
                                          percent ? 2 : 0);
    if (decimals > Money::Decimals || !(std::fabs(rounded) < 1e14))
        return textOfNumber(rounded);
    return Money::fromDouble(rounded).format(plainPattern);
}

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

QString formatted(JetCall& call, QStringView pattern)
{
    PatternKind kind = kindOf(segmentsOf(pattern));
    for (const NamedFormat& named : namedFormats) {
        if (pattern.compare(named.name, Qt::CaseInsensitive) == 0) {
            kind = named.kind;
            pattern = named.pattern;
        }
    }
    const bool generalDate = pattern.compare(GeneralDate, Qt::CaseInsensitive) == 0;
    if (generalDate || kind == PatternKind::Date) {
        const auto dateTime = dateArgument(call);
        if (!dateTime)
            return call.text(0);
        return formattedDate(*dateTime, generalDate ? generalDatePattern(*dateTime) : pattern);
    }
    const auto number = numberArgument(call);
    return number ? formattedNumber(*number, pattern) : call.text(0);
}

// Format(value [, pattern]): NULL stays NULL; no pattern gives the value as CStr writes it.
void format(JetCall& call)
{
    if (call.isNull(0)) {
        call.setNull();
        return;
    }
    const bool hasPattern = call.size() > 1 && !call.isNull(1);
    const QString pattern = hasPattern ? call.text(1) : QString();
    call.setText(pattern.isEmpty() ? call.text(0) : formatted(call, pattern));
}

const std::array formatFunctions = {
    JetFunction{"Format", 1, 2, true, format},
};

} // namespace

std::span<const JetFunction> jetFormatFunctions() { return formatFunctions; }

} // namespace kv::db
