// The game timer headless: what each tick shows and plays for countdowns of 1, 25 and 0
// minutes, across midnight and with a late tick; the button's two questions; the pictures
// reloaded only when their names change; the window closed and opened again while the
// countdown runs. The clock is a fake one, the sound a recorder of its commands.

#include "TournamentFixture.h"

#include "core/Session.h"
#include "support/FakeClock.h"
#include "tournament/GameTimer.h"

#include <gtest/gtest.h>

#include <map>

using namespace testsupport;
using tournament::GameTimer;
using tournament::TimerFrame;
using tournament::timerFrame;
using tournament::TimerNames;

namespace {

// The exact prompt TLS_CRO asks when no countdown is running; messages are matched character for
// character, CRLF pairs included.
const std::string kMinutesQuestion
    = "El cronometro hara una cuenta regresiva desde que porporciones los minutos.\r\n\r\nA los "
      "cuantos minutos deseas que te avise que el tiempo termino?";

// The prompt asked while a countdown runs: the start as HH:MM:SS and the minutes given, e.g.
// "10:00:00" and 1.
std::string stopQuestion(const std::string &started, int minutes)
{
    return "El cronometro fue iniciado a las " + started + " para " + std::to_string(minutes)
           + " minutos.\r\n\r\nDeseas detenerlo?";
}

// The display as text: "01:00 V".
std::string shown(const TimerNames &names)
{
    // Takes the second character of each picture name as a digit, puts a colon for index 2, then
    // appends the rest of the first name as the colour. Example: {"R0V","R1V","R_V","R0V","R0V"}
    // gives "01:00 V".
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += i == 2 ? ":" : names[i].substr(1, 1);
    return out + " " + names[0].substr(2);
}

// Keeps every call as one string, so a test can compare the whole sequence, including the STOP and
// CLOSE sent before each OPEN.
class SoundRecorder : public tournament::TimerSound
{
public:
    std::vector<std::string> commands;
    void stop() override { commands.push_back("STOP"); }
    void close() override { commands.push_back("CLOSE"); }
    void open(const std::string &path) override { commands.push_back("OPEN " + path); }
    void play() override { commands.push_back("PLAY"); }
};

class ViewRecorder : public tournament::TimerView
{
public:
    // Starts as the all-zero blue display, "00:00 B", the same names timerFrame gives at the exact
    // end.
    TimerNames names{"R0B", "R0B", "R_B", "R0B", "R0B"};
    // Counts load calls, so tests can tell a full reload of five pictures from a reload of only
    // the digits that changed.
    int loads = 0;
    int refreshes = 0;
    void load(int image, const std::string &name) override
    {
        names[std::size_t(image)] = name;
        ++loads;
    }
    void refresh() override { ++refreshes; }
};

// Sixty seconds split into thirds of 20 s: the colour letter moves through V, A and R at 0, 20 and
// 40 s and becomes B at 60, where the count turns upward as overtime.
TEST(TimerFrame, OneMinuteByThirdsThenOvertimeInBlue)
{
    const int start = 10 * 3600;
    std::map<int, std::string> sounds;
    for (int elapsed = 0; elapsed <= 65; ++elapsed) {
        const TimerFrame f = timerFrame(start, start + 60, start + elapsed);
        // E.g. elapsed 19 gives 'V', 20 gives 'A', and 60 or later gives 'B'.
        const char colour = elapsed < 20 ? 'V' : elapsed < 40 ? 'A' : elapsed < 60 ? 'R' : 'B';
        EXPECT_EQ(f.colour, colour) << elapsed;
        // Time remaining up to the end, overtime after it: elapsed 65 gives 5, shown as "00:05 B".
        const int value = elapsed <= 60 ? 60 - elapsed : elapsed - 60;
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02d:%02d %c", value / 60, value % 60, colour);
        EXPECT_EQ(shown(f.names), expected) << elapsed;
        // Only ticks that carry a sound are kept, so the map lists exactly the seconds that play
        // one.
        if (!f.sound.empty())
            sounds[elapsed] = f.sound;
    }
    // The start sound is due at both 0 and 1 s; each later warning is due only at its exact
    // second.
    EXPECT_EQ(sounds,
              (std::map<int, std::string>{{0, "AvisoTorneo0.MP3"},
                                          {1, "AvisoTorneo0.MP3"},
                                          {20, "AvisoTorneo1.MP3"},
                                          {40, "AvisoTorneo2.MP3"},
                                          {60, "AvisoTorneoFin.MP3"}}));
    // At the end all digits are zero in blue, matching ViewRecorder's starting names.
    EXPECT_EQ(timerFrame(start, start + 60, start + 60).names,
              (TimerNames{"R0B", "R0B", "R_B", "R0B", "R0B"}));
}

// TIS and TFS are the start and end in seconds of the day; now may be smaller than TIS once the
// clock passes midnight.
struct FrameCase
{
    const char *what;
    int TIS, TFS, now;
    const char *shown;
    const char *sound;
};

TEST(TimerFrame, Cases)
{
    // fiveToMidnight is 86100, 300 s before midnight, so a now of 0 means 300 s elapsed: 300 of
    // 600 s remain, giving "05:00", in the second third (200 to 400 s), so 'A'. A now of 100 is
    // 400 s elapsed, the two-thirds mark.
    const int ten = 10 * 3600, fiveToMidnight = 23 * 3600 + 55 * 60;
    const FrameCase cases[] = {
        // 25 minutes: thirds of 500 seconds.
        {"25 min, one third", ten, ten + 1500, ten + 500, "16:40 A", "AvisoTorneo1.MP3"},
        {"25 min, just before", ten, ten + 1500, ten + 499, "16:41 V", ""},
        {"25 min, two thirds", ten, ten + 1500, ten + 1000, "08:20 R", "AvisoTorneo2.MP3"},
        {"25 min, the end", ten, ten + 1500, ten + 1500, "00:00 B", "AvisoTorneoFin.MP3"},
        {"25 min, overtime", ten, ten + 1500, ten + 1620, "02:00 B", ""},
        // Started at 23:55 for 10 minutes: thirds of 200 seconds.
        {"midnight, before",
         fiveToMidnight,
         fiveToMidnight + 600,
         fiveToMidnight + 200,
         "06:40 A",
         "AvisoTorneo1.MP3"},
        {"midnight, 00:00:00", fiveToMidnight, fiveToMidnight + 600, 0, "05:00 A", ""},
        {"midnight, 00:01:40",
         fiveToMidnight,
         fiveToMidnight + 600,
         100,
         "03:20 R",
         "AvisoTorneo2.MP3"},
        {"midnight, the end",
         fiveToMidnight,
         fiveToMidnight + 600,
         300,
         "00:00 B",
         "AvisoTorneoFin.MP3"},
        {"midnight, overtime", fiveToMidnight, fiveToMidnight + 600, 301, "00:01 B", ""},
        // 0 minutes: blue from the start, only the start sound.
        {"0 min, start", ten, ten, ten, "00:00 B", "AvisoTorneo0.MP3"},
        {"0 min, 1 s", ten, ten, ten + 1, "00:01 B", "AvisoTorneo0.MP3"},
        {"0 min, 2 s", ten, ten, ten + 2, "00:02 B", ""},
        {"0 min, 90 s", ten, ten, ten + 90, "01:30 B", ""},
        // Two digits of minutes: a long overtime stays at 99:59.
        {"overtime of 99:59", ten, ten + 60, ten + 60 + 5999, "99:59 B", ""},
        {"overtime of 100 min", ten, ten + 60, ten + 60 + 6000, "99:59 B", ""},
    };
    for (const FrameCase &c : cases) {
        const TimerFrame f = timerFrame(c.TIS, c.TFS, c.now);
        EXPECT_EQ(shown(f.names), c.shown) << c.what;
        EXPECT_EQ(f.sound, c.sound) << c.what;
    }
}

// GameTimer and Session are singletons shared by every test, so SetUp resets the start, the end
// and the remembered minutes, and TearDown detaches the window, sound and ticker before the
// fixture's recorders are destroyed.
class GameTimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        core::Session &s = core::Session::instance();
        s.setInstallationFolder("/club");
        s.TIS = s.TFS = 0;
        // The remembered answer, offered as the default the next time the minutes question is
        // asked.
        timer.MINCRO = 25;
        timer.setSound(&sound);
        // The ticker is called with true when a countdown starts and with false when it is
        // stopped; the vector records each call.
        timer.setTicker([this](bool run) { ticks.push_back(run); });
        timer.windowOpened(&view);
    }
    void TearDown() override
    {
        timer.windowClosed();
        timer.setSound(nullptr);
        timer.setTicker({});
        core::Session &s = core::Session::instance();
        s.TIS = s.TFS = 0;
    }

    // One tick `seconds` after the last.
    void tickAfter(double seconds)
    {
        // The fake clock moves first, so the tick handler TLS_CMR reads the new time.
        clock.advance(seconds);
        timer.TLS_CMR();
    }

    // Sounds are opened from RECURSOS under the installation folder that SetUp sets to /club.
    std::string play(const char *file) { return "OPEN /club/RECURSOS/" + std::string(file); }

    GameTimer &timer = GameTimer::instance();
    // A quarter second past 10:00:00; the recorded start is still whole seconds, 36000.
    FakeClock clock{10 * 3600 + 0.25};
    RecordingMessages messages;
    SoundRecorder sound;
    ViewRecorder view;
    std::vector<bool> ticks;
};

