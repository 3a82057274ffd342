#pragma once
// A run of new member numbers: a prefix and a counter written with at least as many digits as the
// start number had, skipping numbers that hold an avoided text or that a member already has.
#include <QStringList>

#include <functional>

namespace kv::members {

struct NumberRun {
    QString prefix;
    QString start;         // digits; their count is the least width of the counter
    int count = 0;
    bool avoid = false;
    QStringList avoided;   // texts a number must not contain (empty ones are ignored)
};

struct GeneratedNumbers {
    QStringList numbers;
    // False when the run ended before count numbers were found: every candidate holds an avoided
    // text (the prefix does), or skipLimit candidates in a row were skipped.
    bool complete = true;
};

inline constexpr int NumberSkipLimit = 100000;

// taken answers whether a member already has the number.
GeneratedNumbers generateMemberNumbers(const NumberRun& run, const std::function<bool(const QString&)>& taken,
                                       int skipLimit = NumberSkipLimit);

} // namespace kv::members
