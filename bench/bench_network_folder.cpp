// What a club folder on a network drive costs: four copies importing 250 games each at once
// (two through each of two mounts) into a 2,000-game club, and a 45-game tournament's
// results entered by two copies (odd and even games, one per mount), on a local folder
// (Arg 0) and on a GlusterFS volume served on this machine with the mounts the README
// recommends (Arg 1: direct-io-mode=enable, performance.quick-read off). Only the commands
// are timed; the admin tool runs them as real processes. Needs root, FUSE and GlusterFS.

#include "support/GlusterVolume.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::runProcess;

// The folders a benchmark writes to. With network false, a and b both name one local folder. With
// network true, they are two mounts of one GlusterFS volume. A non-empty failure means the
// benchmark must skip.
struct Places
{
    testsupport::TempDir local{"zarvendo-bench-net"};
    std::unique_ptr<testsupport::GlusterVolume> volume;
    std::string a, b; // the two mounts, or two names of the local folder
    std::string failure;

    explicit Places(bool network)
    {
        fs::create_directories(local / "folder");
        a = b = (local / "folder").string();
        // Locally, commands meant for "the other mount" hit the same path, so both Args run the
        // same commands.
        if (!network)
            return;
        // A non-empty reason leaves the volume unmade and a, b local; the caller skips on failure
        // anyway.
        failure = testsupport::GlusterVolume::unavailableReason();
        if (!failure.empty())
            return;
        volume = std::make_unique<testsupport::GlusterVolume>();
        // The mounts are made only when the volume started cleanly and quick-read could be turned
        // off. The error is read afterwards, so a problem in either step reaches failure.
        if (volume->error().empty() && volume->set("performance.quick-read", "off")) {
            a = volume->mount("a", true);
            b = volume->mount("b", true);
        }
        failure = volume->error();
    }
};

// Reads the player table through the admin tool's export. It returns the second column of each row
// whose third column is non-empty. For example, "0,ABCD,Ana" gives ABCD.
std::vector<std::string> players(const std::string &folder)
{
    std::vector<std::string> found;
    std::istringstream lines(runProcess({ZARVENDO_ADMIN, "export", folder, "Jugador"}).out);
    std::string line;
    // The first line is the header.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string deleted, initials, name;
        std::getline(fields, deleted, ',');
        std::getline(fields, initials, ',');
        std::getline(fields, name, ',');
        if (!name.empty())
            found.push_back(initials);
    }
    return found;
}

// Runs the commands at once, each a process; true when all ended with status 0.
bool together(const std::vector<std::vector<std::string>> &commands)
{
    // Each command is a list of lines, run in order by one child. Each line is split on
    // whitespace, and every word becomes one argument. After a line fails, the && stops the
    // child's later lines from running.
    std::vector<pid_t> pids;
    for (const auto &argv : commands) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            bool ok = true;
            for (const auto &line : argv) {
                std::istringstream words(line);
                std::vector<std::string> one;
                for (std::string w; words >> w;)
                    one.push_back(w);
                ok = ok && runProcess(one).exitCode == 0;
            }
            ::_exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    bool ok = true;
    // Every child is waited for, even after one has failed, so none is left running.
    for (const pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// One club per game count for the whole process, made by the admin tool's demo command in a
// temporary folder that lives until exit.
const std::string &demo(int games)
{
    static testsupport::TempDir made{"zarvendo-bench-demo"};
    static std::map<int, std::string> clubs;
    // The first lookup of a count inserts an empty path, which marks it as not yet made.
    auto &path = clubs[games];
    if (path.empty()) {
        path = (made / std::to_string(games)).string();
        runProcess({ZARVENDO_ADMIN, "demo", path, "--games", std::to_string(games)});
    }
    return path;
}

void BM_FourImporters(benchmark::State &state)
{
    Places places(state.range(0) == 1);
    if (!places.failure.empty()) {
        state.SkipWithError(places.failure.c_str());
        return;
    }
    const auto initials = players(demo(2000));
    std::vector<std::string> files;
    for (int copy = 0; copy < 4; ++copy) {
        files.push_back((places.local / ("copy" + std::to_string(copy) + ".csv")).string());
        std::ofstream out(files.back());
        for (int g = 0; g < 250; ++g) {
            // The date alternates in runs of 3 + copy games. For copy 0, games 0–2 give 14/03/2099
            // and games 3–5 give 07/03/2099. This makes the four imports fill two meetings at
            // once.
            out << (((g / (3 + copy)) % 2) ? "07/03/2099" : "14/03/2099");
            for (int i = 0; i < 4; ++i)
                out << ',' << initials[std::size_t(g + copy * 3 + i * 2) % initials.size()];
            out << ',' << 1 + (g + copy) % 3 << ",N\n";
        }
    }
    for (auto _ : state) {
        // The club is copied fresh into mount a each iteration. Odd copies reach the same folder
        // through mount b.
        const fs::path club = fs::path(places.a) / "club";
        fs::remove_all(club);
        fs::copy(demo(2000), club, fs::copy_options::recursive);
        const std::string onB = (fs::path(places.b) / "club").string();
        std::vector<std::vector<std::string>> commands;
        for (int copy = 0; copy < 4; ++copy)
            commands.push_back({std::string(ZARVENDO_ADMIN) + " import-games "
                                + (copy % 2 ? onB : club.string()) + " "
                                + files[std::size_t(copy)]});
        // Only the imports are timed; the copy and file writing fall outside the manual time.
        const auto start = std::chrono::steady_clock::now();
        if (!together(commands))
            state.SkipWithError("an import failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
// One iteration per Arg: 0 is local, 1 is the network volume.
BENCHMARK(BM_FourImporters)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_TournamentResults(benchmark::State &state)
{
    Places places(state.range(0) == 1);
    if (!places.failure.empty()) {
        state.SkipWithError(places.failure.c_str());
        return;
    }
    // The first ten players of the 300-game club, joined as "A,B,…", make the tournament's
    // entrants.
    const auto initials = players(demo(300));
    std::string list;
    for (int i = 0; i < 10; ++i)
        list += (i ? "," : "") + initials[std::size_t(i)];
    for (auto _ : state) {
        const fs::path club = fs::path(places.a) / "torneo";
        fs::remove_all(club);
        fs::copy(demo(300), club, fs::copy_options::recursive);
        // The tournament is created before the clock starts, so only the 45 results are timed.
        runProcess({ZARVENDO_ADMIN,
                    "tournament",
                    club.string(),
                    "--date",
                    "01/01/2099",
                    "--players",
                    list,
                    "--rounds",
                    "2"});
        const std::string onB = (fs::path(places.b) / "torneo").string();
        std::vector<std::string> odd, even;
        // Game numbers 1–45 split into 23 odd results through a and 22 even ones through b. Each
        // list runs one result after another in its own child.
        for (int game = 1; game <= 45; ++game)
            (game % 2 ? odd : even)
                .push_back(std::string(ZARVENDO_ADMIN) + " tournament-result "
                           + (game % 2 ? club.string() : onB) + " " + std::to_string(game)
                           + " 120 30");
        const auto start = std::chrono::steady_clock::now();
        // Two children, one per mount, store results at the same time.
        if (!together({odd, even}))
            state.SkipWithError("a result was not stored");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_TournamentResults)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
