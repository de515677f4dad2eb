#pragma once

// The tables a tournament definition works on, open while it lives. Private to the
// tournament library.

#include "core/Date.h"
#include "core/Status.h"
#include "store/engine/Table.h"

#include <memory>
#include <string>
#include <vector>

namespace tournament {

// A player's result in one earlier tournament.
struct TournamentPlace
{
    int number = 0;       // `TORN`
    int participants = 0; // `NPAR`
    int place = 0;        // `LUGT` of his `TorParti` row; 0 when he did not take part
};

struct DefinitionTables
{
    // Opens `Jugador`, `Juegos`, `TorParti` and `TorneosR` shared, under the session names
    // JG, JS, TP and TR, and looks their fields up.
    static core::Result<std::unique_ptr<DefinitionTables>> open();
    // Closes them and forgets the session names.
    ~DefinitionTables();

    // Whether `Juegos` holds a game dated `date` (tag "FECH").
    core::Result<bool> hasGames(const core::Date &date);
    // Every tournament in `TorneosR` record order, with the player's place in each.
    core::Result<std::vector<TournamentPlace>> history(const std::string &initials);
    // The `TORN` of the last `TorneosR` row, 0 when there is none.
    core::Result<int> lastNumber();

    std::string jg, js, tp, tr; // aliases
    store::Table *jugador = nullptr, *juegos = nullptr, *torParti = nullptr, *torneosR = nullptr;

    // Jugador
    int jInic = -1, jNomb = -1, jRati = -1;
    // Juegos
    int gFech = -1, gJsdt = -1, gJust = -1, gImga = -1, gImpe = -1;
    int gJug[4] = {-1, -1, -1, -1};
    // TorParti
    int pTorn = -1, pNjug = -1, pRati = -1, pIsub = -1, pComp = -1, pPadc = -1, pLugt = -1,
        pDtan = -1;
    // TorneosR
    int rTorn = -1, rFech = -1, rTipo = -1, rInsc = -1, rPre1 = -1, rPre2 = -1, rPre3 = -1,
        rImpu = -1, rNpar = -1;

private:
    DefinitionTables() = default;
    core::Status lookUpFields();
    std::vector<std::string> m_opened;
};

} // namespace tournament
