#include "text/Money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// Products of two amounts need up to 126 bits before they are scaled back.
using Wide = __int128;

constexpr Wide UnitsMax = std::numeric_limits<std::int64_t>::max();
constexpr Wide UnitsMin = std::numeric_limits<std::int64_t>::min();

std::int64_t narrowed(Wide units)
{
    if (units > UnitsMax || units < UnitsMin)
        throw MoneyOverflow("money amount out of range");
    return static_cast<std::int64_t>(units);
}

Wide magnitudeOf(Wide value) { return value < 0 ? -value : value; }

Wide divideRounded(Wide numerator, Wide denominator, RoundingMode mode)
{
    Wide quotient = numerator / denominator;
    const Wide twiceRemainder = 2 * magnitudeOf(numerator % denominator);
    const Wide divisor = magnitudeOf(denominator);
    const bool half = twiceRemainder == divisor;
    const bool awayFromZero = twiceRemainder > divisor
        || (half && (mode == RoundingMode::HalfAwayFromZero || quotient % 2 != 0));
    if (awayFromZero)
        quotient += ((numerator < 0) != (denominator < 0)) ? -1 : 1;
    return quotient;
}

Wide powerOfTen(int exponent)
{
    Wide result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

Wide roundedUnits(Wide units, int decimals, RoundingMode mode)
{
    const Wide step = powerOfTen(Money::Decimals - decimals);
    return divideRounded(units, step, mode) * step;
}

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads "digits[.digits]" (either side may be empty, not both) into units, rounding decimals
// beyond the fourth half away from zero. Returns nullopt for other text and for amounts that do
// not fit.
template <typename Char>
std::optional<std::int64_t> unitsFromDecimal(const Char* pos, const Char* end, bool negative)
{
    const Wide limit = negative ? -UnitsMin : UnitsMax;
    const Wide wholeLimit = limit / Money::UnitsPerWhole;
    Wide whole = 0;
    bool anyDigit = false;
    for (; pos != end && isAsciiDigit(char16_t(*pos)); ++pos) {
        whole = whole * 10 + (*pos - '0');
        if (whole > wholeLimit)
            return std::nullopt;
        anyDigit = true;
    }
    Wide fraction = 0;
    int decimals = 0;
    bool roundUp = false;
    if (pos != end && *pos == '.') {
        for (++pos; pos != end && isAsciiDigit(char16_t(*pos)); ++pos) {
            const int digit = *pos - '0';
            if (decimals < Money::Decimals)
                fraction = fraction * 10 + digit;
            else if (decimals == Money::Decimals)
                roundUp = digit >= 5;
            ++decimals;
            anyDigit = true;
        }
    }
    if (!anyDigit || pos != end)
        return std::nullopt;
    const int kept = std::min(decimals, Money::Decimals);
    const Wide magnitude = whole * Money::UnitsPerWhole
        + fraction * powerOfTen(Money::Decimals - kept) + (roundUp ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    return static_cast<std::int64_t>(negative ? -magnitude : magnitude);
}

bool isCurrencySign(QChar c) { return c == u'\uFFE5' || c == u'\u00A5'; }
bool isSign(QChar c) { return c == u'-' || c == u'+'; }

QStringView skipBlanks(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

// The parts of a number pattern such as "￥#,##0.00" that format() needs.
struct NumberPattern {
    QStringView prefix;
    QStringView suffix;
    int minIntegerDigits = 0;
    bool groupThousands = false;
    int minDecimals = 0;
    int maxDecimals = 0;
};

bool isPatternChar(QChar c) { return c == u'#' || c == u'0' || c == u'.' || c == u','; }
bool isPlaceholder(QChar c) { return c == u'#' || c == u'0'; }

NumberPattern readPattern(QStringView pattern)
{
    NumberPattern result;
    qsizetype first = 0;
    while (first < pattern.size() && !isPatternChar(pattern[first]))
        ++first;
    qsizetype last = pattern.size();
    while (last > first && !isPatternChar(pattern[last - 1]))
        --last;
    result.prefix = pattern.first(first);
    result.suffix = pattern.mid(last);

    const QStringView body = pattern.mid(first, last - first);
    const qsizetype point = body.indexOf(u'.');
    const QStringView integerPart = point < 0 ? body : body.first(point);
    const QStringView fractionPart = point < 0 ? QStringView() : body.mid(point + 1);

    bool requiredSeen = false;
    for (QChar c : integerPart) {
        requiredSeen = requiredSeen || c == u'0';
        if (requiredSeen && isPlaceholder(c))
            ++result.minIntegerDigits;
        result.groupThousands = result.groupThousands || c == u',';
    }
    for (QChar c : fractionPart) {
        if (!isPlaceholder(c))
            continue;
        ++result.maxDecimals;
        if (c == u'0')
            result.minDecimals = result.maxDecimals;
    }
    return result;
}

} // namespace

QString groupedThousands(QStringView digits)
{
    QString result;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += u',';
        result += digits[i];
    }
    return result;
}

Money Money::fromWhole(std::int64_t whole)
{
    return Money(narrowed(Wide(whole) * UnitsPerWhole));
}

Money Money::fromDouble(double value)
{
    if (std::isnan(value))
        throw std::domain_error("money from a double that is not a number");
    // Beyond this no amount fits; the check also bounds the text below.
    if (!(std::fabs(value) < 1e15))
        throw MoneyOverflow("money amount out of range");
    // Shortest fixed text of a double below 1e15 is at most 1 + 15 + 1 + 340 characters.
    char text[400];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value,
                                            std::chars_format::fixed);
    if (error != std::errc())
        throw std::logic_error("money from a double: no decimal text");
    const bool negative = text[0] == '-';
    const auto units = unitsFromDecimal<char>(text + (negative ? 1 : 0), end, negative);
    if (!units)
        throw MoneyOverflow("money amount out of range");
    return Money(*units);
}

