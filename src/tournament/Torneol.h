#pragma once

#include "core/Status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tournament {

class Definition;

// The windows the long tournament's entry opens. The desktop program gives its dialogs;
// tests and headless callers give their own.
struct TournamentWindows
{
    // The participant list: returns how it was left, "Ok" (every participant registered) or
    // "Si" (the user abandons the tournament).
    std::function<std::string(Definition &)> registration;
    // The auction list over the participants ordered by performance: "Ok" or "Si".
    std::function<std::string(Definition &)> auction;
    // The control of the open tournament of that number (`TORNEOLS`).
    std::function<void(const std::string &number)> control;
};

// The long tournament's entry (`TORNEOL`): with a tournament open ("Torneo.INI" present)
// the notice that it must be closed first (once per run), then its control; otherwise the
// definition of a new one, question by question: date, participants, rounds, registration,
// fees and prizes, auction, confirmation, and then its generation (`TORL_GJ`, seats drawn
// from `seed` when given) and its control. Abandoning at any step writes nothing.
void enterOrDefine(const TournamentWindows &windows,
                   std::optional<std::uint64_t> seed = std::nullopt);

// What the organiser is told when the generation failed (not refused): that nothing of the
// tournament was kept, or where part of it was left when even the undoing failed.
std::string generationFailure(const Definition &def, const core::Status &status);

// The questions of the fees and prizes, until the percentages pass their checks (a fee of
// 0 asks no percentage). Part of enterOrDefine; here for the tests.
void askFees(Definition &def);

} // namespace tournament
