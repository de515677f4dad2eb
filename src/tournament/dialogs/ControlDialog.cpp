// The control of an open tournament (`TORNEOLS`): the window where its games are captured,
// the standings and the money shown, and where it is closed.

#include "core/Messages.h"
#include "tournament/Definition.h"
#include "tournament/dialogs/TournamentDialogs.h"

namespace tournament {

void TORNEOLS(const std::string &number)
{
    // The control window is not part of this version yet. Until it is, the organiser is told
    // plainly that the tournament stands open and what can be done with it meanwhile.
    core::QORMSG("IN",
                 "El torneo No. " + withoutLeadingZeros(number)
                     + " esta abierto y sus juegos ya estan programados.\r\n"
                       "La captura de sus resultados aun no forma parte de esta version del "
                       "sistema.",
                 "Torneo largo",
                 "Torn_Lar_Ca_CJT");
}

} // namespace tournament
