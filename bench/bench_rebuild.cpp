// The full rebuild of demo clubs (pack, seven tags, ratings, balances) and the ratings of
// one meeting on a long history in shared use.
//
// The demo clubs are made once per run in the system's temporary folder (kept for the next
// run with ZARVENDO_BENCH_KEEP set); every rebuild works on a fresh copy. Rebuilds run in a child
// process so that its peak memory is its own.

#include "BenchSupport.h"
#include "admin/Demo.h"
#include "club/Ratings.h"
#include "club/Rebuild.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Games.h"
#include "store/Schema.h"
#include "store/TableAccess.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

using benchsupport::Clock;
using benchsupport::seconds;
using benchsupport::Silent;

// Runs `body` in a child process; returns what it wrote into `out` and its peak memory.
template<typename T, typename Body>
bool inChild(Body body, T &out, long &peakKb)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        T result{};
        const bool ok = body(result);
        if (write(pipeFds[1], &result, sizeof result) != ssize_t(sizeof result))
            _exit(3);
        _exit(ok ? 0 : 1);
    }
    close(pipeFds[1]);
    const bool got = read(pipeFds[0], &out, sizeof out) == ssize_t(sizeof out);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKb = usage.ru_maxrss;
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A demo club of `games` games, made once per run.
std::string demoClub(std::uint64_t games)
{
    static std::map<std::uint64_t, std::string> made;
    if (auto it = made.find(games); it != made.end())
        return it->second;
    const fs::path folder
        = fs::temp_directory_path() / "zarvendo-bench" / ("demo-" + std::to_string(games));
    // ZARVENDO_BENCH_KEEP reuses the clubs of an earlier run (while the demo maker is
    // unchanged): a club of a million games takes a while to make.
    if (std::getenv("ZARVENDO_BENCH_KEEP") && fs::exists(folder / "made")) {
        made[games] = folder.string();
        return folder.string();
    }
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    struct Made
    {
        double fill, rebuild;
    } times{};
    long peak = 0;
    const bool ok = inChild(
        [&](Made &m) {
            Silent silent;
            core::setMessages(&silent);
            if (!store::createBlankInstallation(folder.string(), {}))
                return false;
            const auto t0 = Clock::now();
            admin::DemoOptions options;
            options.games = games;
            if (!admin::fillDemoClub(folder.string(), options, {}))
                return false;
            const auto t1 = Clock::now();
            club::RebuildProgress quiet;
            const bool rebuilt = club::RESTAURAR(1, quiet) == club::RebuildOutcome::Rebuilt;
            m = {seconds(t0, t1), seconds(t1, Clock::now())};
            return rebuilt;
        },
        times,
        peak);
    if (!ok) {
        std::fprintf(stderr,
                     "could not make the demo club of %llu games\n",
                     static_cast<unsigned long long>(games));
        std::exit(1);
    }
    std::fprintf(stderr,
                 "demo club of %llu games made in %.2f s (stored %.2f s, rebuilt %.2f s)\n",
                 static_cast<unsigned long long>(games),
                 times.fill + times.rebuild,
                 times.fill,
                 times.rebuild);
    std::ofstream(folder / "made") << games << "\n";
    made[games] = folder.string();
    return folder.string();
}

