#pragma once

#include <string>

namespace tournament {

class Definition;

// The long tournament's entry from the toolbar and the menu: the open tournament's control,
// or the definition of a new one with its windows.
void TORNEOL();

// The list of the participants (template XBLISTA_LOC) while they are registered; each row
// is edited with TORL_CP. Left by its exit button, Escape or its close box, always through
// the completeness check: "Ok" (every participant registered) or "Si" (abandon).
std::string registrationList(Definition &def);
// The edit dialog of one participant (`JUG_TOR`).
void TORL_CP(Definition &def, int row);

// The list of the participants to auction, lowest performance first, each row edited with
// TORL_PSUB; left as registrationList() is: "Ok" or "Si".
std::string auctionList(Definition &def);
// The auction data of one participant (`JUG_SUB`).
void TORL_PSUB(Definition &def, int row);

// The control of the open tournament `number`.
void TORNEOLS(const std::string &number);

} // namespace tournament