TEST_F(GameTimerTest, OneMinuteCountdownPlaysEachWarningInOrder)
{
    messages.expectQuestion(kMinutesQuestion, 1.0);
    timer.TLS_CRO();
    ASSERT_TRUE(messages.done());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Establecer tiempo para cada juego");
    EXPECT_EQ(messages.shown[0].help, "Torn_Lar_Ca_Cro");
    EXPECT_EQ(messages.shown[0].mask, "##");
    EXPECT_EQ(std::get<double>(messages.shown[0].offered), 25.0);
    const core::Session &s = core::Session::instance();
    EXPECT_EQ(s.TIS, 36000);
    // TFS is TIS plus 60 s for the 1-minute answer.
    EXPECT_EQ(s.TFS, 36060);
    EXPECT_EQ(ticks, std::vector<bool>{true});
    EXPECT_EQ(timer.MINCRO, 1);
    // Before the first tick, the colour letter is still B and no picture has been loaded.
    EXPECT_EQ(timer.COLCRO, 'B');
    EXPECT_EQ(view.loads, 0);

    // The first tick reloads all five pictures; later ones only those that change.
    tickAfter(1);
    EXPECT_EQ(shown(view.names), "00:59 V");
    EXPECT_EQ(view.loads, 5);
    tickAfter(1);
    EXPECT_EQ(shown(view.names), "00:58 V");
    // From 00:59 to 00:58 only the last digit changes, so there is just one more load.
    EXPECT_EQ(view.loads, 6);
    std::string colours;
    // Ticks at elapsed 3 to 62: 17 in V (3 to 19), 20 in A, 20 in R and 3 in B (60 to 62).
    for (int elapsed = 3; elapsed <= 62; ++elapsed) {
        tickAfter(1);
        colours += timer.COLCRO;
    }
    EXPECT_EQ(colours,
              std::string(17, 'V') + std::string(20, 'A') + std::string(20, 'R')
                  + std::string(3, 'B'));
    EXPECT_EQ(shown(view.names), "00:02 B");
    EXPECT_EQ(timer.BMPCRO, view.names);
    // Four warnings in order, each after a STOP and CLOSE of the previous sound; the start sound
    // plays once, although it is due at both 0 and 1 s.
    EXPECT_EQ(sound.commands,
              (std::vector<std::string>{"STOP",
                                        "CLOSE",
                                        play("AvisoTorneo0.MP3"),
                                        "PLAY",
                                        "STOP",
                                        "CLOSE",
                                        play("AvisoTorneo1.MP3"),
                                        "PLAY",
                                        "STOP",
                                        "CLOSE",
                                        play("AvisoTorneo2.MP3"),
                                        "PLAY",
                                        "STOP",
                                        "CLOSE",
                                        play("AvisoTorneoFin.MP3"),
                                        "PLAY"}));
}

