// One club folder on a real network file system, as two computers reach it: a GlusterFS
// volume served on this machine and mounted twice, each mount its own client. With the
// mount the README recommends every game and result is kept; with the client's defaults
// every command keeps everything or refuses the folder, and the folder check tells the two
// apart.

#include "core/Session.h"
#include "support/ChildProcess.h"
#include "support/GlusterVolume.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "tournament/Scoreboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using testsupport::GlusterVolume;
using testsupport::ProcessResult;
using testsupport::runProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

enum class Mounts { Defaults, Recommended };

const char *nameOf(Mounts m)
{
    return m == Mounts::Defaults ? "default mounts" : "recommended mounts";
}

// The rows of a table as the admin tool exports them, deleted ones left out, without the
// header: the fields of each.
std::vector<std::vector<std::string>> rowsOf(const std::string &folder, const std::string &table)
{
    const ProcessResult r = runProcess({ZARVENDO_ADMIN, "export", folder, table});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream split(line);
        while (std::getline(split, field, ','))
            fields.push_back(field);
        if (!fields.empty() && fields[0].find('*') == std::string::npos)
            rows.push_back(fields);
    }
    return rows;
}

// The initials of the club's players (those with a name).
std::vector<std::string> playersOf(const std::string &folder)
{
    std::vector<std::string> players;
    for (const auto &row : rowsOf(folder, "Jugador"))
        if (row.size() > 2 && !row[2].empty())
            players.push_back(row[1]);
    return players;
}

constexpr int kPerImporter = 25;

std::string lastLine(const std::string &text)
{
    const auto end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Runs every command at once, each in its own process, and gives their results in order.
std::vector<ProcessResult> together(const std::vector<std::vector<std::string>> &commands,
                                    const fs::path &scratch)
{
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::vector<std::string> argv = commands[i];
        const fs::path out = scratch / ("out" + std::to_string(i));
        children.push_back(std::make_unique<testsupport::ChildProcess>(
            [argv, out](testsupport::ChildProcess &self) {
                if (!self.await())
                    return 98;
                const ProcessResult r = runProcess(argv);
                std::ofstream(out) << r.exitCode << "\n" << r.out << "\x1f" << r.err;
                return 0;
            }));
    }
    for (auto &child : children)
        child->signal();
    std::vector<ProcessResult> results;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        children[i]->wait();
        std::ifstream in(scratch / ("out" + std::to_string(i)));
        ProcessResult r;
        in >> r.exitCode;
        in.get();
        const std::string rest{std::istreambuf_iterator<char>(in), {}};
        const auto split = rest.find('\x1f');
        r.out = rest.substr(0, split);
        r.err = split == std::string::npos ? "" : rest.substr(split + 1);
        results.push_back(r);
    }
    return results;
}

class NetworkFolder : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_reason = GlusterVolume::unavailableReason();
        if (s_reason.empty())
            s_volume = new GlusterVolume;
    }
    static void TearDownTestSuite()
    {
        delete s_volume;
        s_volume = nullptr;
    }

    void SetUp() override
    {
        if (!s_reason.empty())
            GTEST_SKIP() << s_reason;
        ASSERT_TRUE(s_volume->error().empty()) << s_volume->error();
    }
    void TearDown() override
    {
        if (s_volume)
            s_volume->unmountAll();
    }

    // Two mounts of the volume, "a" and "b", as two computers have them.
    void mountTwice(Mounts mounts)
    {
        const bool recommended = mounts == Mounts::Recommended;
        ASSERT_TRUE(s_volume->set("performance.quick-read", recommended ? "off" : "on"))
            << s_volume->error();
        m_a = s_volume->mount("a", recommended);
        ASSERT_FALSE(m_a.empty()) << s_volume->error();
        m_b = s_volume->mount("b", recommended);
        ASSERT_FALSE(m_b.empty()) << s_volume->error();
    }

    // A demo club of `games` games made on the local disk and copied onto the volume as
    // `name`; its path through mount a.
    std::string club(const std::string &name, int games)
    {
        const fs::path local = m_local.path() / name;
        if (!fs::exists(local)) {
            const ProcessResult made = runProcess(
                {ZARVENDO_ADMIN, "demo", local.string(), "--games", std::to_string(games)});
            EXPECT_EQ(made.exitCode, 0) << made.err;
        }
        const fs::path there = fs::path(m_a) / name;
        fs::remove_all(there);
        fs::copy(local, there, fs::copy_options::recursive);
        return there.string();
    }
    std::string onB(const std::string &folder) const
    {
        return (fs::path(m_b) / fs::path(folder).filename()).string();
    }

    static inline GlusterVolume *s_volume = nullptr;
    static inline std::string s_reason;
    std::string m_a, m_b;
    testsupport::TempDir m_local{"zarvendo-net"};
};

} // namespace

