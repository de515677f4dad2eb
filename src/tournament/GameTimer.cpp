// The game timer apart from its window: the countdown's button (TLS_CRO) and its tick
// (TLS_CMR).

#include "tournament/GameTimer.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/Session.h"

#include <algorithm>
#include <cmath>

namespace tournament {

namespace {

// The help topic passed with the questions asked here.
constexpr char kHelp[] = "Torn_Lar_Ca_Cro";
// What two digits of minutes can show.
constexpr int kLongestShown = 99 * 60 + 59;

// `value` (0..99) as two digits.
std::string twoDigits(int value)
{
    // Only the last two digits are kept, because the tens digit is taken modulo 10: 123 gives
    // "23".
    return {char('0' + value / 10 % 10), char('0' + value % 10)};
}

// The picture of `symbol` ('0'..'9', or '_' for the separator) in `colour`.
std::string pictureName(char symbol, char colour)
{
    // The name is 'R', then the symbol, then the colour letter: '5' in green gives "R5V".
    return {'R', symbol, colour};
}

int nowInSeconds()
{
    const double now = core::Session::instance().timeSource().secondsSinceMidnight();
    // A clock that runs past midnight reads as the next day's time.
    const int whole = int(std::floor(now)) % kSecondsPerDay;
    // % keeps a negative reading negative, so it is moved up by a day: -5 becomes 86395.
    return whole < 0 ? whole + kSecondsPerDay : whole;
}

} // namespace

const TimerNames &idleTimerNames()
{
    static const TimerNames names{"R0B", "R0B", "R_B", "R0B", "R0B"};
    return names;
}

TimerFrame timerFrame(int TIS, int TFS, int now)
{
    TimerFrame f;
    const int total = TFS - TIS;
    // TFS may pass 86400. A countdown from 85800 to 87000 lasts 1200 s; at now 30 the shift gives
    // 86430, so remaining is 570 and elapsed is 630.
    if (now < TIS)
        now += kSecondsPerDay; // a countdown that crosses midnight
    f.remaining = TFS - now;
    f.elapsed = total - f.remaining;
    // Integer thirds: for 25 minutes (1500 s) third is 500, so the display is green until 500 s
    // have passed, yellow until 1000 s, then red.
    const int third = total / 3;

    // Overtime is shown as a positive count, capped at 99:59.
    const int shown = std::min(f.remaining > 0 ? f.remaining : -f.remaining, kLongestShown);
    const std::string minutes = twoDigits(shown / 60);
    const std::string seconds = twoDigits(shown % 60);

    // At most one sound per tick, and the earlier conditions win.
    if (f.elapsed < 2)
        f.sound = kStartSound;
    else if (f.elapsed == third)
        f.sound = kOneThirdSound;
    else if (f.elapsed == 2 * third)
        f.sound = kTwoThirdsSound;
    else if (f.remaining == 0)
        f.sound = kEndSound;

    if (f.elapsed < third)
        f.colour = 'V';
    else if (f.elapsed < 2 * third)
        f.colour = 'A';
    else if (f.remaining > 0)
        f.colour = 'R';
    else
        f.colour = 'B';

    f.names = {pictureName(minutes[0], f.colour),
               pictureName(minutes[1], f.colour),
               pictureName('_', f.colour),
               pictureName(seconds[0], f.colour),
               pictureName(seconds[1], f.colour)};
    return f;
}

GameTimer &GameTimer::instance()
{
    static GameTimer timer;
    return timer;
}

// Zero in both fields is the stopped state; TLS_CRO sets both fields when it starts or stops a
// countdown.
bool GameTimer::running()
{
    const core::Session &s = core::Session::instance();
    return s.TIS != 0 || s.TFS != 0;
}

void GameTimer::windowOpened(TimerView *view)
{
    core::Session::instance().CROVIS = true;
    m_view = view;
    // The 'X' names differ from every real picture name, so the next show() loads all five
    // pictures.
    COLCRO = 'X';
    BMPCRO = {"X", "X", "X", "X", "X"};
}

void GameTimer::windowClosed()
{
    core::Session::instance().CROVIS = false;
    m_view = nullptr;
    // The countdown keeps running; only the sound is cut.
    if (m_sound) {
        m_sound->stop();
        m_sound->close();
    }
}

void GameTimer::show(const TimerNames &names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only changed pictures are loaded. BMPCRO is updated even when no view is open.
        if (names[i] == BMPCRO[i])
            continue;
        if (m_view)
            m_view->load(int(i), names[i]);
        BMPCRO[i] = names[i];
    }
}

void GameTimer::TLS_CRO()
{
    core::Session &s = core::Session::instance();
    if (!running()) {
        const core::PromptValue answer = core::PREGUNTA(
            "El cronometro hara una cuenta regresiva desde que porporciones los "
            "minutos.\r\n\r\nA los cuantos minutos deseas que te avise que el tiempo termino?",
            double(MINCRO),
            "##",
            "Establecer tiempo para cada juego",
            kHelp);
        // An answer that holds no number keeps MINCRO. A number is rounded and clamped to 0..99,
        // so 120 becomes 99.
        if (const double *minutes = std::get_if<double>(&answer))
            MINCRO = std::clamp(int(std::lround(*minutes)), 0, 99);
        s.TIS = nowInSeconds();
        s.TFS = s.TIS + MINCRO * 60;
        // The ticker is optional; without one no tick is started.
        if (m_ticker)
            m_ticker(true);
        COLCRO = 'B';
        BMPCRO = idleTimerNames();
        if (m_view)
            m_view->refresh();
        return;
    }
    // TIS is formatted as hh:mm:ss: 45296 gives "12:34:56".
    const std::string started
        = twoDigits(s.TIS / 3600) + ":" + twoDigits(s.TIS / 60 % 60) + ":" + twoDigits(s.TIS % 60);
    if (!core::QORMSG("NY",
                      "El cronometro fue iniciado a las " + started + " para "
                          + std::to_string(MINCRO) + " minutos.\r\n\r\nDeseas detenerlo?",
                      "Anular la cuenta regresiva",
                      kHelp))
        return;
    if (m_ticker)
        m_ticker(false);
    // Zeroing both fields is what running() reads as stopped.
    s.TIS = 0;
    s.TFS = 0;
    // Shown whatever the pictures hold: a stop is always seen.
    const TimerNames &idle = idleTimerNames();
    for (std::size_t i = 0; i < idle.size(); ++i)
        if (m_view)
            m_view->load(int(i), idle[i]);
    BMPCRO = idle;
    COLCRO = 'B';
    if (m_view)
        m_view->refresh();
}

void GameTimer::TLS_CMR()
{
    const core::Session &s = core::Session::instance();
    // Nothing happens while the window is hidden; after windowOpened's reset, the first tick loads
    // all five pictures.
    if (!s.CROVIS || !running())
        return;
    const TimerFrame f = timerFrame(s.TIS, s.TFS, nowInSeconds());
    COLCRO = f.colour;
    show(f.names);
    if (!f.sound.empty() && m_sound) {
        // A new warning cuts the one sounding.
        m_sound->stop();
        m_sound->close();
        // DIRIMAGENES is prefixed to the warning's file name.
        m_sound->open(s.DIRIMAGENES + f.sound);
        m_sound->play();
    }
}

} // namespace tournament
