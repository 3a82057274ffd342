#pragma once
// Rounding of doubles at a decimal place by the decimal text each stands for, so that 2.675
// rounds as the half it is written as, not as the binary 2.67499... it is stored as.
#include "text/Money.h"

namespace kv::db {

// Rounds value * 10^scale to the given number of decimals (0 or more). NaN and infinities come
// back as they are.
double roundedDecimal(double value, int decimals, RoundingMode mode, int scale = 0);

} // namespace kv::db
