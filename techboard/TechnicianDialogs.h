#pragma once
// KVTech's dialogs as one call each: the technician lookup and the card swipe (the member dialogs
// in KVTech's form: the lookup searches B_Emp, and Enter is a shortcut of the whole dialog), and
// the item picker over a room's services.
#include "members/MemberLookup.h"
#include "techboard/ServiceBoard.h"

#include <optional>

class QWidget;

namespace kv {

class ClientDataset;
class TCanYinPublic;
class TDM;

namespace techboard {

// Technicians by a swiped card (P_Code) or a typed code (EID). Neither the branch, nor isJS, nor
// the technician's state restricts the search; exactly one row is found or nothing.
members::LookupSearch technicianSearch();

// The technician lookup; nullopt when nobody was found or it was closed.
std::optional<FoundTechnician> findTechnician(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
// The card swipe in KVTech's form; the card's text, or nullopt.
std::optional<QString> swipeTechnicianCard(TCanYinPublic& session, QWidget* parent = nullptr);
// The item picker over items; the row current when it closes is the choice.
void pickItem(TCanYinPublic& session, ClientDataset& items, QWidget* parent = nullptr);

} // namespace techboard
} // namespace kv
