#pragma once

// The questions of a tournament's definition as the tests expect them (tournament No. 1).

#include <string>

namespace testsupport {

inline const std::string kDateQuestion
    = "Fecha en que se celebrara el torneo No.: 1 (DD/MM/AAAA)\r\n\r\n"
      "Esta fecha no debe estar ocupada por otra reunion";
inline const std::string kParticipantsQuestion
    = "Cuantos jugadores participaran en el torneo?\r\n4 (3 a 9 juegos en 1 mesa)\r\n"
      "5 (5 a 15 juegos en 1 mesa)\r\n6 (15 juegos en 1 mesa)\r\n7 (21 juegos en 1 mesa)\r\n"
      "8 (14 a 28 juegos en 2 mesas)\r\n9 (18 a 36 juegos en 2 mesas)\r\n"
      "10 (20 a 45 juegos en 2 mesas)\r\n11 (55 juegos en 2 mesas)\r\n12 (33 juegos en 3 mesas)";

} // namespace testsupport