// Ticks land at 19, 21, 22, 41 and 61 s, skipping each warning second, so no warning plays late
// while the colour and digits still match the clock.
TEST_F(GameTimerTest, ALateTickMissesItsWarningButTheDisplayFollowsTheClock)
{
    messages.expectQuestion(kMinutesQuestion, 1.0);
    timer.TLS_CRO();
    tickAfter(19);
    EXPECT_EQ(shown(view.names), "00:41 V");
    sound.commands.clear();
    tickAfter(2); // the tick at 20 seconds never came
    EXPECT_EQ(shown(view.names), "00:39 A");
    tickAfter(1);
    tickAfter(19); // and neither did the one at 40
    EXPECT_EQ(shown(view.names), "00:19 R");
    tickAfter(20); // nor the one at 60
    EXPECT_EQ(shown(view.names), "00:01 B");
    EXPECT_TRUE(sound.commands.empty());
}

TEST_F(GameTimerTest, TheStopQuestionStopsOnlyWhenAnsweredYes)
{
    // Answers in order: 1 minute, No to stopping, Yes to stopping, then 5 minutes.
    messages.expectQuestion(kMinutesQuestion, 1.0)
        .expect("NY", stopQuestion("10:00:00", 1), false)
        .expect("NY", stopQuestion("10:00:00", 1), true)
        .expectQuestion(kMinutesQuestion, 5.0);
    timer.TLS_CRO();
    tickAfter(30);
    // Answering No leaves the start time and the ticker untouched.
    timer.TLS_CRO(); // No
    EXPECT_EQ(core::Session::instance().TIS, 36000);
    EXPECT_EQ(ticks, std::vector<bool>{true});
    tickAfter(1);
    EXPECT_EQ(shown(view.names), "00:29 A");

    timer.TLS_CRO(); // Yes
    EXPECT_EQ(messages.shown[1].caption, "Anular la cuenta regresiva");
    EXPECT_EQ(messages.shown[1].help, "Torn_Lar_Ca_Cro");
    EXPECT_EQ(ticks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(GameTimer::running());
    // Stopping resets the display to the zero blue pictures.
    EXPECT_EQ(shown(view.names), "00:00 B");
    const int loads = view.loads;
    tickAfter(1); // a tick still queued does nothing
    EXPECT_EQ(view.loads, loads);

    // The next countdown offers the last answer, and starts from now.
    timer.TLS_CRO();
    EXPECT_EQ(std::get<double>(messages.shown[3].offered), 1.0);
    EXPECT_EQ(core::Session::instance().TFS - core::Session::instance().TIS, 300);
    EXPECT_EQ(core::Session::instance().TIS, 36032);
    EXPECT_TRUE(messages.done());
}

TEST_F(GameTimerTest, TheCountdownGoesOnWhileTheWindowIsClosed)
{
    messages.expectQuestion(kMinutesQuestion, 1.0);
    timer.TLS_CRO();
    tickAfter(5);
    sound.commands.clear();
    // Closing stops and closes the sound and clears CROVIS, but the countdown keeps running.
    timer.windowClosed();
    EXPECT_FALSE(core::Session::instance().CROVIS);
    EXPECT_EQ(sound.commands, (std::vector<std::string>{"STOP", "CLOSE"}));
    const int loads = view.loads;
    // Elapsed is now 20 s, the one-third mark, yet no sound plays and no picture loads while no
    // window is open.
    tickAfter(15); // the one-third warning falls while the window is closed
    tickAfter(10);
    EXPECT_EQ(view.loads, loads);
    EXPECT_EQ(sound.commands.size(), 2u);
    EXPECT_TRUE(GameTimer::running());

    ViewRecorder again;
    // A new view gets all five pictures on the next tick, showing the 29 s left at 31 s.
    timer.windowOpened(&again);
    EXPECT_TRUE(core::Session::instance().CROVIS);
    tickAfter(1);
    EXPECT_EQ(again.loads, 5);
    EXPECT_EQ(shown(again.names), "00:29 A");
}

} // namespace
