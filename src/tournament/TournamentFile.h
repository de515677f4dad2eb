#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Stakes.h"

#include <string>
#include <vector>

namespace tournament {

// "Torneo.INI" in the installation folder: it exists exactly while a long tournament is open,
// and holds its number, date, stakes and the tantos of each game.
//
//     [TORNEO]       Num=0007, Fec=15/03/2024
//     [CUOTAS]       GA1, PE1, GA2, PE2, GA3, PE3: what each winner collects and each loser
//                    pays for a game of 1, 2, 3 points
//     [TANTOSxJUEGO] GanJgo001, PerJgo001, ...: tantos of the winning and the losing pair
//
// and, for the copies that only show the tournament (its display, maybe on another computer):
//
//     [TORNEO]       Cambios=17: moved by every step that changed the tournament, so that
//                    they read it again only then (missing: 0)
//     [CRONOMETRO]   Dia=15/03/2024, TIS=72000, TFS=73500: the game timer's countdown as
//                    the copy running it last started it; missing while none runs
inline constexpr char kTournamentFileName[] = "Torneo.INI";

struct GameTantos
{
    int winners = 0;
    int losers = 0;
    friend bool operator==(const GameTantos &, const GameTantos &) = default;
};

// The game timer's countdown (`TIS`, `TFS`: start and end in whole seconds since midnight of
// `day`), shared with the copies that show it. TIS and TFS both 0: none runs.
struct SharedTimer
{
    core::Date day;
    int TIS = 0;
    int TFS = 0;
    bool running() const { return TIS != 0 || TFS != 0; }
    friend bool operator==(const SharedTimer &, const SharedTimer &) = default;
};

struct TournamentFile
{
    std::string number; // four digits, "0007"
    core::Date date;
    meeting::Stakes stakes;
    std::vector<GameTantos> tantos; // per game, in schedule order
    int changes = 0;                // the change counter
    SharedTimer timer;
    friend bool operator==(const TournamentFile &, const TournamentFile &) = default;
};

// The file's path in the installation folder (found without regard to case).
std::string tournamentFilePath();
// Whether a long tournament is open: the file exists.
bool tournamentIsOpen();

// Writes the whole file in place, whole or not at all for its readers (ProfileFile::write).
core::Status writeTournamentFile(const TournamentFile &file);

// The number of the open tournament. NotFound when no tournament is open; Corruption
// naming the file when it is damaged or has no four-digit number.
core::Result<std::string> readTournamentNumber();

// The whole file, with the tantos of `games` games. Every key must be there and hold a
// whole number (the date may be missing: it is never used), so that a damaged or cut-short
// file is reported (Corruption naming the file and the key) instead of read as zeros. The
// change counter and the timer may be missing (0 and none); when there, they are checked
// the same way.
core::Result<TournamentFile> readTournamentFile(int games);

// A sentence for the organiser about a file that cannot be used: names the file and what
// is wrong with it.
std::string tournamentFileProblem(const core::Status &status);

} // namespace tournament
