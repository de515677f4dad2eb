#pragma once

#include "utilities/Import.h"

#include <functional>
#include <string>

namespace shell {

// The entry function of every module the main window starts. An empty one means the module
// is not part of the program yet: its menu entries and buttons are shown disabled and its hot
// key does nothing. installModules() is the one place where modules are wired in.
struct Modules
{
    // Hot keys pass the name of the routine that was active when the key was pressed.
    using HotKeyEntry = std::function<void(const std::string &caller)>;

    std::function<void()> JUGADORLIST;
    std::function<void()> CAPJUEMICU;
    std::function<void()> CONCEPTOLIST;
    std::function<void()> CAPJUEGOS;
    std::function<void()> TORNEOL;
    // The open tournament on a second screen or a projector: started in a copy of its own
    // (the menu entry), or run in this one on the screen named (`zarvendo --display`).
    std::function<void()> tournamentDisplay;
    std::function<void(const std::string &screen)> runTournamentDisplay;
    // mode "RXJ" (summary by player) or "AXP" (games list).
    std::function<void(const std::string &mode)> REPXJUG;
    // Two players face to face: their games together and against each other.
    std::function<void()> headToHead;
    std::function<void()> ESTADGRJ;
    std::function<void()> CTASCLUB;
    std::function<void()> ESTADIMPHJS;
    HotKeyEntry UTILERIAS;
    HotKeyEntry CALCULADORA;
    HotKeyEntry CALENDARIO;
    // mode 0: the start-up check of the data files; 1: the full rebuild.
    std::function<void(int mode)> RESTAURAR;
    // The backups of the installation: the list, a backup now, a restore.
    std::function<void()> RESPALDOS;
    // The printer definition of DEF_PVAR("IMPRE").
    std::function<void()> DEF_IMPRESORA;
    // The version history dialog.
    std::function<void()> HISTVER;
    // The import of a previous installation: whether the program starts without imported
    // data, or has been ended after importing or after an import that could not go on.
    std::function<utilities::ImportOutcome()> DEF_VERSION;
};

Modules &modules();

// Wires in every module the program has. Called once by the program's main, before the main
// window is built.
void installModules();

} // namespace shell
