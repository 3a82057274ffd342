#pragma once
// The rate a stored discount stands for, the same at the front desk and in the member sale: an
// empty discount pays in full, never nothing.
#include "dataset/ClientDataset.h"
#include "text/Money.h"

namespace kv {

inline Money discountRate(const FieldReader& discount)
{
    return discount.isNull() ? Money::fromWhole(1) : discount.asMoney();
}

} // namespace kv
