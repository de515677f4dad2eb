#pragma once

#include <functional>
#include <string>

namespace ui {
class SoundFilePlayer;
}

namespace tournament {

class Control;
class Definition;
class TimerSound;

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

// The control of the open tournament `number` (`CAP_TOR`): its games captured, its stakes,
// fee and prizes, the standings and every participant's money, the club rows of the date.
// Another copy's changes show at the next refresh, every two seconds.
void TORNEOLS(const std::string &number);

// What the control window's top row calls in other modules: the closing of the tournament
// (true when it was closed: the window ends), the printed game sheets of the tournament,
// the countdown of the game timer, and the tournament's report (the window ends after it).
// A button whose call is empty is shown disabled; the program wires each one in when its
// module is part of it (shell::installModules()).
struct ControlCalls
{
    std::function<bool(Control &)> TLS_CT;
    std::function<void()> ESTADIMPHJS;
    std::function<void()> TLS_CRO;
    std::function<void(Control &)> TLS_IRT;
};
ControlCalls &controlCalls();

// The game timer's button in the control window: starts a countdown, asking its minutes, or
// offers to stop the one running (GameTimer). Its one-second tick (`OTMRCRO`, which calls
// TLS_CMR) belongs to the main window and goes on while the control window is closed. The
// warnings go to the sound GameTimer has, mediaTimerSound() unless another was set.
void TLS_CRO();
void TLS_CMR();
// The timer's warnings played from "RECURSOS" through Qt Multimedia, and the player behind
// them (the file it has open, whether it was read).
TimerSound &mediaTimerSound();
const ui::SoundFilePlayer &timerSoundPlayer();

// The club row dialog (`CTA_SES`) for row `row` of control.CUETOR(), -1 to add one; then the
// recompute.
void TLS_CXS(Control &control, int row);
// A participant's account (`CTA_TORP`) for row `row` of control.DATPAR(); closing it stores
// his other income and expense, then the recompute.
void TLS_CXP(Control &control, int row);

} // namespace tournament
