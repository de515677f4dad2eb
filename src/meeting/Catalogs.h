#pragma once

#include "store/Status.h"

#include <string>

namespace meeting {

// A new player as the players catalog stores one: rating 500, and the vertical bar for a
// blank short key. REQUIRES: `Jugador` open under `jugadorAlias`.
store::Status appendPlayer(const std::string &jugadorAlias,
                           const std::string &initials,
                           const std::string &name,
                           const std::string &shortKey);

// A new concept of the club's account. REQUIRES: `Concepto` open under `conceptoAlias`.
store::Status appendConcept(const std::string &conceptoAlias,
                            const std::string &key,
                            const std::string &description);

} // namespace meeting
