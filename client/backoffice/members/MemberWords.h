#pragma once
// The member windows use the words of the member ledger.
#include "framework/rules/MemberWords.h"
