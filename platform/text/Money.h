#pragma once
// Exact fixed-point amount with four decimals for money, prices and quantities: binary doubles
// drift (ten subtractions of 0.1 from 1 are not 0), counts of 1/10 000 do not.
#include <QString>
#include <QStringView>

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kv {

// Thrown when a result does not fit the 64-bit count of 1/10 000.
class MoneyOverflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

enum class RoundingMode {
    HalfAwayFromZero, // the default everywhere: 2.5 -> 3, -2.5 -> -3
    HalfToEven,       // banker's rounding, as Jet's CInt, CLng and Round use: 2.5 -> 2, 3.5 -> 4
};

class Money {
public:
    static constexpr int Decimals = 4;
    static constexpr std::int64_t UnitsPerWhole = 10000;

    constexpr Money() = default;

    static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
    // Throws MoneyOverflow when whole * 10 000 does not fit.
    static Money fromWhole(std::int64_t whole);
    // Rounds the decimal text the double stands for (its shortest round-trip form), so 2.675 gives
    // 2.675 and 1.00005 gives 1.0001. Throws std::domain_error for NaN and MoneyOverflow for
    // infinities and values out of range.
    static Money fromDouble(double value);

    // Reads user or stored text without regard to the process locale: blanks, a sign, "￥" or "¥",
    // digits with '.' as the only decimal point; decimals beyond four are rounded half away from
    // zero. Returns nullopt for anything else, including numbers too large to hold.
    static std::optional<Money> parse(QStringView text);

    constexpr std::int64_t units() const { return m_units; }
    // Exact for every amount below 10^11: fromDouble(m.toDouble()) == m.
    double toDouble() const { return double(m_units) / double(UnitsPerWhole); }

    constexpr bool isZero() const { return m_units == 0; }
    constexpr int sign() const { return (m_units > 0) - (m_units < 0); }
    Money abs() const;

    // Rounds to 0..4 decimals; throws std::invalid_argument for other decimal counts.
    Money rounded(int decimals, RoundingMode mode = RoundingMode::HalfAwayFromZero) const;

    // Display text by a number pattern of digit placeholders: '0' a required digit, '#' an
    // optional one, ',' anywhere before the decimal point groups thousands, '.' the decimal point;
    // text before and after the digit placeholders is copied. Rounds half away from zero; a value that rounds
    // to zero carries no sign; the decimal point is '.' whatever the locale.
    // An empty pattern gives toString().
    QString format(QStringView pattern) const;
    // Plain text with up to four decimals and no trailing zeros ("12.5", "-0.0001", "3").
    QString toString() const;

    Money operator-() const;
    Money& operator+=(Money other);
    Money& operator-=(Money other);

    friend Money operator+(Money a, Money b) { return a += b; }
    friend Money operator-(Money a, Money b) { return a -= b; }
    // Products and quotients are rounded to four decimals half away from zero.
    friend Money operator*(Money a, Money b);
    // Integer factors only: a double would have to be rounded first, so it goes through
    // fromDouble and the Money product.
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    friend Money operator*(Money a, Integer factor) { return a.timesInteger(factor); }
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    friend Money operator*(Integer factor, Money a) { return a.timesInteger(factor); }
    // Throws std::domain_error when divisor is zero.
    friend Money operator/(Money dividend, Money divisor);

    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}
    // Wide enough for every signed and unsigned integer type.
    Money timesInteger(__int128 factor) const;

    std::int64_t m_units = 0;
};

// Whole-number digits with ',' between thousands: "1234567" gives "1,234,567".
QString groupedThousands(QStringView digits);

} // namespace kv
