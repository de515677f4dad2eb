// The table engine on a table shaped like the club's games table, at the size a club reaches
// after many years: appends (exclusive and shared), tag creation with its peak memory,
// random seeks and full ordered scans.
//
// Every benchmark runs once (a single run over a million rows is the measure) and reports
// seconds plus a rows/s or items/s counter, and the processor time it took (cpu_s). The files live
// in one folder made in the system's temporary folder and removed at exit. ZARVENDO_BENCH_ROWS
// overrides the row count, for profiling runs.

#include "core/Date.h"
#include "store/engine/Table.h"
#include "store/io/File.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using core::Status;
using store::Table;

namespace {

// Fixed seed shared by gameAt's hashing and the random row picks in seekKeys, so every run builds
// the same rows and seeks the same keys.
constexpr std::uint64_t kSeed = 0x5EED2024;
constexpr std::uint32_t kDefaultRows = 1000000;
constexpr int kSeeks = 100000;
// Rows that BM_AppendIndexed adds after the fixture's last row. gameAt also counts them when
// spreading dates, so the added rows get dates after the fixture's rows.
constexpr std::uint32_t kExtraRows = 10000;
constexpr const char *kTableName = "GAMES.DBF";

struct TagDef
{
    const char *name;
    const char *expression;
};
// seekKeys tells the tags apart by address, so callers must pass these two objects themselves,
// never copies.
constexpr TagDef kDateTag{"FECH", "DTOS(Fech)"};
constexpr TagDef kPairTag{"JUG12", "Jug1+Jug2"};

std::uint32_t rowCount()
{
    // The variable is read once per process, and every later call returns the same count. A
    // missing, zero, negative or non-numeric value falls back to the default: "5000" gives 5000,
    // and "abc" gives atol's 0, so 1000000.
    static const std::uint32_t rows = [] {
        const char *env = std::getenv("ZARVENDO_BENCH_ROWS");
        const long v = env ? std::atol(env) : 0;
        return v > 0 ? std::uint32_t(v) : kDefaultRows;
    }();
    return rows;
}

// Initials of the club's 40 regular players, 2 to 4 letters as they are typed.
constexpr std::array<const char *, 40> kPlayers
    = {"JGM", "AP", "MRL", "FS",   "JLC", "PAB", "RM", "CGT", "LV",  "ENR",
       "JMA", "TO", "DB",  "ACH",  "MJ",  "RGS", "PP", "SAL", "VMT", "IG",
       "JRR", "NF", "GOM", "HB",   "LUC", "MAP", "OR", "BEN", "CR",  "FJV",
       "AGR", "EV", "JPM", "RUIZ", "MS",  "TGA", "KL", "DAN", "PR",  "ZU"};

// SplitMix64's finalizing step. Every input bit affects every output bit, so consecutive row
// numbers give unrelated games.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One game: a function of its row number, so any row's keys can be rebuilt without reading it.
struct Game
{
    core::Date fech;
    int players[4];
    int jsdt;
    bool just;
    int imga;
    int impe;
};

Game gameAt(std::uint32_t recno)
{
    // The row number is shifted before the seed is mixed in, so the same recno always yields the
    // same game. This is what lets dateKey and pairKey rebuild a row's keys.
    std::uint64_t h = mix(kSeed ^ (std::uint64_t(recno) << 20));
    // Each draw takes the state modulo n and then remixes it, so successive draws within one row
    // differ.
    auto take = [&](std::uint64_t n) {
        const std::uint64_t v = h % n;
        h = mix(h);
        return v;
    };
    Game g{};
    // About twenty years of games, entered in date order with a few typed in days late.
    constexpr int kDays = 20 * 365;
    // Spreads the rows evenly over the days, using integer division. With the default counts, row
    // 505000 gets day 505000*7300/1010000 = 3650. The fixture's last row, 1000000, gets day 7227,
    // which leaves the later days for the extra rows.
    const std::int64_t day = std::int64_t(recno) * kDays / (std::int64_t(rowCount()) + kExtraRows);
    // One row in ten is typed in 0 to 3 days late. The second draw is made only for those rows,
    // and the next line clamps the result to day 0.
    const std::int64_t late = take(10) == 0 ? std::int64_t(take(4)) : 0;
    g.fech = core::Date::fromYmd(2005, 1, 1).addDays(std::max<std::int64_t>(0, day - late));
    for (int i = 0; i < 4; ++i) {
        int p;
        bool again;
        do {
            // Draws again until the player differs from those already seated. With 40 players and
            // 4 seats, the loop always ends.
            p = int(take(kPlayers.size()));
            again = false;
            for (int j = 0; j < i; ++j)
                again = again || g.players[j] == p;
        } while (again);
        g.players[i] = p;
    }
    g.jsdt = int(take(4));
    g.just = take(10) != 0;
    // Multiples of 5 from 0 to 1995. The loss amount is drawn only for rows where the logical
    // field is true, and is 0 for the others.
    g.imga = int(take(400)) * 5;
    g.impe = g.just ? int(take(400)) * 5 : 0;
    return g;
}

// Pads with spaces to n characters, or cuts the string to n if it is longer. No initials in
// kPlayers are longer than 4.
std::string padded(const char *s, std::size_t n)
{
    std::string out(s);
    out.resize(n, ' ');
    return out;
}

// The key is built with the same dtos() that the FECH tag's expression DTOS(Fech) names, so a seek
// finds the row it came from.
std::string dateKey(std::uint32_t recno)
{
    return gameAt(recno).fech.dtos();
}

// Mirrors the JUG12 expression Jug1+Jug2, two space-padded 4-character fields. Players "AP" and
// "RUIZ" give the key "AP  RUIZ".
std::string pairKey(std::uint32_t recno)
{
    const Game g = gameAt(recno);
    return padded(kPlayers[g.players[0]], 4) + padded(kPlayers[g.players[1]], 4);
}

const std::vector<store::FieldSpec> &gameFields()
{
    // The 4 given to each JUG field matches the 4 that pairKey pads to. The benchmarks look fields
    // up only by these names, through FieldIds.
    static const std::vector<store::FieldSpec> fields = {
        {"FECH", 'D', 8, 0},
        {"JUG1", 'C', 4, 0},
        {"JUG2", 'C', 4, 0},
        {"JUG3", 'C', 4, 0},
        {"JUG4", 'C', 4, 0},
        {"JSDT", 'N', 1, 0},
        {"JUST", 'L', 1, 0},
        {"IMGA", 'N', 6, 0},
        {"IMPE", 'N', 6, 0},
    };
    return fields;
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this process (user + system): on a machine shared with other work the
// wall time says more about the others than about us.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed separately. A microsecond sum past one million still
    // comes out right through the division.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- files ------------------------------------------------------------------------------

bool g_scratchMade = false;

// The process's temporary folder, created on first use and removed by main().
const fs::path &scratchRoot()
{
    // The lambda runs only on the first call, and every later call returns the same folder.
    static const fs::path root = [] {
        g_scratchMade = true;
        // mkdtemp replaces the XXXXXX in place in the string's buffer, which is why the pattern is
        // passed through data(). A failure ends the process, since no benchmark could store its
        // files.
        std::string pattern = (fs::temp_directory_path() / "zarvendo-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return fs::path(pattern);
    }();
    return root;
}

// A new empty folder for one benchmark's files.
fs::path freshDir(const std::string &label)
{
    // The running number keeps folders apart even when two benchmarks use the same label.
    static int counter = 0;
    fs::path dir = scratchRoot() / (label + "-" + std::to_string(++counter));
    fs::create_directories(dir);
    return dir;
}

fs::path copyOf(const fs::path &from, const std::string &label)
{
    // Copies each entry at the top of the folder, so the table and any tag files it has. The
    // throwing copy_file overload is used, so a failed copy throws.
    const fs::path dir = freshDir(label);
    for (const auto &entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), dir / entry.path().filename());
    return dir;
}

// On failure, returns no table and leaves the reason in st. On success, st is reset to ok, so
// callers can test either the result or st.
std::optional<std::unique_ptr<Table>> openTable(const fs::path &dir, bool exclusive, Status &st)
{
    Table::OpenOptions options;
    options.exclusive = exclusive;
    auto table = Table::open(store::FileSystem::native(), (dir / kTableName).string(), options);
    if (!table) {
        st = table.status();
        return std::nullopt;
    }
    st = Status::ok();
    return std::move(*table);
}

// ---- appending --------------------------------------------------------------------------

struct FieldIds
{
    // Field indexes are resolved once per appendGames call, not once per field write.
    int fech, jug[4], jsdt, just, imga, impe;
    explicit FieldIds(const Table &t)
        : fech(t.fieldIndex("FECH"))
        , jug{t.fieldIndex("JUG1"),
              t.fieldIndex("JUG2"),
              t.fieldIndex("JUG3"),
              t.fieldIndex("JUG4")}
        , jsdt(t.fieldIndex("JSDT"))
        , just(t.fieldIndex("JUST"))
        , imga(t.fieldIndex("IMGA"))
        , impe(t.fieldIndex("IMPE"))
    {}
};

// Appends rows first..first+count-1 as a program would: a blank row, then each field. In
// shared use each row is released (unlockAll) once written, as an entry screen does; in bulk
// (an import) the rows go in batches between beginAppends() and endAppends().
Status appendGames(Table &t, std::uint32_t first, std::uint32_t count, bool bulk = false)
{
    const FieldIds f(t);
    if (bulk)
        STORE_RETURN_IF_ERROR(t.beginAppends());
    // Row numbers run from first to first+count-1. gameAt gets the same numbers, so each row's
    // content depends only on its position.
    for (std::uint32_t r = first; r < first + count; ++r) {
        const Game g = gameAt(r);
        STORE_RETURN_IF_ERROR(t.appendBlank());
        STORE_RETURN_IF_ERROR(t.setDate(f.fech, g.fech));
        for (int i = 0; i < 4; ++i)
            STORE_RETURN_IF_ERROR(t.setString(f.jug[i], kPlayers[g.players[i]]));
        STORE_RETURN_IF_ERROR(t.setNumber(f.jsdt, g.jsdt));
        STORE_RETURN_IF_ERROR(t.setLogical(f.just, g.just));
        STORE_RETURN_IF_ERROR(t.setNumber(f.imga, g.imga));
        STORE_RETURN_IF_ERROR(t.setNumber(f.impe, g.impe));
        // An exclusive table, or a bulk batch, keeps its locks until close or endAppends.
        if (t.isShared() && !bulk)
            STORE_RETURN_IF_ERROR(t.unlockAll());
    }
    // endAppends is reached only after every row has gone in.
    return bulk ? t.endAppends() : Status::ok();
}

struct Timing
{
    double seconds = 0;
    double cpu = 0;
};

// Creates the table in `dir` and appends every row; the time covers open to close.
Status buildTable(const fs::path &dir, bool exclusive, Timing &timing, bool bulk = false)
{
    // The table file is created before the clock starts, so only opening, appending and closing
    // are timed.
    STORE_RETURN_IF_ERROR(
        Table::create(store::FileSystem::native(), (dir / kTableName).string(), gameFields()));
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    Status st;
    auto table = openTable(dir, exclusive, st);
    if (!table)
        return st;
    STORE_RETURN_IF_ERROR(appendGames(**table, 1, rowCount(), bulk));
    // Closing is inside the timing, so any writing done at close is counted.
    STORE_RETURN_IF_ERROR((*table)->close());
    timing.seconds = secondsSince(t0);
    timing.cpu = cpuSeconds() - c0;
    return Status::ok();
}

// ---- fixtures, built once per process ---------------------------------------------------

struct Fixture
{
    fs::path dir;
    // Starts as an error, so a fixture that was never built reads as failed, not as ready.
    Status status = Status::invalidArgument("not built");
};

Fixture g_plain;   // the million rows, no index
Fixture g_indexed; // the same with both tags

// The exclusive append benchmark builds the plain fixture when it runs first.
const Fixture &plainFixture()
{
    // An empty folder means not built yet. BM_AppendExclusive may already have filled it in, in
    // which case that run's table is reused.
    if (g_plain.dir.empty()) {
        g_plain.dir = freshDir("plain");
        Timing timing;
        g_plain.status = buildTable(g_plain.dir, true, timing);
    }
    return g_plain;
}

const Fixture &indexedFixture()
{
    if (g_indexed.dir.empty()) {
        // The indexed fixture is a copy of the plain one with the two tags added, so the plain
        // table stays without tags. A failed plain build is passed on unchanged.
        const Fixture &plain = plainFixture();
        g_indexed.status = plain.status;
        if (!plain.status)
            return g_indexed;
        g_indexed.dir = copyOf(plain.dir, "indexed");
        g_indexed.status = [&]() -> Status {
            Status st;
            auto table = openTable(g_indexed.dir, true, st);
            if (!table)
                return st;
            STORE_RETURN_IF_ERROR((*table)->createTag(kDateTag.name, kDateTag.expression));
            STORE_RETURN_IF_ERROR((*table)->createTag(kPairTag.name, kPairTag.expression));
            return (*table)->close();
        }();
    }
    return g_indexed;
}

// Returns true when the benchmark has been marked skipped, and the caller must then return without
// reporting.
bool skipOnError(benchmark::State &state, const Status &st)
{
    if (st)
        return false;
    state.SkipWithError(st.toString().c_str());
    return true;
}

// With UseManualTime, the given seconds is the measured time. The rate is items over seconds:
// 1000000 rows in 4 s gives 250000 rows/s. A negative cpu, the default, leaves cpu_s out.
void report(
    benchmark::State &state, double seconds, double items, const char *rateName, double cpu = -1)
{
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters[rateName] = items / seconds;
    if (cpu >= 0)
        state.counters["cpu_s"] = cpu;
}

// ---- 1, 2: appending a million rows -----------------------------------------------------

void BM_AppendExclusive(benchmark::State &state)
{
    for (auto _ : state) {
        // The first run becomes the fixture the later benchmarks read.
        const bool adopt = g_plain.dir.empty();
        const fs::path dir = adopt ? freshDir("plain") : freshDir("append-excl");
        Timing timing;
        const Status st = buildTable(dir, true, timing);
        if (adopt) {
            g_plain.dir = dir;
            g_plain.status = st;
        } else {
            fs::remove_all(dir);
        }
        if (skipOnError(state, st))
            return;
        report(state, timing.seconds, rowCount(), "rows/s", timing.cpu);
    }
    state.counters["rows"] = rowCount();
}

// Shared appends one row at a time (each row locked, written, released), or in bulk.
void BM_AppendShared(benchmark::State &state, bool bulk)
{
    for (auto _ : state) {
        const fs::path dir = freshDir("append-shared");
        Timing timing;
        const Status st = buildTable(dir, false, timing, bulk);
        // The folder is removed before the status is checked, so a failed run leaves no files
        // behind.
        fs::remove_all(dir);
        if (skipOnError(state, st))
            return;
        report(state, timing.seconds, rowCount(), "rows/s", timing.cpu);
    }
    state.counters["rows"] = rowCount();
}

// ---- 3: creating a tag, with its peak memory --------------------------------------------

struct ChildReport
{
    // Sent raw through a pipe from the forked child, so it holds only plain fields and a fixed
    // character buffer.
    int ok = 0;
    double seconds = 0;
    double cpu = 0;
    long rssBeforeKb = 0;
    long hwmAfterKb = 0;
    bool hwmReset = false;
    // snprintf cuts longer messages to fit and always ends them with a terminating null.
    char error[240] = {};
};

long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    // Lines look like "VmRSS:    1234 kB". The ':' check keeps a field from matching a longer name
    // that starts with it. atol skips the spaces and stops at " kB". Returns -1 when the field is
    // absent.
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Writing 5 to clear_refs sets the high-water mark back to the current RSS.
bool resetHighWaterMark()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    // False when the write fails, and the caller then falls back to the kernel's peak for the
    // whole child.
    return bool(out);
}

// Runs in a forked child so that the high-water mark belongs to the tag creation alone.
ChildReport createTagInChild(const fs::path &dir, const TagDef &tag)
{
    ChildReport r;
    Status st;
    auto table = openTable(dir, true, st);
    if (table) {
        // The order is reset the peak, read the baseline, then start the clock. The peak then
        // covers only the table open and what follows.
        r.hwmReset = resetHighWaterMark();
        r.rssBeforeKb = statusKb("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        // The tag is closed only when creation succeeded, and the close is timed too.
        st = (*table)->createTag(tag.name, tag.expression);
        if (st)
            st = (*table)->close();
        r.seconds = secondsSince(t0);
        r.cpu = cpuSeconds() - c0;
        r.hwmAfterKb = statusKb("VmHWM");
    }
    // A failed open leaves st set by openTable, so its message still reaches the parent.
    r.ok = st.isOk();
    if (!st)
        std::snprintf(r.error, sizeof r.error, "%s", st.toString().c_str());
    return r;
}

void BM_CreateTag(benchmark::State &state, const TagDef &tag)
{
    const Fixture &plain = plainFixture();
    if (skipOnError(state, plain.status))
        return;
    for (auto _ : state) {
        // A fresh copy for each run, since a second creation would find the tag already there.
        const fs::path dir = copyOf(plain.dir, "tag");
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t pid = ::fork();
        // In the child. It sends its report and ends with _exit, which runs no atexit handlers and
        // flushes no stdio, so the benchmark's state is left alone.
        if (pid == 0) {
            ::close(fds[0]);
            const ChildReport r = createTagInChild(dir, tag);
            const ssize_t w = ::write(fds[1], &r, sizeof r);
            ::_exit(w == ssize_t(sizeof r) ? 0 : 1);
        }
        ::close(fds[1]);
        ChildReport r;
        // The parent closed its write end first, so a child that dies without writing makes this
        // read return 0, not block. A failed fork gives -1. Any read short of the full struct is
        // treated as no report.
        const ssize_t got = pid > 0 ? ::read(fds[0], &r, sizeof r) : -1;
        ::close(fds[0]);
        // Waiting on the child reaps it, which also adds it to the RUSAGE_CHILDREN accounting used
        // below.
        int wstatus = 0;
        if (pid > 0)
            ::waitpid(pid, &wstatus, 0);
        fs::remove_all(dir);
        if (got != ssize_t(sizeof r)) {
            state.SkipWithError("the child creating the tag did not report");
            return;
        }
        if (!r.ok) {
            state.SkipWithError(r.error);
            return;
        }
        long peakKb = r.hwmAfterKb;
        long baseKb = r.rssBeforeKb;
        // On Linux, ru_maxrss is in kilobytes and is the largest peak of any child waited for so
        // far. The baseline stays the child's RSS before creation.
        if (!r.hwmReset) {
            // No reset possible: the child's lifetime peak, from the kernel's accounting.
            rusage ru{};
            ::getrusage(RUSAGE_CHILDREN, &ru);
            peakKb = ru.ru_maxrss;
        }
        // Each tag's key is 8 bytes per row, either 4+4 initials or the date key. One million rows
        // give 7.63 key_MB.
        const double keyBytes = 8.0 * rowCount();
        report(state, r.seconds, rowCount(), "rows/s", r.cpu);
        state.counters["peak_MB"] = peakKb / 1024.0;
        state.counters["peak_growth_MB"] = (peakKb - baseKb) / 1024.0;
        state.counters["key_MB"] = keyBytes / (1024.0 * 1024.0);
        // Growth in bytes per key byte. A 30 MB growth gives 30720*1024/8000000, about 3.93.
        state.counters["peak_growth/key_bytes"] = (peakKb - baseKb) * 1024.0 / keyBytes;
    }
}

// ---- 4: random exact seeks --------------------------------------------------------------

// Keys of rows drawn at random (fixed seed), for the given tag.
const std::vector<std::string> &seekKeys(const TagDef &tag)
{
    static std::vector<std::string> keys[2];
    // One cache per tag, filled on first use. kDateTag takes the first slot and any other tag
    // takes the second.
    auto &out = keys[&tag == &kDateTag ? 0 : 1];
    if (out.empty()) {
        std::mt19937_64 rng(kSeed);
        // Rows are drawn from 1 to rowCount, so each key exists in the indexed fixture, which
        // lacks the extra rows.
        std::uniform_int_distribution<std::uint32_t> pick(1, rowCount());
        out.reserve(kSeeks);
        for (int i = 0; i < kSeeks; ++i) {
            const std::uint32_t r = pick(rng);
            out.push_back(&tag == &kDateTag ? dateKey(r) : pairKey(r));
        }
    }
    return out;
}

void BM_Seek(benchmark::State &state, const TagDef &tag, bool exclusive)
{
    const Fixture &fx = indexedFixture();
    if (skipOnError(state, fx.status))
        return;
    const auto &keys = seekKeys(tag);
    for (auto _ : state) {
        Status st;
        // The table is opened and ordered before the clock starts, so only the seeks are timed.
        auto table = openTable(fx.dir, exclusive, st);
        if (skipOnError(state, st))
            return;
        Table &t = **table;
        if (skipOnError(state, t.setOrder(tag.name)))
            return;
        int missed = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        for (const auto &key : keys) {
            // An error from seek skips the benchmark. A false result is a clean miss and is
            // counted.
            auto found = t.seek(key);
            if (!found) {
                skipOnError(state, found.status());
                return;
            }
            missed += !*found;
        }
        const double seconds = secondsSince(t0);
        const double cpu = cpuSeconds() - c0;
        // Every key comes from an existing row, so any miss means the tag is wrong, and no rate is
        // reported.
        if (missed) {
            state.SkipWithError("a key drawn from the rows was not found");
            return;
        }
        report(state, seconds, keys.size(), "seeks/s", cpu);
    }
    state.counters["seeks"] = kSeeks;
}

// ---- 5: a full scan in tag order --------------------------------------------------------

enum class ScanMode { Exclusive, SharedBatch, Shared };

void BM_Scan(benchmark::State &state, const TagDef &tag, ScanMode mode)
{
    const Fixture &fx = indexedFixture();
    if (skipOnError(state, fx.status))
        return;
    for (auto _ : state) {
        Status st;
        auto table = openTable(fx.dir, mode == ScanMode::Exclusive, st);
        if (skipOnError(state, st))
            return;
        Table &t = **table;
        if (skipOnError(state, t.setOrder(tag.name)))
            return;
        std::uint32_t rows = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        st = [&]() -> Status {
            std::optional<Table::ReadBatch> batch;
            // The batch exists only in SharedBatch mode and lives until the lambda returns, so it
            // covers the whole walk. Its end falls inside the timing.
            if (mode == ScanMode::SharedBatch) {
                batch.emplace(t);
                STORE_RETURN_IF_ERROR(batch->status());
            }
            STORE_RETURN_IF_ERROR(t.goTop());
            // Counts each row visited from top to end. The count must equal rowCount, or the tag
            // order lost or repeated rows.
            while (!t.eof()) {
                ++rows;
                STORE_RETURN_IF_ERROR(t.skip(1));
            }
            return Status::ok();
        }();
        const double seconds = secondsSince(t0);
        const double cpu = cpuSeconds() - c0;
        if (skipOnError(state, st))
            return;
        if (rows != rowCount()) {
            state.SkipWithError("the scan did not visit every row");
            return;
        }
        report(state, seconds, rows, "rows/s", cpu);
    }
    state.counters["rows"] = rowCount();
}

// ---- 6: appending to the big table with both tags open ----------------------------------

void BM_AppendIndexed(benchmark::State &state, bool exclusive, bool bulk)
{
    const Fixture &fx = indexedFixture();
    if (skipOnError(state, fx.status))
        return;
    for (auto _ : state) {
        // A fresh copy of the indexed fixture each run, so every run appends to the same million
        // rows and both tags.
        const fs::path dir = copyOf(fx.dir, "append-indexed");
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        // The timing covers open, the appends with both tags kept up to date, and close.
        const Status st = [&]() -> Status {
            Status open;
            auto table = openTable(dir, exclusive, open);
            if (!table)
                return open;
            // Numbered after the fixture's rows, so the new rows carry the latest dates of the
            // span.
            STORE_RETURN_IF_ERROR(appendGames(**table, rowCount() + 1, kExtraRows, bulk));
            return (*table)->close();
        }();
        const double seconds = secondsSince(t0);
        const double cpu = cpuSeconds() - c0;
        fs::remove_all(dir);
        if (skipOnError(state, st))
            return;
        report(state, seconds, kExtraRows, "rows/s", cpu);
    }
    state.counters["rows"] = kExtraRows;
}

void registerAll()
{
    // Each benchmark runs once, with manual time reported in milliseconds.
    auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    // Registered first, so that in a full run it builds the plain fixture. When it is filtered
    // out, plainFixture builds that fixture on first need.
    once(benchmark::RegisterBenchmark("Table/AppendExclusive", BM_AppendExclusive));
    once(benchmark::RegisterBenchmark("Table/AppendShared",
                                      [](benchmark::State &s) { BM_AppendShared(s, false); }));
    once(benchmark::RegisterBenchmark("Table/AppendShared/bulk",
                                      [](benchmark::State &s) { BM_AppendShared(s, true); }));
    for (const TagDef *tag : {&kDateTag, &kPairTag}) {
        const std::string name = tag->name;
        once(benchmark::RegisterBenchmark(("Table/CreateTag/" + name).c_str(),
                                          [tag](benchmark::State &s) { BM_CreateTag(s, *tag); }));
    }
    for (const TagDef *tag : {&kDateTag, &kPairTag})
        for (bool exclusive : {true, false}) {
            const std::string name = std::string("Table/Seek100k/") + tag->name
                                     + (exclusive ? "/exclusive" : "/shared");
            once(benchmark::RegisterBenchmark(name.c_str(), [tag, exclusive](benchmark::State &s) {
                BM_Seek(s, *tag, exclusive);
            }));
        }
    for (const TagDef *tag : {&kDateTag, &kPairTag})
        for (ScanMode mode : {ScanMode::Exclusive, ScanMode::SharedBatch, ScanMode::Shared}) {
            const char *suffix = mode == ScanMode::Exclusive     ? "/exclusive"
                                 : mode == ScanMode::SharedBatch ? "/shared-batch"
                                                                 : "/shared";
            once(benchmark::RegisterBenchmark(
                (std::string("Table/SkipAll/") + tag->name + suffix).c_str(),
                [tag, mode](benchmark::State &s) { BM_Scan(s, *tag, mode); }));
        }
    // Three combinations are registered: shared one row at a time, shared in bulk, and exclusive.
    once(benchmark::RegisterBenchmark("Table/Append10kTwoTags/shared", [](benchmark::State &s) {
        BM_AppendIndexed(s, false, false);
    }));
    once(
        benchmark::RegisterBenchmark("Table/Append10kTwoTags/shared-bulk", [](benchmark::State &s) {
            BM_AppendIndexed(s, false, true);
        }));
    once(benchmark::RegisterBenchmark("Table/Append10kTwoTags/exclusive", [](benchmark::State &s) {
        BM_AppendIndexed(s, true, false);
    }));
}

} // namespace

int main(int argc, char **argv)
{
    // Registration comes before Initialize, so the command-line filters see every benchmark.
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The error_code overload keeps a failed removal from throwing at exit. The folder is removed
    // only if some benchmark created it.
    std::error_code ec;
    if (g_scratchMade)
        fs::remove_all(scratchRoot(), ec);
    return 0;
}
