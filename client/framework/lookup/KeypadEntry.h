#pragma once
// The rules of the on-screen keypad without its window: how a key changes the entry and whether
// OK accepts it.
#include "text/Money.h"

#include <QString>

namespace kv::lookup {

// A character key replaces the entry when all of it is selected, else it is appended.
QString keypadTyped(const QString& entry, bool allSelected, const QString& key);
// The delete key clears a wholly selected entry, then removes the last character.
QString keypadDeleted(const QString& entry, bool allSelected);

enum class KeypadVerdict {
    Ignore,        // an empty entry: nothing happens
    NotANumber,    // amount mode: the entry is cleared
    OutsideLimit,  // amount mode: message 2070, the keypad stays open
    PastBound,     // amount mode: past the bound of a quantity, the keypad stays open
    Accept,
};

// limit > 0: the smallest accepted amount; limit < 0: minus the largest; 0: any amount within
// the bound of a quantity (the keypad's amounts are quantities and rates). Outside
// amount mode every non-empty entry is accepted as typed.
KeypadVerdict checkKeypadEntry(const QString& entry, bool amountMode, Money limit);

} // namespace kv::lookup
