#pragma once
// The money of an open bill: room time, per-person price, opening charge, the lines, the bill
// discount, the minimum charge and the rounding of the amount due. Plain arithmetic on exact
// amounts, without a window or a server, so that every rule can be checked by a table.
#include "text/Money.h"

#include <QDateTime>

namespace kv {

// The workstation options the charge depends on.
struct ChargeRules {
    int unitMinutes = 30;   // minutes per charge unit; 0 charges whole hours only
    int unitRounding = 0;   // 0: a begun unit counts once more than a tenth of it is used; 1: dropped
    int totalRounding = 0;  // the amount due in whole yuan (0), tenths (1) or hundredths (2)
};

// What a bill header and its lines bring to the computation.
struct BillFigures {
    Money discount = Money::fromWhole(1);  // the bill discount factor, 1 = none
    QDateTime begin;                       // start of the room time; invalid: no room time
    QDateTime end;                         // now, or the settlement time of a reopened bill
    bool perVisit = false;                 // charged per visit: no room time charge
    Money hourPrice;
    int persons = 0;
    Money personPrice;
    Money openingCharge;
    Money minimumCharge;                   // 0: none
    Money listTotal;                       // sum of list price x amount over the lines
    Money lineTotal;                       // sum of the lines' totals
};

struct BillCharges {
    int elapsedMinutes = 0;  // RTime
    Money roomCharge;        // RTotal
    Money roomPart;          // persons, opening charge and room time
    Money beforeDiscount;    // XFTotal
    Money total;             // Total: after discount and minimum charge
    Money amountDue;         // GTotal
    Money reduction;         // YHTotal
};

class BillCalculator {
public:
    // Whole minutes from begin to end, halves away from zero; 0 without a begin and when end is
    // before begin (clocks of two workstations apart).
    static int elapsedMinutes(const QDateTime& begin, const QDateTime& end);
    // The room time charge of minutes at hourPrice: whole hours at the hour price, the rest in
    // units whose price is the whole-yuan part of unitMinutes / 60 of the hour price.
    static Money roomCharge(int minutes, Money hourPrice, const ChargeRules& rules);
    // total rounded to the option's decimals, halves away from zero.
    static Money amountDue(Money total, int totalRounding);
    // price x amount x discount, exact and then rounded once to four decimals.
    static Money discountedLineTotal(Money price, Money amount, Money discount);

    static BillCharges compute(const BillFigures& bill, const ChargeRules& rules);
};

// Adds products of two amounts exactly and rounds only the sum, as the database's sum of
// S_Price*Amount would if it had no binary rounding.
class ExactProductSum {
public:
    void add(Money a, Money b);
    Money total() const;

private:
    __int128 m_units8 = 0;   // in 1/10^8
};

} // namespace kv
