/*
 * Generates new member numbers by counting up from the start value and zero-padding each count to
 * the start's width. A candidate is skipped when it contains an avoided text or when the taken
 * callback reports it in use.
 */
#include "members/MemberNumbers.h"

namespace kv::members {

namespace {

bool holdsAvoided(const NumberRun& run, const QString& candidate)
{
    if (!run.avoid)
        return false;
    for (const QString& text : run.avoided) {
        if (!text.isEmpty() && candidate.contains(text))
            return true;
    }
    return false;
}

} // namespace

GeneratedNumbers generateMemberNumbers(const NumberRun& run, const std::function<bool(const QString&)>& taken,
                                       int skipLimit)
{
    GeneratedNumbers generated;
    bool isNumber = false;
    qint64 counter = run.start.toLongLong(&isNumber);
    // A prefix holding an avoided text makes every candidate one to avoid.
    if (!isNumber || counter < 0 || holdsAvoided(run, run.prefix)) {
        // A start that is not a number, or is negative, yields no numbers; the run still counts as
        // complete only when none were asked for.
        generated.complete = run.count <= 0;
        return generated;
    }
    // Start "0098" gives width 4, so the candidates are "0098", "0099", "0100"; after 9999 the
    // numbers simply grow wider, since rightJustified does not cut.
    const int width = int(run.start.size());
    // The cap stops the counter long before qint64 could overflow.
    constexpr qint64 LargestCounter = 999'999'999'999'999'999;
    int skipped = 0;
    while (generated.numbers.size() < run.count) {
        if (skipped >= skipLimit || counter > LargestCounter) {
            generated.complete = false;
            break;
        }
        const QString candidate = run.prefix + QString::number(counter).rightJustified(width, u'0');
        ++counter;
        if (holdsAvoided(run, candidate) || taken(candidate)) {
            ++skipped;
            continue;
        }
        // The skip limit counts consecutive skips only, so each accepted number resets it.
        skipped = 0;
        generated.numbers << candidate;
    }
    return generated;
}

} // namespace kv::members