// The check through one mount and through both: the client's defaults keep copies and are
// refused with the remedy; the recommended mounts are fit.
TEST_F(NetworkFolder, CheckFolderTellsTheMountsApart)
{
    for (const Mounts mounts : {Mounts::Defaults, Mounts::Recommended}) {
        SCOPED_TRACE(nameOf(mounts));
        mountTwice(mounts);
        const fs::path folder = fs::path(m_a) / "revision";
        fs::create_directories(folder);
        for (const bool both : {false, true}) {
            std::vector<std::string> argv{ZARVENDO_ADMIN, "check-folder", folder.string()};
            if (both)
                argv.push_back(onB(folder.string()));
            const ProcessResult r = runProcess(argv);
            if (mounts == Mounts::Recommended) {
                EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
                EXPECT_NE(r.out.find("Varias computadoras pueden compartir la carpeta"),
                          std::string::npos)
                    << r.out;
            } else {
                EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
                EXPECT_NE(r.out.find("NO pueden compartir la carpeta \"" + folder.string()),
                          std::string::npos)
                    << r.out;
                EXPECT_NE(r.out.find("direct-io-mode=enable"), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("performance.quick-read off"), std::string::npos) << r.out;
            }
            // The scratch files go with the check.
            EXPECT_TRUE(fs::is_empty(folder)) << "check-folder left files behind";
        }
        s_volume->unmountAll();
    }
}

// Four importers at once, two through each mount, into one club: every game a command
// reports stored is on the server, the indexes are whole; with the recommended mounts all
// are stored. (Every read there is a round trip to the server: bench_network_folder
// measures the full 4 x 250 games on a 2,000-game club.)
TEST_F(NetworkFolder, FourImportersKeepEveryGameTheyReport)
{
    for (const Mounts mounts : {Mounts::Defaults, Mounts::Recommended}) {
        SCOPED_TRACE(nameOf(mounts));
        mountTwice(mounts);
        const std::string folder = club("importers", 300);
        const std::size_t before = rowsOf(folder, "Juegos").size();
        const std::vector<std::string> players = playersOf(folder);
        ASSERT_GE(players.size(), 8u);

        std::vector<std::vector<std::string>> commands;
        for (int copy = 0; copy < 4; ++copy) {
            const fs::path csv = m_local.path() / ("copy" + std::to_string(copy) + ".csv");
            std::ofstream out(csv);
            for (int g = 0; g < kPerImporter; ++g) {
                // Meetings of the four copies interleave: two dates, changing every few games.
                out << (((g / (3 + copy)) % 2) ? "07/03/2099" : "14/03/2099");
                for (int i = 0; i < 4; ++i)
                    out << ',' << players[std::size_t(g + copy * 3 + i * 2) % players.size()];
                out << ',' << 1 + (g + copy) % 3 << ",N\n";
            }
            commands.push_back(
                {ZARVENDO_ADMIN, "import-games", copy % 2 ? onB(folder) : folder, csv.string()});
        }
        const auto results = together(commands, m_local.path());
        std::size_t reported = 0;
        for (const ProcessResult &r : results) {
            if (r.exitCode == 0) {
                EXPECT_EQ(lastLine(r.out),
                          std::to_string(kPerImporter) + " juegos grabados, 0 lineas rechazadas");
                reported += kPerImporter;
            } else {
                // Refused before anything was stored, saying why.
                EXPECT_EQ(mounts, Mounts::Defaults) << r.out << r.err;
                EXPECT_NE((r.out + r.err).find("NO pueden compartir"), std::string::npos)
                    << r.out << r.err;
                EXPECT_EQ(r.out.find("juegos grabados"), std::string::npos) << r.out;
            }
        }
        EXPECT_EQ(rowsOf(folder, "Juegos").size(), before + reported);
        if (mounts == Mounts::Recommended) {
            EXPECT_EQ(reported, 4u * kPerImporter);
        }
        const ProcessResult verify = runProcess({ZARVENDO_ADMIN, "verify", onB(folder)});
        EXPECT_EQ(verify.exitCode, 0) << verify.out;
        s_volume->unmountAll();
    }
}