std::uint64_t tablesSize(const std::string &folder)
{
    std::uint64_t total = 0;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

// The times of the phases, taken as the rebuild reports its progress.
struct Phases
{
    double total = 0;
    double check = 0;    // the checks, deleting the index files, counting
    double index = 0;    // packing and the seven tags
    double ratings = 0;  // reading the games, computing, writing Ratings
    double balances = 0; // the players' rows and the club balances
    double pack[6] = {}; // per indexed table: open and pack
};

class PhaseClock : public club::RebuildProgress
{
public:
    explicit PhaseClock(Phases &p)
        : m_p(p)
        , m_start(Clock::now())
    {}
    void run(const std::function<void()> &work) override
    {
        m_last = m_runStart = Clock::now();
        m_p.check = seconds(m_start, m_runStart);
        work();
    }
    void indexText(const std::string &text) override
    {
        const auto now = Clock::now();
        const std::string description = text.substr(text.find(' ') + 1);
        // The first tag of a table follows its pack.
        static const char *firstTags[] = {"Jugadores por Identificador",
                                          "Juegos jugados",
                                          "Desempe",
                                          "Otros Ingresos",
                                          "Cuentas del club",
                                          "Conceptos para"};
        for (int i = 0; i < 6; ++i)
            if (description.rfind(firstTags[i], 0) == 0)
                m_p.pack[i] = seconds(m_last, now);
        m_last = now;
    }
    void indexMeter(std::uint64_t, std::uint64_t) override { m_last = Clock::now(); }
    void ratingsText(const std::string &) override
    {
        m_ratingsStart = Clock::now();
        m_p.index = seconds(m_runStart, m_ratingsStart);
    }
    void ratingsDetail(const std::string &text) override
    {
        const auto now = Clock::now();
        if (text == "TERMINADO") {
            m_p.ratings = seconds(m_ratingsStart, m_lastDate);
            m_p.balances = seconds(m_lastDate, now);
        } else {
            m_lastDate = now;
        }
    }
    void finish() { m_p.total = seconds(m_start, Clock::now()); }

private:
    Phases &m_p;
    Clock::time_point m_start, m_runStart, m_last, m_ratingsStart, m_lastDate;
};

void copyClub(const std::string &from, const std::string &to)
{
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

void BM_FullRebuild(benchmark::State &state)
{
    const std::uint64_t games = std::uint64_t(state.range(0));
    const std::string club = demoClub(games);
    const std::string work = club + "-work";
    Phases sum{};
    long peakSum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyClub(club, work);
        state.ResumeTiming();
        Phases p{};
        long peak = 0;
        const bool ok = inChild(
            [&](Phases &out) {
                Silent silent;
                core::setMessages(&silent);
                core::Session::instance().setInstallationFolder(work);
                PhaseClock clock(out);
                const bool rebuilt = club::RESTAURAR(1, clock) == club::RebuildOutcome::Rebuilt;
                clock.finish();
                return rebuilt;
            },
            p,
            peak);
        if (!ok) {
            state.SkipWithError("the rebuild failed");
            break;
        }
        state.SetIterationTime(p.total);
        sum.total += p.total;
        sum.check += p.check;
        sum.index += p.index;
        sum.ratings += p.ratings;
        sum.balances += p.balances;
        for (int i = 0; i < 6; ++i)
            sum.pack[i] += p.pack[i];
        peakSum += peak;
    }
    const double n = double(state.iterations());
    state.counters["check_s"] = sum.check / n;
    state.counters["pack_index_s"] = sum.index / n;
    state.counters["pack_Juegos_s"] = sum.pack[1] / n;
    state.counters["pack_Ratings_s"] = sum.pack[2] / n;
    state.counters["ratings_s"] = sum.ratings / n;
    state.counters["balances_s"] = sum.balances / n;
    state.counters["peak_MB"] = double(peakSum) / n / 1024;
    state.counters["tables_MB"] = double(tablesSize(club)) / 1e6;
    fs::remove_all(work);
}
BENCHMARK(BM_FullRebuild)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// One meeting of 40 games after a long history, as the capture recomputes it after a game
// is saved: its players' rows, the weights of their earlier rows, Jugador. Shared opens.
void BM_CalratusOneMeeting(benchmark::State &state)
{
    const bool firstTime = state.range(0) != 0;
    const std::string club = demoClub(1'000'000);
    const std::string work = club + "-meeting";
    copyClub(club, work);
    Silent silent;
    core::setMessages(&silent);
    core::Session::instance().setInstallationFolder(work);
    auto &aliases = core::Session::instance().aliases;
    aliases["JUGADOR"] = *store::ABREARCHIVO("Jugador");
    aliases["RATINGS"] = *store::ABREARCHIVO("Ratings");
    aliases["JUEGOS"] = *store::ABREARCHIVO("Juegos");

    // The club's players, for the new meetings.
    std::vector<std::string> players;
    {
        store::Table &t = *store::area(aliases["JUGADOR"]);
        t.goTop();
        for (; !t.eof(); t.skip(1))
            if (t.getTrimmed(0) != "XXXX")
                players.push_back(t.getString(0));
    }
    const meeting::Stakes stakes{{10, 20, 30}, {15, 25, 40}};
    core::Date date = core::Date::fromYmd(2025, 1, 3);
    auto addMeeting = [&](const core::Date &d) {
        for (int g = 0; g < 40; ++g) {
            meeting::Game game;
            game.date = d;
            for (int i = 0; i < 4; ++i) // twenty players, turning round the tables
                game.players[std::size_t(i)] = players[std::size_t((g * 3 + i * 5) % 20)];
            game.points = 1 + g % 3;
            meeting::storeGame(aliases["JUEGOS"], 0, game, stakes);
        }
    };
    addMeeting(date);
    club::CALRATUS(date);
    for (auto _ : state) {
        if (firstTime) {
            state.PauseTiming();
            date = date.addDays(7);
            addMeeting(date);
            state.ResumeTiming();
        }
        const core::Status st = club::CALRATUS(date);
        if (!st) {
            state.SkipWithError(st.toString().c_str());
            break;
        }
    }
    store::CIERRA();
    aliases.clear();
    core::setMessages(nullptr);
    fs::remove_all(work);
}
BENCHMARK(BM_CalratusOneMeeting)
    ->ArgName("new_meeting")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
