#pragma once

// The demo club the benchmarks measure on, made with the admin tool's demo maker.

#include "BenchSupport.h"

#include <cstdint>
#include <string>

namespace benchsupport {

// The size of the club: ZARVENDO_BENCH_CAPTURE_GAMES, default 1,000,000 games.
std::uint64_t clubGames();

// The folder of the demo club, made once per run in the system's temporary folder (in a child
// process, so that the rebuild's memory stays there); with ZARVENDO_BENCH_KEEP set, one made
// by an earlier run is used again. Ends the program when it cannot be made.
std::string demoClub();

// Removes the club made by this run unless ZARVENDO_BENCH_KEEP is set.
void removeDemoClubUnlessKept();

// The benchmarks' main: runs those the command line selects, then removes the demo club
// (unless kept).
int runBenchmarks(int argc, char **argv);

// A fresh copy of the demo club to work on, made the session's installation with the
// messages quiet; removed when it goes.
class WorkCopy
{
public:
    explicit WorkCopy(const std::string &name);
    ~WorkCopy();
    WorkCopy(const WorkCopy &) = delete;
    WorkCopy &operator=(const WorkCopy &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    Silent m_silent;
};

} // namespace benchsupport