// A 45-game tournament: odd games entered through one mount, even ones through the other,
// a standings reader and the display following from the other mount all along. Every
// result reported stored is there at the end; the display never fails to read the
// tournament's file and ends showing every result.
TEST_F(NetworkFolder, TwoTournamentStreamsAndTheDisplayOnTheOtherMount)
{
    for (const Mounts mounts : {Mounts::Defaults, Mounts::Recommended}) {
        SCOPED_TRACE(nameOf(mounts));
        mountTwice(mounts);
        const std::string folder = club("torneo", 300);
        const std::vector<std::string> players = playersOf(folder);
        ASSERT_GE(players.size(), 10u);
        std::string list;
        for (int i = 0; i < 10; ++i)
            list += (i ? "," : "") + players[std::size_t(i)];
        const ProcessResult defined = runProcess({ZARVENDO_ADMIN,
                                                  "tournament",
                                                  folder,
                                                  "--date",
                                                  "01/01/2099",
                                                  "--players",
                                                  list,
                                                  "--rounds",
                                                  "2"});
        if (mounts == Mounts::Defaults) {
            // The folder is refused before the tournament is made.
            EXPECT_NE(defined.exitCode, 0) << defined.out;
            EXPECT_NE((defined.out + defined.err).find("NO pueden compartir"), std::string::npos)
                << defined.out << defined.err;
            EXPECT_FALSE(fs::exists(fs::path(folder) / "Torneo.INI"));
            s_volume->unmountAll();
            continue;
        }
        ASSERT_EQ(defined.exitCode, 0) << defined.out << defined.err;

        const fs::path script = m_local.path() / "streams.sh";
        std::ofstream(script) << "stream() { for g in $(seq $2 2 45); do " << ZARVENDO_ADMIN
                              << " tournament-result $1 $g 120 30 >\"$4/$g\" 2>&1 "
                                 "&& echo $g || cat \"$4/$g\" >> \"$4/failed\"; done; }\n"
                                 "stream \"$1\" 1 \"\" \"$3\" > \"$3/odd\" & "
                                 "stream \"$2\" 2 \"\" \"$3\" > \"$3/even\" &\n"
                                 "while [ ! -e \"$3/stop\" ]; do "
                              << ZARVENDO_ADMIN
                              << " standings \"$2\" >/dev/null 2>\"$3/standings.err\" || "
                                 "echo failed >> \"$3/standings.failed\"; done &\n"
                                 "wait %1 %2; touch \"$3/stop\"; wait\n";
        const fs::path scratch = m_local.path() / "streams";
        fs::create_directories(scratch);
        testsupport::ChildProcess streams([&](testsupport::ChildProcess &self) {
            if (!self.await())
                return 98;
            return runProcess({"/bin/sh", script.string(), folder, onB(folder), scratch.string()})
                .exitCode;
        });
        streams.signal();

        // The display, on mount b, reads while the streams write.
        core::Session::instance().setInstallationFolder(onB(folder));
        tournament::Scoreboard display;
        int polls = 0;
        while (!fs::exists(scratch / "stop")) {
            display.poll();
            ++polls;
            EXPECT_EQ(display.view().problem, "") << "poll " << polls;
            EXPECT_TRUE(display.view().open()) << "poll " << polls;
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_EQ(streams.wait(), 0);
        std::ifstream standings(scratch / "standings.err");
        EXPECT_FALSE(fs::exists(scratch / "standings.failed"))
            << std::string(std::istreambuf_iterator<char>(standings), {});

        int stored = 0;
        for (const char *name : {"odd", "even"}) {
            std::ifstream in(scratch / name);
            for (int game; in >> game;)
                ++stored;
        }
        std::ifstream failures(scratch / "failed");
        EXPECT_EQ(stored, 45) << std::string(std::istreambuf_iterator<char>(failures), {});
        // Every stored result is in the tables as another computer reads them.
        for (int i = 0; i < 100 && display.view().played != stored; ++i) {
            display.poll();
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(display.view().played, stored);
        const ProcessResult verify = runProcess({ZARVENDO_ADMIN, "verify", folder});
        EXPECT_EQ(verify.exitCode, 0) << verify.out;
        s_volume->unmountAll();
    }
}

// After the suite, or after a run that was killed: nothing of GlusterFS left running or
// mounted (ctest also runs this alone, as the fixture's cleanup).
TEST(NetworkFolderLeftovers, AreEnded)
{
    GlusterVolume::cleanLeftovers();
    std::ifstream mounts("/proc/mounts");
    const std::string all{std::istreambuf_iterator<char>(mounts), {}};
    EXPECT_EQ(all.find(GlusterVolume::kGlusterBase), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(GlusterVolume::kGlusterBase));
}
