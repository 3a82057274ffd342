#pragma once
// Money taken at this workstation (settlements, top-ups, initial balances) belongs to the open
// cashier shift of its operator, so such work is refused without one.
namespace kv {

class TCanYinPublic;

// True when this workstation has an open shift and the logged-in operator opened it; otherwise
// message 2060 (no open shift) or 2061 (another operator's shift) was shown.
bool shiftAllows(TCanYinPublic& session);

} // namespace kv
