/*
 * Makes one demo club per run and hands out throwaway copies of it. demoClub builds the club in a
 * forked child (blank installation, demo fill, rebuild) and caches its folder in `made`. WorkCopy
 * copies that folder to a sibling, points the session at the copy and installs its own Silent
 * messages. runBenchmarks runs the selected benchmarks and only then calls
 * removeDemoClubUnlessKept, so the club outlives every WorkCopy.
 */
#include "DemoClub.h"

#include "BenchSupport.h"
#include "admin/Demo.h"
#include "club/Rebuild.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "store/Schema.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace benchsupport {

namespace {

// Empty until demoClub succeeds or reuses a kept club; a non-empty value is what
// removeDemoClubUnlessKept deletes.
std::string made;

} // namespace

std::uint64_t clubGames()
{
    const char *size = std::getenv("ZARVENDO_BENCH_CAPTURE_GAMES");
    // A value that is not a number parses as 0. For example, "5000" gives a club of 5000 games.
    return size ? std::strtoull(size, nullptr, 10) : 1'000'000;
}

std::string demoClub()
{
    if (!made.empty())
        return made;
    const std::uint64_t games = clubGames();
    const fs::path folder
        = fs::temp_directory_path() / "zarvendo-bench" / ("demo-" + std::to_string(games));
    // The "made" marker is written only after the child succeeded, so a folder left by an
    // interrupted run is made again.
    if (std::getenv("ZARVENDO_BENCH_KEEP") && fs::exists(folder / "made")) {
        made = folder.string();
        return made;
    }
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    const auto t0 = Clock::now();
    // The child does all the work, so the rebuild's memory is freed when it exits.
    const pid_t pid = fork();
    if (pid == 0) {
        Silent silent;
        core::setMessages(&silent);
        if (!store::createBlankInstallation(folder.string(), {}))
            _exit(1);
        admin::DemoOptions options;
        options.games = games;
        if (!admin::fillDemoClub(folder.string(), options, {}))
            _exit(1);
        club::RebuildProgress quiet;
        _exit(club::RESTAURAR(1, quiet) == club::RebuildOutcome::Rebuilt ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal or ending with a non-zero status ends the whole program.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr,
                     "could not make the demo club of %llu games\n",
                     static_cast<unsigned long long>(games));
        std::exit(1);
    }
    std::fprintf(stderr,
                 "demo club of %llu games made in %.1f s\n",
                 static_cast<unsigned long long>(games),
                 seconds(t0, Clock::now()));
    std::ofstream(folder / "made") << games << "\n";
    made = folder.string();
    return made;
}

void removeDemoClubUnlessKept()
{
    if (!made.empty() && !std::getenv("ZARVENDO_BENCH_KEEP"))
        fs::remove_all(made);
}

int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeDemoClubUnlessKept();
    return 0;
}

// For example, name "store" gives "<club>-store"; any leftover from an aborted run is removed
// before copying.
WorkCopy::WorkCopy(const std::string &name)
    : m_path(demoClub() + "-" + name)
{
    fs::remove_all(m_path);
    fs::copy(demoClub(), m_path, fs::copy_options::recursive);
    core::Session::instance().setInstallationFolder(m_path);
    core::setMessages(&m_silent);
}

WorkCopy::~WorkCopy()
{
    // Cleared first, because m_silent is destroyed right after this body and the session must not
    // keep pointing at it.
    core::setMessages(nullptr);
    fs::remove_all(m_path);
}

} // namespace benchsupport
