#pragma once
// Members and their money between a branch and the head office: the branch's changed member
// cards, the points rules, the retail history of the other branches and of the head office with
// their gifts and points adjustments, the stored-value rules with their top-up offers, and the
// stored-value movements both ways.
#include "transfer/core/TransferSteps.h"

namespace kv::server::transfer {

void updateMemberRegistrations(StepContext& context);
void downloadPointsRules(StepContext& context);
void downloadMemberHistory(StepContext& context);
void downloadStoredValueRules(StepContext& context);
void exchangeStoredValue(StepContext& context);

} // namespace kv::server::transfer