std::optional<Money> Money::parse(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    bool signSeen = false;
    bool currencySeen = false;
    while (!text.isEmpty()) {
        if (!signSeen && isSign(text.front())) {
            negative = text.front() == u'-';
            signSeen = true;
        } else if (!currencySeen && isCurrencySign(text.front())) {
            currencySeen = true;
        } else {
            break;
        }
        text = skipBlanks(text.mid(1));
    }
    const auto units = unitsFromDecimal<char16_t>(text.utf16(), text.utf16() + text.size(),
                                                  negative);
    if (!units)
        return std::nullopt;
    return Money(*units);
}

Money Money::abs() const { return m_units < 0 ? -*this : *this; }

Money Money::rounded(int decimals, RoundingMode mode) const
{
    if (decimals < 0 || decimals > Decimals)
        throw std::invalid_argument("money can be rounded to 0 to 4 decimals only");
    return Money(narrowed(roundedUnits(m_units, decimals, mode)));
}

QString Money::format(QStringView pattern) const
{
    if (pattern.isEmpty())
        return toString();
    const NumberPattern layout = readPattern(pattern);
    const Wide units = roundedUnits(m_units, std::min(layout.maxDecimals, int(Decimals)),
                                    RoundingMode::HalfAwayFromZero);
    const Wide magnitude = magnitudeOf(units);

    const auto whole = static_cast<quint64>(magnitude / UnitsPerWhole);
    QString integerText = whole == 0 ? QString() : QString::number(whole);
    if (integerText.size() < layout.minIntegerDigits)
        integerText = QString(layout.minIntegerDigits - integerText.size(), u'0') + integerText;
    if (layout.groupThousands)
        integerText = groupedThousands(integerText);

    QString fractionText = QString::number(static_cast<int>(magnitude % UnitsPerWhole))
                               .rightJustified(Decimals, u'0')
                               .leftJustified(layout.maxDecimals, u'0', true);
    while (fractionText.size() > layout.minDecimals && fractionText.endsWith(u'0'))
        fractionText.chop(1);

    QString result;
    if (units < 0)
        result += u'-';
    result += layout.prefix;
    result += integerText;
    if (!fractionText.isEmpty())
        result += u'.' + fractionText;
    result += layout.suffix;
    return result;
}

QString Money::toString() const { return format(u"0.####"); }

Money Money::operator-() const { return Money(narrowed(-Wide(m_units))); }

Money& Money::operator+=(Money other)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &result))
        throw MoneyOverflow("money sum out of range");
    m_units = result;
    return *this;
}

Money& Money::operator-=(Money other)
{
    std::int64_t result = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &result))
        throw MoneyOverflow("money difference out of range");
    m_units = result;
    return *this;
}

Money operator*(Money a, Money b)
{
    const Wide product = Wide(a.m_units) * b.m_units;
    return Money(narrowed(divideRounded(product, Money::UnitsPerWhole,
                                        RoundingMode::HalfAwayFromZero)));
}

Money Money::timesInteger(__int128 factor) const
{
    // Any factor beyond 64 bits overflows unless the amount is zero.
    if (m_units == 0)
        return Money();
    if (factor > UnitsMax || factor < UnitsMin)
        throw MoneyOverflow("money product out of range");
    return Money(narrowed(Wide(m_units) * factor));
}

Money operator/(Money dividend, Money divisor)
{
    if (divisor.m_units == 0)
        throw std::domain_error("money divided by zero");
    const Wide scaled = Wide(dividend.m_units) * Money::UnitsPerWhole;
    return Money(narrowed(divideRounded(scaled, divisor.m_units,
                                        RoundingMode::HalfAwayFromZero)));
}

} // namespace kv
