#pragma once
// The largest value a number box takes, one bound per kind of field, shared by the grids, the
// keypad and the editors: a slip of the finger (a quantity of 99 999 999 999) is refused where it
// is typed instead of reaching a bill, a receipt and the day's sums. Money itself holds far more;
// these bounds say what a venue's bill, price or payment can sensibly be.
#include "text/Money.h"

#include <QString>

#include <optional>

namespace kv {

class TCanYinPublic;

enum class NumberKind {
    Quantity,   // a line's quantity, a count of uses
    Price,      // a unit price
    Amount,     // a sum of money: a payment, an income, a top-up, a total
    Float,      // the cash a shift starts with; never negative
};

struct NumberBound {
    QString caption;   // how the message names the field
    Money largest;     // by absolute value: returns and corrections are negative
    int integerDigits; // the digits an editor takes before the point
    bool negativeAllowed;
};

const NumberBound& numberBound(NumberKind kind);

// The kind of a number column by its name; nullopt for rates and columns no kind covers.
std::optional<NumberKind> numberKindOfColumn(const QString& column);

bool withinBound(NumberKind kind, Money value);

// The message that refuses value (code 9420 past the largest, 9421 a negative where none is
// allowed), with the bound filled in; empty when value is within the bound.
QString boundRefusal(TCanYinPublic& session, NumberKind kind, Money value);
// Shows boundRefusal when there is one; true when value is within the bound.
bool acceptNumber(TCanYinPublic& session, NumberKind kind, Money value);

// The message that refuses a text a box of kind would not take as typed: a sign where none is
// allowed (9421) or more digits before the point than the bound has (9420). Empty for anything
// else: letters or a second point are no number at all, and the box just ignores them. A box may
// refuse negatives that the kind allows (a price when a bill is opened).
QString typedRefusal(TCanYinPublic& session, NumberKind kind, const QString& typed, bool negativeAllowed = true);

} // namespace kv
