#pragma once

#include <array>
#include <functional>
#include <string>

namespace tournament {

// The warnings of the game timer, files of the installation's "RECURSOS" folder.
inline constexpr char kStartSound[] = "AvisoTorneo0.MP3";
inline constexpr char kOneThirdSound[] = "AvisoTorneo1.MP3";
inline constexpr char kTwoThirdsSound[] = "AvisoTorneo2.MP3";
inline constexpr char kEndSound[] = "AvisoTorneoFin.MP3";

inline constexpr int kSecondsPerDay = 86400;

// The names of the five pictures of the display: tens and units of minutes, the separator,
// tens and units of seconds ("R5V", "R_V", ...). Colour letters: "B" blue, "V" green, "A"
// yellow, "R" red.
using TimerNames = std::array<std::string, 5>;
// 00:00 in blue: the display while no countdown runs.
const TimerNames &idleTimerNames();

// What one tick shows and plays.
struct TimerFrame
{
    TimerNames names;
    char colour = 'B';
    std::string sound; // one of the four warnings, or "" for none
    int elapsed = 0;
    int remaining = 0;
};

// The tick of the countdown from `TIS` to `TFS` (whole seconds since midnight) at `now`:
// a `now` before `TIS` is on the next day. The remaining time counts down green, yellow
// and red by thirds; from 0 on the overtime counts up in blue (up to 99:59, what two digits
// of minutes hold). The start warning sounds while less than 2 seconds have passed, the
// others exactly at one third, two thirds and the end, so a tick that comes late can miss
// one.
TimerFrame timerFrame(int TIS, int TFS, int now);

// The sound commands, in the order of a media control interface. Implementations are
// silent when the file or the audio output is missing.
class TimerSound
{
public:
    virtual ~TimerSound() = default;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual void open(const std::string &path) = 0;
    virtual void play() = 0;
};

// The five pictures of the open control window (controls 80 to 84).
class TimerView
{
public:
    virtual ~TimerView() = default;
    // Shows picture `name` in image `image` (0..4).
    virtual void load(int image, const std::string &name) = 0;
    // Repaints the window's other controls.
    virtual void refresh() {}
};

// The game timer (`TLS_CRO`, `TLS_CMR`) apart from its window: a countdown for the games of
// the tournament, kept in the session (`TIS`, `TFS`) so that it goes on while the control
// window is closed, shown by that window while it is open (`CROVIS`).
//
// Threading: the user-interface thread; one per run.
class GameTimer
{
public:
    static GameTimer &instance();

    // Where the warnings go (not owned; none: silent).
    void setSound(TimerSound *sound) { m_sound = sound; }
    TimerSound *sound() const { return m_sound; }
    // Starts (true) or stops (false) the one-second tick (`OTMRCRO`) that calls TLS_CMR().
    void setTicker(std::function<void(bool run)> ticker) { m_ticker = std::move(ticker); }

    // The control window opened with its pictures (`CROVIS` true; `COLCRO` and `BMPCRO`
    // reset, so the next tick shows all five anew).
    void windowOpened(TimerView *view);
    // It closed: `CROVIS` false, and the warning sounding stopped and closed. The
    // countdown goes on.
    void windowClosed();

    // The countdown's button. Without a countdown: asks the minutes (the last answer
    // offered) and starts one from now. With one: asks whether to stop it and, when so,
    // stops it and shows 00:00 in blue.
    void TLS_CRO();
    // The tick: shows the remaining time or the overtime at the session clock's time and
    // plays the warning that falls on it. Nothing while the window is closed or no
    // countdown runs.
    void TLS_CMR();

    // Whether a countdown runs (`TIS` or `TFS` set).
    static bool running();

    // The minutes of the countdown: 25 when the program starts, then the last answer.
    int MINCRO = 25;
    // The colour of the last tick, and the names the five pictures show.
    char COLCRO = 'X';
    TimerNames BMPCRO{"X", "X", "X", "X", "X"};

private:
    void show(const TimerNames &names);

    TimerSound *m_sound = nullptr;
    TimerView *m_view = nullptr;
    std::function<void(bool)> m_ticker;
};

} // namespace tournament
