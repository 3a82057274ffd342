#include "JetFunctionDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kv::db {

namespace {

// A finite double as its shortest decimal digits d1 d2 ... with d1 at 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

DecimalDigits decimalDigitsOf(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value,
                                            std::chars_format::scientific);
    if (error != std::errc())
        throw std::logic_error("no decimal text for a double");
    DecimalDigits result;
    const char* pos = text;
    result.negative = *pos == '-';
    if (result.negative)
        ++pos;
    for (; pos != end && *pos != 'e'; ++pos) {
        if (*pos != '.')
            result.digits += *pos;
    }
    if (pos != end)
        std::from_chars(pos + 1 + (pos[1] == '+' ? 1 : 0), end, result.exponent);
    return result;
}

bool roundsUp(const std::string& digits, std::size_t keep, RoundingMode mode)
{
    const char dropped = digits[keep];
    if (dropped != '5')
        return dropped > '5';
    const bool moreAfterHalf = std::any_of(digits.begin() + long(keep) + 1, digits.end(),
                                           [](char d) { return d != '0'; });
    const bool lastKeptOdd = keep > 0 && (digits[keep - 1] - '0') % 2 == 1;
    return moreAfterHalf || mode == RoundingMode::HalfAwayFromZero || lastKeptOdd;
}

void incrementDecimal(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

double roundedDecimal(double value, int decimals, RoundingMode mode, int scale)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    const DecimalDigits decimal = decimalDigitsOf(value);
    const long keep = long(decimal.exponent) + scale + 1 + decimals;
    if (keep < 0)
        return 0;
    std::string kept = decimal.digits;
    long lastPlace = long(decimal.exponent) + scale + 1 - long(kept.size());
    if (keep < long(decimal.digits.size())) {
        kept.resize(std::size_t(keep));
        if (roundsUp(decimal.digits, std::size_t(keep), mode))
            incrementDecimal(kept);
        lastPlace = -decimals;
    }
    if (kept.empty())
        return 0;
    const std::string text = (decimal.negative ? "-" : "") + kept + "e" + std::to_string(lastPlace);
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc())
        return value * std::pow(10.0, scale);
    return result;
}

} // namespace kv::db
